#pragma once

#include <string>
#include <string_view>

namespace ostrel::render {

// Spaces, tabs and the other horizontal white space of Unicode, at both ends.
std::string_view trimHorizontal(std::string_view text);

// Canonical composition (NFC) of UTF-8 text; the text unchanged when it is not valid UTF-8.
std::string normalizedNFC(std::string_view text);

// User-perceived characters (extended grapheme clusters) in UTF-8 text.
size_t graphemeCount(std::string_view text);

}
