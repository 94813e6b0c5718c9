/*
 * Chooses a paper size, in points, from a region code: Letter for the listed regions, A4 for any
 * other or when the region is unknown.
 */
#include <RenderKit/PaperSize.h>

#include <PlatformKit/LocaleRegion.h>

#include <algorithm>
#include <array>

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
    // The match is exact: "US" gives Letter, while "us" falls back to A4.
    bool letterRegion = std::find(letterRegions.begin(), letterRegions.end(), *region) != letterRegions.end();
    return letterRegion ? letter : a4;
}

PaperSize PaperSize::forLocale(std::string_view localeName) { return forRegion(localeRegion(localeName)); }

PaperSize PaperSize::current() { return forRegion(currentLocaleRegion()); }

}
