#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ostrel {

// Line starts of a text in UTF-16 code units. Only LF breaks lines: a CR before it belongs to the
// line it ends and a lone CR breaks nothing. A text ending in LF has a last, empty line. The starts
// are kept in 32 bits, half the room of a long text's millions of lines: a text widget's offsets
// are ints, so its text never reaches 2^32 units; a longer text throws std::length_error.
class LineIndex {
public:
    LineIndex() = default;
    explicit LineIndex(std::u16string_view text);
    // The same index for well-formed UTF-8 text, counting the UTF-16 units its characters would take.
    explicit LineIndex(std::string_view utf8Text);

    const std::vector<std::uint32_t>& starts() const { return m_starts; }
    std::size_t length() const { return m_length; }
    std::size_t lineCount() const { return m_starts.size(); }
    // The last line starting at or before `offset`; negative offsets give 0, offsets past the end the
    // last line.
    std::size_t line(std::ptrdiff_t containing) const;
    // Where a line begins; the number is clamped to the lines there are.
    std::size_t start(std::ptrdiff_t ofLine) const;

    friend bool operator==(const LineIndex&, const LineIndex&) = default;

private:
    std::vector<std::uint32_t> m_starts { 0 };
    std::size_t m_length = 0;
};

}
