#pragma once

#include <string_view>

namespace ostrel {

// The library's name, for diagnostics.
struct DocumentKit {
    static constexpr std::string_view name = "DocumentKit";
};

}
