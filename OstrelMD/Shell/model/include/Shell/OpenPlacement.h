#pragma once

#include <string_view>

namespace ostrel {

// Where an opened file is shown.
enum class OpenPlacement { thisWindow, newWindow };

// "thisWindow" or "newWindow", as the open log writes it.
constexpr std::string_view openPlacementName(OpenPlacement placement)
{
    return placement == OpenPlacement::thisWindow ? "thisWindow" : "newWindow";
}

}
