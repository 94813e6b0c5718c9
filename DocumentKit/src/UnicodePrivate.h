#pragma once

// The text helpers of this library: normalisation through PlatformKit's, and the ICU calls
// that PlatformKit does not offer (case mapping, grapheme boundaries), kept in this one place.

#include <span>
#include <string>
#include <string_view>

namespace ostrel::documentText {

// Bytes decoded as UTF-8, each invalid sequence replaced by U+FFFD.
std::string decodeUTF8Lossy(std::span<const unsigned char> bytes);

// Full Unicode lower-casing, independent of the locale.
std::string lowercased(std::string_view text);

// The text in Normalization Form C.
std::string nfc(std::string_view text);

// The text without its first user-perceived character (extended grapheme cluster).
std::string_view dropFirstCharacter(std::string_view text);

// Whether the code point is white space in Unicode's sense.
bool isWhitespace(char32_t codePoint);

// Whether two UTF-8 texts are canonically equivalent (equal after NFC).
bool canonicallyEquivalent(std::string_view a, std::string_view b);

}
