#pragma once

#include <string>

namespace ostrel {

// The themed icon shown for a symbol name the library stores or a row chooses: the
// application's own image of the symbol (as everywhere else symbols are drawn), else a
// desktop icon for the few symbols the icon set lacks.
std::string sidebarIconName(const std::string& symbol);

}
