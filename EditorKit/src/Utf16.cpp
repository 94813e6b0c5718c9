/*
 * Converts between UTF-8 and UTF-16 and measures either form without building it. Both directions
 * put U+FFFD in place of what is ill-formed, so the output is well formed but such input does not
 * survive a round trip. toUtf8() writes into a buffer sized by utf8Length(), so the two must agree
 * on the bytes for every unit.
 */
#include <EditorKit/Utf16.h>

#include "Utf8Private.h"

#include <cstdint>
#include <cstring>

namespace ostrel {

std::u16string toUtf16(std::string_view text)
{
    std::u16string out;
    // Enough for any input: one to three bytes become one unit and four bytes become two, so there
    // are never more units than bytes.
    out.reserve(text.size());
    appendUtf16(out, text);
    return out;
}

void appendUtf16(std::u16string& out, std::string_view text)
{
    forEachScalar(text, [&](char32_t scalar) {
        if (scalar >= 0x10000) {
            // The 20 bits above 0x10000 are split in halves: U+1F600 leaves 0xF600, giving 0xD83D
            // and 0xDE00.
            out.push_back(char16_t(0xD800 + ((scalar - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((scalar - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(scalar));
        }
    });
}

namespace {

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit < 0xDC00;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit < 0xE000;
}

// Whether the four units from `units` are all below U+0080.
bool fourAscii(const char16_t* units)
{
    // Copied because the units may not be aligned for a 64-bit read. The mask is the same for each
    // unit, so byte order doesn't matter. The caller makes sure that four units are there.
    std::uint64_t block = 0;
    std::memcpy(&block, units, sizeof block);
    return (block & 0xFF80FF80FF80FF80ULL) == 0;
}

}

std::size_t utf8Length(std::u16string_view text)
{
    const std::size_t count = text.size();
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i) {
        while (i + 4 <= count && fourAscii(text.data() + i)) {
            size += 4;
            i += 4;
        }
        // The fast loop may have used up the text, and text[i] would then lie past its end.
        if (i == count)
            break;
        const char16_t unit = text[i];
        if (unit < 0x80) {
            size += 1;
        } else if (unit < 0x800) {
            size += 2;
        } else if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(text[i + 1])) {
            // The pair is counted whole, so its second half must be stepped over or it would add 3
            // as a lone surrogate.
            size += 4;
            ++i;
        } else {
            // The rest of the plane, and a lone surrogate as U+FFFD.
            size += 3;
        }
    }
    return size;
}

// Sized first, then written in place: the editor's whole text is converted at every pause in
// typing, and appending byte by byte took tens of milliseconds of the main loop at 5 MB. Runs of
// ASCII, most of a markdown text, go four units at a time.
std::string toUtf8(std::u16string_view text)
{
    // The writes below have no bounds check and rely on this size being exact. A change to how a
    // unit is encoded here has to be made in utf8Length() too.
    std::string out(utf8Length(text), '\0');
    const std::size_t count = text.size();
    auto* at = reinterpret_cast<unsigned char*>(out.data());
    for (std::size_t i = 0; i < count; ++i) {
        while (i + 4 <= count && fourAscii(text.data() + i)) {
            for (std::size_t k = 0; k < 4; ++k)
                at[k] = static_cast<unsigned char>(text[i + k]);
            at += 4;
            i += 4;
        }
        if (i == count)
            break;
        char32_t scalar = text[i];
        if (scalar < 0x80) {
            *at++ = static_cast<unsigned char>(scalar);
            continue;
        }
        if (scalar < 0x800) {
            *at++ = static_cast<unsigned char>(0xC0 | (scalar >> 6));
            *at++ = static_cast<unsigned char>(0x80 | (scalar & 0x3F));
            continue;
        }
        if (isHighSurrogate(text[i]) && i + 1 < count && isLowSurrogate(text[i + 1])) {
            // For 0xD83D 0xDE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98
            // 80.
            scalar = 0x10000 + ((scalar - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
            *at++ = static_cast<unsigned char>(0xF0 | (scalar >> 18));
            *at++ = static_cast<unsigned char>(0x80 | ((scalar >> 12) & 0x3F));
            *at++ = static_cast<unsigned char>(0x80 | ((scalar >> 6) & 0x3F));
            *at++ = static_cast<unsigned char>(0x80 | (scalar & 0x3F));
            continue;
        }
        // A surrogate that reaches this point has no partner. U+FFFD takes three bytes, as
        // utf8Length() counted.
        if (scalar >= 0xD800 && scalar < 0xE000)
            scalar = 0xFFFD;
        *at++ = static_cast<unsigned char>(0xE0 | (scalar >> 12));
        *at++ = static_cast<unsigned char>(0x80 | ((scalar >> 6) & 0x3F));
        *at++ = static_cast<unsigned char>(0x80 | (scalar & 0x3F));
    }
    return out;
}

std::size_t utf16Length(std::string_view text)
{
    std::size_t length = 0;
    // Counts as appendUtf16() writes, so the result equals toUtf16(text).size(), ill-formed bytes
    // included.
    forEachScalar(text, [&](char32_t scalar) { length += scalar >= 0x10000 ? 2 : 1; });
    return length;
}

}
