#include <RenderKit/PaperSize.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace ostrel {

const PaperSize PaperSize::a4 { "A4", 595.28, 841.89 };
const PaperSize PaperSize::letter { "Letter", 612, 792 };

namespace {

constexpr std::array<std::string_view, 15> letterRegions {
    "US", "CA", "MX", "PH", "CL", "CO", "VE", "CR", "GT", "PA", "PR", "DO", "SV", "BO", "NI"
};

}

PaperSize PaperSize::forRegion(const std::optional<std::string>& region)
{
    if (!region)
        return a4;
    bool letterRegion = std::find(letterRegions.begin(), letterRegions.end(), *region) != letterRegions.end();
    return letterRegion ? letter : a4;
}

PaperSize PaperSize::forLocale(std::string_view localeName) { return forRegion(region(localeName)); }

PaperSize PaperSize::current() { return forRegion(currentRegion()); }

std::optional<std::string> PaperSize::region(std::string_view localeName)
{
    // language[_territory][.codeset][@modifier]
    auto cut = localeName.find_first_of(".@");
    std::string_view name = localeName.substr(0, cut);
    auto underscore = name.find('_');
    if (underscore == std::string_view::npos)
        return std::nullopt;
    std::string_view territory = name.substr(underscore + 1);
    if (territory.empty())
        return std::nullopt;
    return std::string(territory);
}

std::optional<std::string> PaperSize::currentRegion()
{
    for (const char* variable : { "LC_ALL", "LC_PAPER", "LANG" }) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return region(value);
    }
    return std::nullopt;
}

}
