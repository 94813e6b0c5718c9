/*
 * Keeps the tables of body and code fonts and turns the appearance settings into the JSON handed
 * to the reader page. A font's row holds its raw name, title and CSS stack; lookups by font index
 * the table, while lookups by raw name scan it. The script values take their CSS stacks from the
 * same rows, settle the theme to light or dark and carry the palette along.
 */
#include <RenderKit/ReaderAppearance.h>

namespace ostrel {

namespace {

// The views point at string literals, so they stay valid for the whole run.
struct BodyFontRow {
    BodyFont font;
    std::string_view rawValue;
    std::string_view title;
    std::string_view cssStack;
};

// Rows must stand in the order of the enum's values, counted from 0, because row() uses the value
// as index: charter, the third row, has to be 2. A new font needs its row at the matching place.
constexpr BodyFontRow bodyFonts[] = {
    { BodyFont::system, "system", "System", "-apple-system, system-ui, sans-serif" },
    { BodyFont::newYork, "newYork", "New York", "ui-serif, \"New York\", Georgia, serif" },
    { BodyFont::charter, "charter", "Charter", "Charter, \"Iowan Old Style\", Georgia, serif" },
    { BodyFont::georgia, "georgia", "Georgia", "Georgia, serif" },
    { BodyFont::iowan, "iowan", "Iowan Old Style", "\"Iowan Old Style\", Georgia, serif" },
    { BodyFont::avenir, "avenir", "Avenir Next", "\"Avenir Next\", Avenir, sans-serif" },
    { BodyFont::helvetica, "helvetica", "Helvetica Neue", "\"Helvetica Neue\", Helvetica, Arial, sans-serif" },
};

struct CodeFontRow {
    CodeFont font;
    std::string_view rawValue;
    std::string_view title;
    std::string_view cssStack;
};

constexpr CodeFontRow codeFonts[] = {
    { CodeFont::sfMono, "sfMono", "SF Mono", "ui-monospace, \"SF Mono\", Menlo, monospace" },
    { CodeFont::menlo, "menlo", "Menlo", "Menlo, monospace" },
    { CodeFont::courier, "courier", "Courier New", "\"Courier New\", Courier, monospace" },
};

// The index is not checked, so the font must be one of the enumerators that has a row.
const BodyFontRow& row(BodyFont font) { return bodyFonts[static_cast<int>(font)]; }
const CodeFontRow& row(CodeFont font) { return codeFonts[static_cast<int>(font)]; }

nlohmann::json coloursValue(const ReaderPalette::Colours& colours)
{
    // The library makes an object of a brace list only when each element is a pair starting with a
    // string; otherwise it becomes an array.
    return { { "background", colours.background }, { "raised", colours.raised }, { "link", colours.link } };
}

}

std::string_view rawValue(BodyFont font) { return row(font).rawValue; }
std::string_view title(BodyFont font) { return row(font).title; }
std::string_view cssStack(BodyFont font) { return row(font).cssStack; }

// The match is exact and case-sensitive: "newYork" is found, "newyork" gives nullopt, and the
// caller chooses what to use instead.
std::optional<BodyFont> bodyFontFromRawValue(std::string_view raw)
{
    for (const auto& entry : bodyFonts) {
        if (entry.rawValue == raw)
            return entry.font;
    }
    return std::nullopt;
}

std::string_view rawValue(CodeFont font) { return row(font).rawValue; }
std::string_view title(CodeFont font) { return row(font).title; }
std::string_view cssStack(CodeFont font) { return row(font).cssStack; }

std::optional<CodeFont> codeFontFromRawValue(std::string_view raw)
{
    for (const auto& entry : codeFonts) {
        if (entry.rawValue == raw)
            return entry.font;
    }
    return std::nullopt;
}

std::string_view rawValue(ReaderAppearance::Theme theme)
{
    switch (theme) {
    case ReaderAppearance::Theme::system: return "system";
    case ReaderAppearance::Theme::light: return "light";
    case ReaderAppearance::Theme::dark: return "dark";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "system";
}

// Reads back what rawValue(Theme) writes, but unknown text gives nullopt rather than system.
std::optional<ReaderAppearance::Theme> themeFromRawValue(std::string_view raw)
{
    if (raw == "system")
        return ReaderAppearance::Theme::system;
    if (raw == "light")
        return ReaderAppearance::Theme::light;
    if (raw == "dark")
        return ReaderAppearance::Theme::dark;
    return std::nullopt;
}

nlohmann::json ReaderPalette::scriptValue() const
{
    return { { "light", coloursValue(light) }, { "dark", coloursValue(dark) } };
}

nlohmann::json ReaderAppearance::scriptValues(Theme resolvedTheme) const
{
    // A chosen light or dark wins; resolvedTheme counts only when the setting is system. With
    // system and a resolved dark the page gets "dark", with light and a resolved dark it gets
    // "light". If both are system, the result is "light".
    Theme effective = theme == Theme::system ? resolvedTheme : theme;
    return {
        { "theme", effective == Theme::dark ? "dark" : "light" },
        { "fontSize", fontSize },
        { "expandWideTables", expandWideTables },
        { "enhanceDiagrams", enhanceDiagrams },
        { "freezeTableHeaders", freezeTableHeaders },
        { "palette", palette ? palette->scriptValue() : nlohmann::json(nullptr) },
        { "bodyFont", cssStack(bodyFont) },
        { "codeFont", cssStack(codeFont) },
    };
}

}
