#pragma once

#include <Shell/Command.h>
#include <Shell/Scene.h>

#include <functional>
#include <vector>

namespace ostrel {

class Settings;

// What the application-wide commands act on.
struct ShellCommandTargets {
    // Opens (or brings forward) a window by scene; for the reader, a new empty window.
    std::function<void(Scene)> openWindow;
    std::function<void()> quit;
    // Read and written by the theme choice; must outlive the tables.
    Settings* settings = nullptr;
    // The software updater's user-initiated check, and whether it can run now.
    std::function<void()> checkForUpdates;
    std::function<bool()> canCheckForUpdates;
};

// The stored application theme and its values.
inline constexpr std::string_view kThemeSetting = "appearance.theme";
inline constexpr std::string_view kThemeDefault = "system";

// The File menu's commands (FileCommands).
CommandTable fileCommands(const ShellCommandTargets& targets);
// The commands that read no focused value: quitting, the settings, the theme choice and the
// windows of the Help menu (HelpCommands).
CommandTable applicationCommands(const ShellCommandTargets& targets);

// Every command table of the menu bar, in menu-bar order.
std::vector<CommandTable> shellCommandTables(const ShellCommandTargets& targets);

}
