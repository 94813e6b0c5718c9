/*
 * Reads the appearance settings, with a fallback for a missing value, and turns them into a
 * ReaderAppearance. readerAppearance() gathers the getters' results in one call to
 * makeReaderAppearance(), which does most of the checking: it maps the theme, clamps the font
 * size, builds the palette and replaces unknown font names. A caller of a single getter therefore
 * sees the value as stored, except from colourScheme(), which has already replaced an unknown
 * word. Nothing is cached here, so a getter asks the settings anew.
 */
#include <AppModel/StoredAppearance.h>

#include <AppModel/ColourContrast.h>

#include <algorithm>

namespace ostrel {

namespace {

// These answer for a missing setting. A stored but unknown name is caught later, in
// makeReaderAppearance(), whose fallbacks BodyFont::system and CodeFont::sfMono have to stay in
// step with them.
constexpr std::string_view kDefaultBodyFont = "system";
constexpr std::string_view kDefaultCodeFont = "sfMono";
constexpr std::string_view kDefaultEditorFont = "sfMono";

}

std::string StoredAppearance::theme() const
{
    return m_settings.stringValue(themeKey, defaultTheme);
}

// May lie outside the minimum and maximum; the clamping happens in makeReaderAppearance().
double StoredAppearance::fontSize() const
{
    return m_settings.doubleValue(fontSizeKey, defaultFontSize);
}

bool StoredAppearance::expandWideTables() const
{
    return m_settings.boolValue(expandWideTablesKey, true);
}

bool StoredAppearance::enhanceDiagrams() const
{
    return m_settings.boolValue(enhanceDiagramsKey, true);
}

bool StoredAppearance::freezeTableHeaders() const
{
    return m_settings.boolValue(freezeTableHeadersKey, true);
}

ColourScheme StoredAppearance::colourScheme() const
{
    // A missing key reads as the raw value of system; a stored word that names no scheme becomes
    // system in the next step.
    auto stored = m_settings.stringValue(colourSchemeKey, rawValue(ColourScheme::system));
    return colourSchemeFromRawValue(stored).value_or(ColourScheme::system);
}

void StoredAppearance::setColourScheme(ColourScheme scheme)
{
    m_settings.setString(colourSchemeKey, rawValue(scheme));
}

std::string StoredAppearance::bodyFont() const
{
    return m_settings.stringValue(bodyFontKey, kDefaultBodyFont);
}

std::string StoredAppearance::codeFont() const
{
    return m_settings.stringValue(codeFontKey, kDefaultCodeFont);
}

std::string StoredAppearance::editorFont() const
{
    return m_settings.stringValue(editorFontKey, kDefaultEditorFont);
}

ReaderAppearance StoredAppearance::readerAppearance() const
{
    return makeReaderAppearance(theme(), fontSize(), expandWideTables(), enhanceDiagrams(), freezeTableHeaders(),
        colourScheme(), bodyFont(), codeFont());
}

Subscription StoredAppearance::observe(std::function<void(std::string_view key)> listener)
{
    // observeAll also reports settings that have nothing to do with appearance, so a key outside
    // `keys` is dropped. The lambda owns the listener.
    return m_settings.observeAll([listener = std::move(listener)](std::string_view key) {
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            listener(key);
    });
}

std::optional<ReaderPalette> readerPalette(ColourScheme scheme)
{
    auto light = palette(scheme, /*dark=*/false);
    auto dark = palette(scheme, /*dark=*/true);
    // Both halves or none: a scheme that lacks one gives no palette at all.
    if (!light || !dark)
        return std::nullopt;
    // The second colour is `content` in light but `card` in dark. Each accent is adjusted against
    // the `detail` of its own half.
    return ReaderPalette {
        .light = { cssColour(light->detail), cssColour(light->content),
            cssColour(contrastAdjusted(light->accent, light->detail, /*towardWhite=*/false)) },
        .dark = { cssColour(dark->detail), cssColour(dark->card),
            cssColour(contrastAdjusted(dark->accent, dark->detail, /*towardWhite=*/true)) },
    };
}

ReaderAppearance makeReaderAppearance(std::string_view theme, double fontSize, bool expandWideTables,
    bool enhanceDiagrams, bool freezeTableHeaders, ColourScheme scheme, std::string_view bodyFont,
    std::string_view codeFont)
{
    ReaderAppearance appearance;
    switch (appThemeChoice(theme)) {
    case AppThemeChoice::light:
        appearance.theme = ReaderAppearance::Theme::light;
        break;
    case AppThemeChoice::dark:
        appearance.theme = ReaderAppearance::Theme::dark;
        break;
    case AppThemeChoice::followSystem:
        appearance.theme = ReaderAppearance::Theme::system;
        break;
    }
    // A size that is not a number reads as the smallest.
    appearance.fontSize = std::min(StoredAppearance::maximumFontSize, std::max(StoredAppearance::minimumFontSize, fontSize));
    appearance.expandWideTables = expandWideTables;
    appearance.enhanceDiagrams = enhanceDiagrams;
    appearance.freezeTableHeaders = freezeTableHeaders;
    appearance.palette = readerPalette(scheme);
    appearance.bodyFont = bodyFontFromRawValue(bodyFont).value_or(BodyFont::system);
    appearance.codeFont = codeFontFromRawValue(codeFont).value_or(CodeFont::sfMono);
    return appearance;
}

AppThemeChoice appThemeChoice(std::string_view theme)
{
    if (theme == "light")
        return AppThemeChoice::light;
    if (theme == "dark")
        return AppThemeChoice::dark;
    // The match is exact, so "Light" with a capital follows the system too.
    return AppThemeChoice::followSystem;
}

}
