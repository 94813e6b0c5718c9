/*
 * Holds the library's name as a compile-time constant that includers share.
 */
#pragma once

#include <string_view>

namespace ostrel::EditorKit {

inline constexpr std::string_view name = "EditorKit";

}
