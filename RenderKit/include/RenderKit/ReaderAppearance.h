#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The reader's body typefaces, in the order the settings list them.
enum class BodyFont { system, newYork, charter, georgia, iowan, avenir, helvetica };

// The reader's code typefaces, in the order the settings list them.
enum class CodeFont { sfMono, menlo, courier };

struct BodyFontInfo {
    static constexpr std::array<BodyFont, 7> allCases { BodyFont::system, BodyFont::newYork, BodyFont::charter,
        BodyFont::georgia, BodyFont::iowan, BodyFont::avenir, BodyFont::helvetica };
};
struct CodeFontInfo {
    static constexpr std::array<CodeFont, 3> allCases { CodeFont::sfMono, CodeFont::menlo, CodeFont::courier };
};

std::string_view rawValue(BodyFont);
std::string_view title(BodyFont);
// The CSS font-family value sent to the page.
std::string_view cssStack(BodyFont);
// Exact, case-sensitive match of a raw value; empty for anything else.
std::optional<BodyFont> bodyFontFromRawValue(std::string_view);

std::string_view rawValue(CodeFont);
std::string_view title(CodeFont);
std::string_view cssStack(CodeFont);
std::optional<CodeFont> codeFontFromRawValue(std::string_view);

// Custom page colours for light and dark. Colours are CSS colour texts passed on unchanged.
struct ReaderPalette {
    struct Colours {
        std::string background;
        std::string raised;
        std::string link;
        friend bool operator==(const Colours&, const Colours&) = default;
    };

    Colours light;
    Colours dark;

    // The palette object of the page: {"light": {...}, "dark": {...}}.
    nlohmann::json scriptValue() const;

    friend bool operator==(const ReaderPalette&, const ReaderPalette&) = default;
};

// How the reader page looks. Values are stored unchanged; whoever derives them from settings
// clamps them.
struct ReaderAppearance {
    enum class Theme { system, light, dark };

    static constexpr double defaultFontSize = 16;

    Theme theme = Theme::system;
    double fontSize = defaultFontSize;
    bool expandWideTables = true;
    bool enhanceDiagrams = true;
    bool freezeTableHeaders = false;
    std::optional<ReaderPalette> palette;
    BodyFont bodyFont = BodyFont::system;
    CodeFont codeFont = CodeFont::sfMono;

    // The appearance used where no settings are at hand: system theme, 16, wide tables expanded,
    // diagrams enhanced, headers not frozen, no palette, system body font, monospace code font.
    static ReaderAppearance standard() { return {}; }

    // The values object of the page's setAppearance call. `resolvedTheme` is the colour scheme in
    // force, used when `theme` is system; a resolved system theme counts as light.
    nlohmann::json scriptValues(Theme resolvedTheme) const;

    friend bool operator==(const ReaderAppearance&, const ReaderAppearance&) = default;
};

std::string_view rawValue(ReaderAppearance::Theme);
std::optional<ReaderAppearance::Theme> themeFromRawValue(std::string_view);

}
