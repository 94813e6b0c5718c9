#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// Editor positions count UTF-16 code units, as the text views do. Texts are UTF-8 elsewhere.
// Ill-formed UTF-8 and unpaired surrogates become U+FFFD; neither conversion fails.
std::u16string toUtf16(std::string_view text);
// Appends the UTF-16 of `text` to `out`.
void appendUtf16(std::u16string& out, std::string_view text);
std::string toUtf8(std::u16string_view text);
// The bytes toUtf8(text) would give, counted without converting.
std::size_t utf8Length(std::u16string_view text);
// The number of UTF-16 code units `text` (UTF-8) has.
std::size_t utf16Length(std::string_view text);

}
