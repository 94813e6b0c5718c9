#include <EditorKit/LineIndex.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace ostrel {

namespace {

void refuseBeyondOffsets(std::size_t units)
{
    if (units > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("a text too long for a line index");
}

}

// The lines are counted first: a long text's starts grown by doubling held half as much again,
// and the index is made afresh after each edit.
LineIndex::LineIndex(std::u16string_view text)
{
    refuseBeyondOffsets(text.size());
    m_starts.reserve(m_starts.size() + std::size_t(std::count(text.begin(), text.end(), u'\n')));
    const char16_t* data = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (data[i] == u'\n')
            m_starts.push_back(std::uint32_t(i + 1));
    }
    m_length = text.size();
}

LineIndex::LineIndex(std::string_view text)
{
    // Bytes 0xF0..0xF4 lead four-byte sequences (two UTF-16 units); continuation bytes add none.
    std::size_t units = 0;
    for (unsigned char byte : text) {
        if ((byte & 0xC0) == 0x80)
            continue;
        units += byte >= 0xF0 ? 2 : 1;
        if (byte == '\n')
            m_starts.push_back(std::uint32_t(units));
    }
    refuseBeyondOffsets(units);
    m_length = units;
}

std::size_t LineIndex::line(std::ptrdiff_t offset) const
{
    if (m_starts.size() < 2 || offset <= 0)
        return 0;
    std::size_t low = 0;
    std::size_t high = m_starts.size() - 1;
    while (low < high) {
        std::size_t mid = (low + high + 1) / 2;
        if (std::size_t(offset) < m_starts[mid])
            high = mid - 1;
        else
            low = mid;
    }
    return low;
}

std::size_t LineIndex::start(std::ptrdiff_t line) const
{
    if (line <= 0)
        return 0;
    return m_starts[std::min(std::size_t(line), m_starts.size() - 1)];
}

}
