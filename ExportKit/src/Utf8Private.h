/*
 * Decodes UTF-8 one scalar at a time and reports ill-formed input through the result. isValid
 * walks a text by adding up the lengths decode returns. A failed decode has length 1, so a caller
 * that skips bad input still moves forward and tries again at the next byte.
 */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel::utf8 {

// One scalar decoded at `index`; an ill-formed sequence gives scalar -1 and length 1.
struct Decoded {
    char32_t scalar;
    std::size_t length;
    bool valid() const { return scalar != char32_t(-1); }
};

inline Decoded decode(std::string_view text, std::size_t index)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The index must be below the size, because the lead byte is read before any length check.
    const unsigned char lead = byte(index);
    if (lead < 0x80)
        return { lead, 1 };
    std::size_t length = 0;
    char32_t scalar = 0;
    char32_t minimum = 0;
    // C0 and C1 could only begin overlong forms, so they fall to the last branch together with
    // stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        scalar = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        scalar = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        scalar = lead & 0x07;
        minimum = 0x10000;
    } else {
        return { char32_t(-1), 1 };
    }
    if (index + length > text.size())
        return { char32_t(-1), 1 };
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(index + i);
        if ((next & 0xC0) != 0x80)
            return { char32_t(-1), 1 };
        scalar = (scalar << 6) | (next & 0x3F);
    }
    // E0 80 80 gives 0, below the minimum of 0x800, and is refused as overlong. F4 90 80 80 gives
    // 0x110000, past the last scalar.
    if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
        return { char32_t(-1), 1 };
    return { scalar, length };
}

inline bool isValid(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decode(text, i);
        if (!d.valid())
            return false;
        i += d.length;
    }
    return true;
}

// Unicode space separators (general category Zs).
inline bool isSpaceSeparator(char32_t c)
{
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

}
