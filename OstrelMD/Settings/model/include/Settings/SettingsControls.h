#pragma once

#include <AppModel/StoredAppearance.h>
#include <PlatformKit/Settings.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// One switch of the settings: a Bool setting with its default and texts.
struct SettingsToggle {
    std::string_view name;
    std::string_view key;
    bool defaultValue;
    std::string_view title;
    // Shown as a second line; empty for none.
    std::string_view description;

    bool isOn(const Settings& settings) const { return settings.boolValue(key, defaultValue); }
    void set(Settings& settings, bool on) const { settings.setBool(key, on); }
};

struct SettingsToggles {
    static const SettingsToggle openInNewWindow;
    static const SettingsToggle remoteImages;
    static const SettingsToggle wideTables;
    static const SettingsToggle frozenTables;
    static const SettingsToggle diagrams;
    static const SettingsToggle autosave;
    static const SettingsToggle autoUpdate;
    static const SettingsToggle highlightChanges;
    static const SettingsToggle textFiles;

    static std::span<const SettingsToggle* const> all();
};

// One option of a picker: what it shows and what it stores.
struct PickerOption {
    std::string label;
    std::string value;

    friend bool operator==(const PickerOption&, const PickerOption&) = default;
};

// A picker bound to a string setting. Only its options' values are ever written.
struct SettingsPicker {
    std::string_view key;
    std::string_view defaultValue;
    std::string_view label;
    // The accessible name of the control; empty to use the label.
    std::string_view identifier;
    std::vector<PickerOption> options;

    std::string value(const Settings& settings) const { return settings.stringValue(key, defaultValue); }
    // The option index of the stored value; empty when it names none.
    std::optional<std::size_t> selectedIndex(const Settings& settings) const;
    void select(Settings& settings, std::size_t index) const;
};

struct SettingsPickers {
    static const SettingsPicker& theme();
    static const SettingsPicker& bodyFont();
    static const SettingsPicker& codeFont();
    static const SettingsPicker& editorFont();
    static const SettingsPicker& editorStyle();
};

// The font-size slider: whole points from 12 to 28.
struct FontSizeSlider {
    static constexpr std::string_view key = StoredAppearance::fontSizeKey;
    static constexpr double defaultValue = StoredAppearance::defaultFontSize;
    static constexpr double minimum = StoredAppearance::minimumFontSize;
    static constexpr double maximum = StoredAppearance::maximumFontSize;
    static constexpr double step = 1;
    static constexpr std::string_view label = "Font size";

    static double value(const Settings& settings) { return settings.doubleValue(key, defaultValue); }
    // Rounded to a whole point within the range.
    static void set(Settings& settings, double points);
    // The stored value truncated: "16 pt".
    static std::string valueText(double points);
};

// The section footers of the panes.
struct SettingsNotes {
    static constexpr std::string_view theme
        = "System matches this device. Light and Dark stay the same whatever the device is set to.";
    static constexpr std::string_view colourScheme
        = "Each scheme has a light and a dark look: the left half and the right. The sidebar, the lists, the page and the editors take its colours, and buttons its accent. Exported files don't change.";
    static constexpr std::string_view editing
        = "Rich Text works like a word processor. Markdown shows the symbols. Split always shows markdown.";
    static constexpr std::string_view folderAccess
        = "Files in these folders open without asking. A folder with files in your library stays.";
    static constexpr std::string_view history
        = "Past 1 GB, the oldest versions thin to one a day, then one a week. Named versions, and each file's newest, always stay.";
    static constexpr std::string_view gitHubAccount = "Signing out removes the token and the saved copies of GitHub files.";
};

// The family fontconfig gives for `family` when it is not installed, looking among the
// `generic` family ("serif", "sans-serif", "monospace") next ("New York" -> "DejaVu Serif");
// empty when it is installed or nothing matches.
std::optional<std::string> fontFallback(std::string_view family, std::string_view generic = "sans-serif");
// The generic family of a picker's stored font ("sfMono" -> "monospace"); empty for the
// system font, which needs no fallback.
std::optional<std::string_view> genericFamily(std::string_view pickerKey, std::string_view rawValue);

}
