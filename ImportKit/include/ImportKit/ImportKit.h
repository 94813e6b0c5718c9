#pragma once

#include <string_view>

namespace ostrel {

// The library's name, for diagnostics.
struct ImportKit {
    static constexpr std::string_view name = "ImportKit";
};

}
