#pragma once

#include <string>
#include <string_view>

namespace ostrel::labeltext {

// Lower-cased code point by code point, the same in every locale.
std::string lowered(std::string_view text);
// Case-folded, for comparisons that ignore case without a locale.
std::string folded(std::string_view text);
// Without white space and line breaks at either end.
std::string trimmed(std::string_view text);

}
