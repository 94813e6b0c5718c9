#pragma once

#include <unicode/regex.h>

#include <memory>
#include <string>
#include <string_view>

namespace ostrel::render {

// Spaces, tabs and the other horizontal white space of Unicode, at both ends.
std::string_view trimHorizontal(std::string_view text);

// `source` as an ICU pattern; null when it does not compile.
std::unique_ptr<icu::RegexPattern> compilePattern(const char* source);

}
