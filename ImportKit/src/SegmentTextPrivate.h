#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace ostrel::docx {

// The text of one segment: up to 15 bytes in place, longer texts on the heap, 16 bytes either
// way. A paragraph may hold millions of segments of a few letters each, where a std::string
// would take 32.
class SegmentText {
public:
    SegmentText() noexcept { m_bytes[tagByte] = 0; }
    explicit SegmentText(std::string_view text) : SegmentText() { append(text); }
    SegmentText(const SegmentText& other) : SegmentText() { append(other.view()); }
    SegmentText(SegmentText&& other) noexcept
    {
        std::memcpy(m_bytes, other.m_bytes, sizeof m_bytes);
        other.m_bytes[tagByte] = 0;
    }
    SegmentText& operator=(SegmentText other) noexcept
    {
        std::swap(m_bytes, other.m_bytes);
        return *this;
    }
    ~SegmentText()
    {
        if (onHeap())
            delete[] heapData();
    }

    std::string_view view() const { return onHeap() ? std::string_view(heapData(), heapSize()) : std::string_view(m_bytes, m_bytes[tagByte]); }
    std::string str() const { return std::string(view()); }
    bool empty() const { return view().empty(); }

    SegmentText& operator+=(std::string_view text)
    {
        append(text);
        return *this;
    }

private:
    static constexpr std::size_t tagByte = 15;
    static constexpr char heapTag = char(0xFF);
    static constexpr std::size_t localCapacity = 15;

    bool onHeap() const { return m_bytes[tagByte] == heapTag; }
    char* heapData() const
    {
        char* data;
        std::memcpy(&data, m_bytes, sizeof data);
        return data;
    }
    std::uint32_t heapSize() const
    {
        std::uint32_t size;
        std::memcpy(&size, m_bytes + sizeof(char*), sizeof size);
        return size;
    }
    // A heap text's room is its size rounded up to a power of two, so it need not be stored.
    static std::size_t room(std::size_t size) { return std::bit_ceil(std::max(size, localCapacity + 1)); }

    void append(std::string_view text)
    {
        if (text.empty())
            return;
        std::string_view current = view();
        std::size_t size = current.size() + text.size();
        if (size > UINT32_MAX)
            throw std::length_error("A text of the document is too long.");
        if (!onHeap() && size <= localCapacity) {
            std::memmove(m_bytes + current.size(), text.data(), text.size());
            m_bytes[tagByte] = char(size);
            return;
        }
        char* data = onHeap() ? heapData() : nullptr;
        if (data && room(size) == room(current.size())) {
            std::memmove(data + current.size(), text.data(), text.size());
        } else {
            // The old text goes only after both parts are copied: `text` may lie inside it.
            char* grown = new char[room(size)];
            std::memcpy(grown, current.data(), current.size());
            std::memcpy(grown + current.size(), text.data(), text.size());
            delete[] data;
            data = grown;
        }
        auto size32 = std::uint32_t(size);
        std::memcpy(m_bytes, &data, sizeof data);
        std::memcpy(m_bytes + sizeof(char*), &size32, sizeof size32);
        m_bytes[tagByte] = heapTag;
    }

    alignas(8) char m_bytes[16];
};

static_assert(sizeof(SegmentText) == 16);

}
