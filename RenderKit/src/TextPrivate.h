#pragma once

#include <string>
#include <string_view>

namespace ostrel::render {

// Spaces, tabs and the other horizontal white space of Unicode, at both ends.
std::string_view trimHorizontal(std::string_view text);

}
