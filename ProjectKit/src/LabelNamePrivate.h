#pragma once

#include <string>
#include <string_view>

namespace ostrel::library {

// `name` without leading and trailing white space and line breaks (Unicode Zs, Zl, Zp, tab,
// U+000A to U+000D and U+0085).
std::string trimmedLabelName(std::string_view name);
// Equal ignoring letter case, locale-free, canonically equivalent spellings equal; accents and
// character widths count.
bool labelNamesEqual(std::string_view a, std::string_view b);

}
