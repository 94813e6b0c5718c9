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
const SettingsPaneInfo& settingsPaneInfo(SettingsPane pane);

// The stored pane; general when none is stored or the stored word names no pane.
SettingsPane storedSettingsPane(const Settings& settings);
void storeSettingsPane(Settings& settings, SettingsPane pane);

}
