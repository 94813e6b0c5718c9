#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel {

// Zeroed bytes for one picture, mapped from the system rather than taken from malloc: a card
// picture drawn on a worker and dropped on the main thread goes straight back to the system,
// instead of staying in a worker's malloc arena between smaller blocks that pin it.
class PixelBuffer {
public:
    PixelBuffer() = default;
    // Throws std::bad_alloc when the system has no room.
    explicit PixelBuffer(std::size_t size);
    ~PixelBuffer();
    PixelBuffer(PixelBuffer&& other) noexcept;
    PixelBuffer& operator=(PixelBuffer&& other) noexcept;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    std::uint8_t* data() { return m_data; }
    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    void release();

    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

}
