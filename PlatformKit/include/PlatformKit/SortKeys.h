#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Keys for a whole list at once, in the order of `texts`: they order as localizedStandardCompare
// (PlatformKit/Text.h) does among themselves, not with keys made by another call. A list of
// plain ASCII names gets keys made without ICU.
std::vector<std::string> localizedStandardSortKeys(const std::vector<std::string_view>& texts);

}
