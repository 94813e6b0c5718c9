/*
 * Describes the controls of the settings window as data: toggles, pickers with their options, and
 * the font size slider. Pickers and slider write through to Settings under their own key, and the
 * pickers are built once, on first use. The last two functions deal with fonts that may not be
 * installed: one names a generic family for a choice, and the other asks fontconfig what would
 * really be used.
 */
#include <Settings/SettingsControls.h>

#include <AppModel/EditorStyle.h>
#include <AppModel/StoredAppearance.h>
#include <EditorKit/EditorFont.h>
#include <RenderKit/ReaderAppearance.h>

#include <fontconfig/fontconfig.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace ostrel {

const SettingsToggle SettingsToggles::openInNewWindow { "OpenInNewWindow", "files.openInNewWindow", false,
    "Open files in a new window", "" };
const SettingsToggle SettingsToggles::remoteImages { "RemoteImages", "files.loadRemoteImages", true,
    "Load remote images", "A remote image tells its server when you open the document." };
// The key comes from StoredAppearance instead of being spelled out again, so the two can't drift
// apart.
const SettingsToggle SettingsToggles::wideTables { "WideTables", StoredAppearance::expandWideTablesKey, true,
    "Expand wide tables", "" };
const SettingsToggle SettingsToggles::frozenTables { "FrozenTables", StoredAppearance::freezeTableHeadersKey, true,
    "Keep table headers in view", "A table's header row, and a narrow first column, stay in view as it scrolls." };
const SettingsToggle SettingsToggles::diagrams { "Diagrams", StoredAppearance::enhanceDiagramsKey, true,
    "Enhance diagram rendering", "" };
const SettingsToggle SettingsToggles::autosave { "Autosave", "files.autosave", true, "Autosave edits",
    "Saves two seconds after you stop typing, and when the app goes to the background." };
const SettingsToggle SettingsToggles::autoUpdate { "AutoUpdate", "files.autoUpdate", true, "Update automatically",
    "When this is off, a banner offers the new version." };
const SettingsToggle SettingsToggles::highlightChanges { "HighlightChanges", "files.highlightChanges", true,
    "Highlight what changed", "" };
const SettingsToggle SettingsToggles::textFiles { "TextFiles", "files.watchTextFiles", false, "Show text files",
    "Watched folders list markdown files. This adds .txt files." };

// A new toggle has to be added here as well, with the array size raised to match. Too large a size
// would leave null pointers at the end. The array is static, so the span stays valid after the
// return.
std::span<const SettingsToggle* const> SettingsToggles::all()
{
    static const std::array<const SettingsToggle*, 9> toggles { &openInNewWindow, &remoteImages, &wideTables,
        &frozenTables, &diagrams, &autosave, &autoUpdate, &highlightChanges, &textFiles };
    return toggles;
}

// Gives no value when the stored text matches none of the options, so the caller must cope with a
// picker that has nothing selected.
std::optional<std::size_t> SettingsPicker::selectedIndex(const Settings& settings) const
{
    auto stored = value(settings);
    for (std::size_t index = 0; index < options.size(); ++index) {
        if (options[index].value == stored)
            return index;
    }
    return std::nullopt;
}

// An index past the end is ignored and the stored choice stays as it was.
void SettingsPicker::select(Settings& settings, std::size_t index) const
{
    if (index < options.size())
        settings.setString(key, options[index].value);
}

const SettingsPicker& SettingsPickers::theme()
{
    static const SettingsPicker picker { StoredAppearance::themeKey, StoredAppearance::defaultTheme, "Theme", "",
        { { "System", "system" }, { "Light", "light" }, { "Dark", "dark" } } };
    return picker;
}

const SettingsPicker& SettingsPickers::bodyFont()
{
    // The options follow the order of the font list, so a font added there appears here without a
    // change. What gets stored is the raw value, not the title, and genericFamily() tests those
    // same raw values.
    static const SettingsPicker picker = [] {
        SettingsPicker made { StoredAppearance::bodyFontKey, "system", "Body font", "settings.bodyFont", {} };
        for (auto font : BodyFontInfo::allCases)
            made.options.push_back({ std::string(title(font)), std::string(rawValue(font)) });
        return made;
    }();
    return picker;
}

const SettingsPicker& SettingsPickers::codeFont()
{
    static const SettingsPicker picker = [] {
        SettingsPicker made { StoredAppearance::codeFontKey, "sfMono", "Code font", "settings.codeFont", {} };
        for (auto font : CodeFontInfo::allCases)
            made.options.push_back({ std::string(title(font)), std::string(rawValue(font)) });
        return made;
    }();
    return picker;
}

const SettingsPicker& SettingsPickers::editorFont()
{
    static const SettingsPicker picker = [] {
        SettingsPicker made { StoredAppearance::editorFontKey, "sfMono", "Markdown editor font", "settings.editorFont", {} };
        for (auto font : allEditorFonts())
            made.options.push_back({ std::string(title(font)), std::string(rawValue(font)) });
        return made;
    }();
    return picker;
}

const SettingsPicker& SettingsPickers::editorStyle()
{
    static const SettingsPicker picker { editorStyleKey, editorStyleDefault, "Edit documents as", "",
        { { "Rich Text", "richText" }, { "Markdown", "markdown" } } };
    return picker;
}

void FontSizeSlider::set(Settings& settings, double points)
{
    // NaN would pass through std::clamp unchanged and end up in the settings.
    if (!std::isfinite(points))
        return;
    // Rounds to whole points before limiting, so the stored size is within the bounds whatever was
    // passed in.
    settings.setDouble(key, std::clamp(std::round(points), minimum, maximum));
}

std::string FontSizeSlider::valueText(double points)
{
    if (!std::isfinite(points))
        points = defaultValue;
    // Cuts off the fraction, so 14.6 reads "14 pt". Converting a double too large for long long is
    // undefined, and the clamp to a billion either way prevents that.
    return std::to_string(static_cast<long long>(std::trunc(std::clamp(points, -1e9, 1e9)))) + " pt";
}

// The order of the tests matters. "system" has no generic family in any picker, then the code font
// picker gives "monospace" whatever the font, and the remaining pickers go by name with "serif"
// for names not listed.
std::optional<std::string_view> genericFamily(std::string_view pickerKey, std::string_view rawValue)
{
    if (rawValue == "system")
        return std::nullopt;
    if (pickerKey == SettingsPickers::codeFont().key)
        return "monospace";
    if (rawValue == "sfMono" || rawValue == "menlo" || rawValue == "courier")
        return "monospace";
    if (rawValue == "avenir" || rawValue == "helvetica")
        return "sans-serif";
    return "serif";
}

// Returns the family fontconfig would put in place of the wanted one. No value means that the
// wanted family itself was matched, that no particular one was asked for, or that the lookup
// failed.
std::optional<std::string> fontFallback(std::string_view family, std::string_view generic)
{
    if (family.empty() || family == "System")
        return std::nullopt;
    std::string name(family);
    std::string genericName(generic);
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), FcPatternDestroy);
    if (!pattern)
        return std::nullopt;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    // Added second, so it ranks below the wanted family and steers the match towards a similar
    // kind of font.
    if (!genericName.empty())
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(genericName.c_str()));
    // FcFontMatch expects both substitution steps to have run on the pattern first.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(FcFontMatch(nullptr, pattern.get(), &result),
        FcPatternDestroy);
    if (!match)
        return std::nullopt;
    FcChar8* matched = nullptr;
    if (FcPatternGetString(match.get(), FC_FAMILY, 0, &matched) != FcResultMatch || !matched)
        return std::nullopt;
    // The matched string belongs to the match pattern, so it is copied before that is destroyed.
    std::string found(reinterpret_cast<const char*>(matched));
    // Font family names are compared without regard to case, so "dejavu sans" and "DejaVu Sans"
    // don't count as a substitution.
    if (g_ascii_strcasecmp(found.c_str(), name.c_str()) == 0)
        return std::nullopt;
    return found;
}

}
