#include <EditorKit/Utf16.h>

#include "Utf8Private.h"

namespace ostrel {

std::u16string toUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    forEachScalar(text, [&](char32_t scalar) {
        if (scalar >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((scalar - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((scalar - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(scalar));
        }
    });
    return out;
}

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, (unit >= 0xD800 && unit < 0xE000) ? 0xFFFD : unit);
        }
    }
    return out;
}

std::size_t utf16Length(std::string_view text)
{
    std::size_t length = 0;
    forEachScalar(text, [&](char32_t scalar) { length += scalar >= 0x10000 ? 2 : 1; });
    return length;
}

}
