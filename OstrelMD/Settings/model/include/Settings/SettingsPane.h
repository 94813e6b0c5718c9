#pragma once

#include <PlatformKit/Settings.h>

#include <array>
#include <optional>
#include <string_view>

namespace ostrel {

// The settings window's panes, in tab order.
enum class SettingsPane { general, appearance, editor, files, github };

inline constexpr std::array<SettingsPane, 5> allSettingsPanes { SettingsPane::general, SettingsPane::appearance,
    SettingsPane::editor, SettingsPane::files, SettingsPane::github };

inline constexpr std::string_view settingsPaneKey = "settings.pane";

std::string_view rawValue(SettingsPane pane);
// Exact match; empty for anything else.
std::optional<SettingsPane> settingsPaneFromRawValue(std::string_view text);

struct SettingsPaneInfo {
    SettingsPane pane;
    std::string_view title;
    // A symbolic icon name.
    std::string_view symbol;
    int minimumHeight;
};

inline constexpr int settingsWindowWidth = 540;
// The window's header and margins around a pane.
inline constexpr int settingsWindowChromeHeight = 90;
// A preferences window's usual least height: a short pane's own least left a strip that showed a
// few rows and looked cut off.
inline constexpr int settingsWindowLeastHeight = 576;
const SettingsPaneInfo& settingsPaneInfo(SettingsPane pane);
// The window's height for `pane`: the pane's least with the window's chrome, at least
// settingsWindowLeastHeight, within a screen `screenHeight` pixels tall (0 when not known).
int settingsWindowHeight(SettingsPane pane, int screenHeight);

// The stored pane; general when none is stored or the stored word names no pane.
SettingsPane storedSettingsPane(const Settings& settings);
void storeSettingsPane(Settings& settings, SettingsPane pane);

}
