#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The value of one hexadecimal digit of either case; -1 for anything else.
int hexDigitValue(char c);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUTF8(std::string_view text);

// Decodes %XX escapes byte by byte. Empty when a "%" is not followed by two hex digits.
std::optional<std::string> percentDecodedBytes(std::string_view text);

// The same, and also empty when the decoded bytes are not UTF-8.
std::optional<std::string> percentDecodedUTF8(std::string_view text);

}
