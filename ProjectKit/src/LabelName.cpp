/*
 * Trims label names and compares them without regard to case. Trimming decodes the UTF-8 itself
 * and cuts between code points; comparison goes through ICU case folding, with NFC before and
 * after.
 */
#include "LabelNamePrivate.h"

#include <PlatformKit/Text.h>

#include <unicode/unistr.h>

namespace ostrel::library {

namespace {

bool isTrimmed(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at `position` and its length; a malformed byte reads as itself.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t position)
{
    auto byte = static_cast<unsigned char>(text[position]);
    // The lead byte's high bits give the length; a stray continuation byte counts as 1, so a scan
    // still moves on.
    std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 1;
    if (position + length > text.size())
        return { byte, 1 };
    // Keeps the lead byte's payload bits. For C2 A0 the mask is 0x1F, which leaves 2, and the next
    // byte makes it 0xA0, a no-break space.
    char32_t value = length == 1 ? byte : byte & (0xFF >> (length + 1));
    for (std::size_t index = 1; index < length; ++index) {
        auto next = static_cast<unsigned char>(text[position + index]);
        if ((next & 0xC0) != 0x80)
            return { byte, 1 };
        value = (value << 6) | (next & 0x3F);
    }
    return { value, length };
}

std::string folded(std::string_view text)
{
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    unicode.foldCase();
    std::string result;
    unicode.toUTF8String(result);
    // Folding can leave text that is no longer in NFC, so it is composed again before the
    // comparison.
    return nfc(result);
}

}

std::string trimmedLabelName(std::string_view name)
{
    std::size_t start = 0;
    while (start < name.size()) {
        auto [c, length] = decodeAt(name, start);
        if (!isTrimmed(c))
            break;
        start += length;
    }
    // `end` moves past each code point that stays, so inner spaces survive: "  To do  " gives
    // start 2 and end 7. A name of nothing but white space gives an empty string.
    std::size_t end = start;
    std::size_t position = start;
    while (position < name.size()) {
        auto [c, length] = decodeAt(name, position);
        position += length;
        if (!isTrimmed(c))
            end = position;
    }
    return std::string(name.substr(start, end - start));
}

bool labelNamesEqual(std::string_view a, std::string_view b)
{
    return folded(nfc(a)) == folded(nfc(b));
}

}
