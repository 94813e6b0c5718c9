#pragma once

#include <string_view>

namespace ostrel {

// The library's name, for diagnostics.
struct ExportKit {
    static constexpr std::string_view name = "ExportKit";
};

}
