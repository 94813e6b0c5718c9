#pragma once

#include <DocumentKit/Bytes.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace ostrel {

// The raw deflate stream of one zip entry, made from its bytes as they are handed on in order,
// with the CRC and size the entry's headers need. Apart from the ZipWriter so that an entry can be
// packed on another thread while the rest of it is still being written, and its bytes let go of as
// soon as they are packed. Not thread-safe itself.
class ZipDeflation {
public:
    static constexpr std::uint64_t noLimit = UINT64_MAX;

    // Packing stops, and nothing packed is kept, once the output reaches `limit` bytes: an entry
    // whose bytes are at hand gives up as soon as deflate cannot shrink them. Throws
    // std::bad_alloc when zlib cannot get its memory.
    explicit ZipDeflation(std::uint64_t limit = noLimit);
    ZipDeflation(ZipDeflation&&) noexcept;
    ZipDeflation& operator=(ZipDeflation&&) noexcept;
    ~ZipDeflation();

    // Ignored after finish().
    void append(std::span<const std::uint8_t> bytes);
    void finish();

    std::uint64_t size() const { return m_size; }
    std::uint32_t crc() const { return m_crc; }
    // The finished stream, whatever its size; empty before finish() and once it reached the limit.
    std::optional<Bytes> takeStream();

private:
    struct Stream;

    void deflateInto(std::span<const std::uint8_t> bytes, bool last);
    void giveUp();

    std::unique_ptr<Stream> m_stream; // null once finished or given up
    Bytes m_out;
    std::uint64_t m_limit;
    std::uint64_t m_size = 0;
    std::uint32_t m_crc = 0;
    bool m_finished = false;
    bool m_complete = false;
};

}
