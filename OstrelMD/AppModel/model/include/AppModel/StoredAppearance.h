#pragma once

#include <AppModel/ColourScheme.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/Subscription.h>
#include <RenderKit/ReaderAppearance.h>

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace ostrel {

// The nine appearance settings, read with their defaults (a missing key or a value of the wrong
// type reads as the default), and the reader appearance made from them. The settings panes and
// the View menu write the keys themselves; every window sees a change at once.
// Main thread only.
class StoredAppearance {
public:
    static constexpr std::string_view themeKey = "appearance.theme";
    static constexpr std::string_view fontSizeKey = "appearance.fontSize";
    static constexpr std::string_view expandWideTablesKey = "appearance.expandWideTables";
    static constexpr std::string_view enhanceDiagramsKey = "appearance.enhanceDiagrams";
    static constexpr std::string_view freezeTableHeadersKey = "appearance.freezeTableHeaders";
    static constexpr std::string_view bodyFontKey = "appearance.bodyFont";
    static constexpr std::string_view codeFontKey = "appearance.codeFont";
    static constexpr std::string_view editorFontKey = "appearance.editorFont";
    static constexpr std::array<std::string_view, 9> keys { themeKey, fontSizeKey, expandWideTablesKey,
        enhanceDiagramsKey, freezeTableHeadersKey, colourSchemeKey, bodyFontKey, codeFontKey, editorFontKey };

    static constexpr std::string_view defaultTheme = "system";
    static constexpr double defaultFontSize = 16;
    static constexpr double minimumFontSize = 12;
    static constexpr double maximumFontSize = 28;

    // `settings` must outlive this object.
    explicit StoredAppearance(Settings& settings)
        : m_settings(settings)
    {
    }

    // "system", "light" or "dark"; other words are kept and read as system by the reader.
    std::string theme() const;
    // Points, as stored; the reader clamps it.
    double fontSize() const;
    bool expandWideTables() const;
    bool enhanceDiagrams() const;
    bool freezeTableHeaders() const;
    // A stored word that names no scheme reads as system.
    ColourScheme colourScheme() const;
    void setColourScheme(ColourScheme scheme);
    // Raw values of BodyFont, CodeFont and the source editor's EditorFont, as stored.
    std::string bodyFont() const;
    std::string codeFont() const;
    std::string editorFont() const;

    // Made afresh from the stored values on every call.
    ReaderAppearance readerAppearance() const;

    // Calls `listener` after every change of one of the nine keys, with the key.
    Subscription observe(std::function<void(std::string_view key)> listener);

private:
    Settings& m_settings;
};

// The reader appearance of stored values: the theme word matched exactly ("light", "dark",
// anything else system), the size clamped to 12...28, the scheme's palettes with link colours
// kept readable, unknown fonts replaced by system and sfMono.
ReaderAppearance makeReaderAppearance(std::string_view theme, double fontSize, bool expandWideTables,
    bool enhanceDiagrams, bool freezeTableHeaders, ColourScheme scheme, std::string_view bodyFont,
    std::string_view codeFont);

// The reader palette of a scheme; none for system.
std::optional<ReaderPalette> readerPalette(ColourScheme scheme);

// What the whole application's light or dark look follows, from the "appearance.theme" word.
enum class AppThemeChoice { followSystem, light, dark };
AppThemeChoice appThemeChoice(std::string_view theme);

}
