#pragma once

#include <string_view>

namespace ostrel {

// Whether a typed entry holds nothing but spaces and tabs, so that there is nothing to act on yet.
inline bool isBlank(std::string_view text)
{
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

}
