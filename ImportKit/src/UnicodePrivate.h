#pragma once

// The one place this library calls ICU (grapheme clusters, character classes and regular
// expressions), so that it can move to shared text helpers.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::importText {

// Walks the user-perceived characters (extended grapheme clusters) of a UTF-8 text from its
// front, its back or both, one at a time: texts may be tens of megabytes, too long to list
// their characters. Each end stays on a character boundary; the two never cross.
class CharacterWalk {
public:
    explicit CharacterWalk(std::string_view text);
    ~CharacterWalk();
    CharacterWalk(const CharacterWalk&) = delete;
    CharacterWalk& operator=(const CharacterWalk&) = delete;

    // The character after the front end, which moves past it; empty when the ends have met.
    std::optional<std::string_view> next();
    // The character before the back end, which moves before it; empty when the ends have met.
    std::optional<std::string_view> previous();

    // Byte offsets of the ends. An end may only be set to a boundary it has been at, and not
    // past the other end.
    std::size_t front() const { return m_front; }
    std::size_t back() const { return m_back; }
    void setFront(std::size_t offset) { m_front = offset; }
    void setBack(std::size_t offset) { m_back = offset; }

private:
    struct Engine;

    std::string_view m_text;
    std::size_t m_front = 0;
    std::size_t m_back = 0;
    std::unique_ptr<Engine> m_engine; // none for text where every byte is a character
};

// The number of user-perceived characters of a UTF-8 text.
std::size_t characterCount(std::string_view text);

// Whether every code point of the text is Unicode white space (true for the empty text).
bool isBlank(std::string_view text);

// Whether the text holds a code point that is Unicode white space.
bool containsWhitespace(std::string_view text);

// Whether the code point is Unicode white space.
bool isWhitespace(char32_t codePoint);

// Calls `body(codePoint, offset, length)` for each code point; invalid bytes count as U+FFFD.
template<typename Body> void forEachCodePoint(std::string_view text, Body body)
{
    std::size_t index = 0;
    while (index < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[index]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        char32_t codePoint = lead < 0x80 ? lead : 0xFFFD;
        if (length > 1 && index + length <= text.size()) {
            codePoint = lead & (0xFF >> (length + 1));
            for (std::size_t k = 1; k < length; ++k) {
                unsigned char next = static_cast<unsigned char>(text[index + k]);
                if ((next & 0xC0) != 0x80) {
                    codePoint = 0xFFFD;
                    length = k;
                    break;
                }
                codePoint = (codePoint << 6) | (next & 0x3F);
            }
        } else if (length > 1) {
            length = 1;
        }
        body(codePoint, index, length);
        index += length;
    }
}

// A regular expression in ICU syntax, compiled once; "^" and "$" bound the whole text.
// Offsets are byte offsets into the UTF-8 text.
class Pattern {
public:
    using Range = std::pair<std::size_t, std::size_t>; // begin, end

    explicit Pattern(std::string_view pattern);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // The group's range in every match, left to right (matches where the group took no part
    // are left out).
    std::vector<Range> matches(std::string_view text, int group) const;
    // The group's range in the first match.
    std::optional<Range> firstMatch(std::string_view text, int group) const;
    // The group's range when the pattern matches at the very start of the text.
    std::optional<Range> prefixMatch(std::string_view text, int group) const;
    // Whether the pattern matches the whole text.
    bool matchesWhole(std::string_view text) const;

    struct Compiled; // the compiled pattern and its matchers, in the source

private:
    std::unique_ptr<Compiled> m_compiled;
};

}
