#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The paper an exported PDF is printed on: portrait, in points (1/72 inch).
struct PaperSize {
    std::string name;
    double width = 0;
    double height = 0;

    static const PaperSize a4;
    static const PaperSize letter;
    // The margin on all four sides of every exported page, in points.
    static constexpr double margin = 51;

    // Letter for the regions that use it, A4 for every other region and for none.
    static PaperSize forRegion(const std::optional<std::string>& region);
    // The paper of a locale name such as "en_US.UTF-8" or "de_DE@euro".
    static PaperSize forLocale(std::string_view localeName);
    // The paper of the current locale environment (LC_ALL, LC_PAPER, LANG).
    static PaperSize current();

    friend bool operator==(const PaperSize&, const PaperSize&) = default;
};

}
