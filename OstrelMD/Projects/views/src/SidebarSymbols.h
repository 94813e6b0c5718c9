#pragma once

#include <string>

namespace ostrel {

// The themed icon shown for a symbol name the library stores or a row chooses.
std::string sidebarIconName(const std::string& symbol);

}
