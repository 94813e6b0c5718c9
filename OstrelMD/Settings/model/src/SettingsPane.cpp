/*
 * Holds the title, icon and least height of the settings panes, and remembers which pane was open.
 * Panes are stored as text, and text that matches no pane falls back to the general one.
 */
#include <Settings/SettingsPane.h>

#include <algorithm>

namespace ostrel {

namespace {

// Rows must stand in the order of the enum's values, because settingsPaneInfo() uses the value as
// an index without a check.
constexpr std::array<SettingsPaneInfo, 5> paneTable { {
    { SettingsPane::general, "General", "emblem-system-symbolic", 300 },
    { SettingsPane::appearance, "Appearance", "applications-graphics-symbolic", 640 },
    { SettingsPane::editor, "Editor", "document-edit-symbolic", 280 },
    { SettingsPane::files, "Files", "folder-symbolic", 560 },
    { SettingsPane::github, "GitHub", "network-server-symbolic", 200 },
} };

}

std::string_view rawValue(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general: return "general";
    case SettingsPane::appearance: return "appearance";
    case SettingsPane::editor: return "editor";
    case SettingsPane::files: return "files";
    case SettingsPane::github: return "github";
    }
    return "general";
}

std::optional<SettingsPane> settingsPaneFromRawValue(std::string_view text)
{
    for (auto pane : allSettingsPanes) {
        if (rawValue(pane) == text)
            return pane;
    }
    return std::nullopt;
}

const SettingsPaneInfo& settingsPaneInfo(SettingsPane pane)
{
    return paneTable[static_cast<std::size_t>(pane)];
}

int settingsWindowHeight(SettingsPane pane, int screenHeight)
{
    // Room left on a small screen for its panels and the window's shadow.
    constexpr int screenMargin = 64;
    constexpr int leastOnAnyScreen = 360;
    int height = std::max(settingsPaneInfo(pane).minimumHeight + settingsWindowChromeHeight, settingsWindowLeastHeight);
    // A height of zero or less sets no cap. A screen 800 high caps the window at 736, while one
    // 400 high gives max(336, 360), so 360.
    if (screenHeight > 0)
        height = std::min(height, std::max(screenHeight - screenMargin, leastOnAnyScreen));
    return height;
}

SettingsPane storedSettingsPane(const Settings& settings)
{
    return settingsPaneFromRawValue(settings.stringValue(settingsPaneKey, "general")).value_or(SettingsPane::general);
}

void storeSettingsPane(Settings& settings, SettingsPane pane)
{
    settings.setString(settingsPaneKey, rawValue(pane));
}

}
