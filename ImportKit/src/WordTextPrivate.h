#pragma once

// Small text helpers shared by the Word reader.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::wordText {

// Full Unicode lowercasing, independent of the locale.
std::string lowercased(std::string_view text);
// Percent-decoding; none when an escape is malformed or the result is not valid UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);
// An optional sign and decimal digits within a signed 64-bit integer.
std::optional<std::int64_t> integer(std::string_view text);
// Splits at `separator`, dropping empty pieces.
std::vector<std::string> pieces(std::string_view text, char separator);
// The UTF-8 encoding of one code point.
std::string utf8(char32_t codePoint);
// Whether the text holds a match of the monospace font pattern, ignoring case.
bool isMonospaceFont(std::string_view fontName);
// The heading anchor of a heading's text.
std::string headingSlug(std::string_view text);

}
