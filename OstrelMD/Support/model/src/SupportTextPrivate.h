#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel::support {

// The text without white space and line breaks (Unicode White_Space) at either end.
std::string trimmed(std::string_view text);
// How many user-perceived characters (extended grapheme clusters) are numbers: their first code
// point has a Unicode numeric type (decimal digits, letter numbers, other numbers).
std::size_t numberCount(std::string_view text);

}
