#pragma once

#include <PlatformKit/PercentEncoding.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::github {

// Splits at "/" and drops empty pieces.
std::vector<std::string> splitPath(std::string_view path);

std::string joinPath(const std::vector<std::string>& segments, size_t from = 0);

// Unicode white space and line breaks (blanks, tabs, NBSP, U+2028, U+3000, ...) removed from
// both ends.
std::string_view trimmed(std::string_view text);

}
