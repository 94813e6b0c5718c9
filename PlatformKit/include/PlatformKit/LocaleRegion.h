#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The territory of a locale name, language[_territory][.codeset][@modifier] ("en_US.UTF-8" and
// "de_DE@euro" give "US" and "DE"); nothing for "C", "POSIX" or a name without one.
std::optional<std::string> localeRegion(std::string_view localeName);

// The territory of the first set and non-empty of LC_ALL, LC_PAPER and LANG: the region whose
// paper exports are laid out on.
std::optional<std::string> currentLocaleRegion();

}
