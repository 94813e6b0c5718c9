/*
 * Extracts the region from a POSIX locale name: "de_AT.UTF-8" gives "AT".
 */
#include <PlatformKit/LocaleRegion.h>

#include <cstdlib>

namespace ostrel {

std::optional<std::string> localeRegion(std::string_view localeName)
{
    const std::string_view base = localeName.substr(0, localeName.find_first_of(".@"));
    const std::size_t underscore = base.find('_');
    // Covers "C" as well as "de_", where nothing follows the underscore.
    if (underscore == std::string_view::npos || underscore + 1 >= base.size())
        return std::nullopt;
    return std::string(base.substr(underscore + 1));
}

std::optional<std::string> currentLocaleRegion()
{
    for (const char* variable : { "LC_ALL", "LC_PAPER", "LANG" }) {
        const char* value = std::getenv(variable);
        // The first non-empty variable decides, even without a region: LC_ALL=C yields nullopt
        // whatever LANG says.
        if (value && *value)
            return localeRegion(value);
    }
    return std::nullopt;
}

}
