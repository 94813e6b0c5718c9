#pragma once

#include <Shell/Command.h>
#include <Shell/ReaderWindowModel.h>
#include <Shell/WindowRegistry.h>

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class AppModel;
struct ReaderWindowServices;
struct SettingsContext;

// What the application hands every window it makes. Lives as long as the application's windows.
struct ShellContext {
    GtkApplication* application;
    WindowRegistry& registry;
    ReaderWindowEnvironment& readerEnvironment;
    const std::vector<CommandTable>& commandTables;
    // The model's message while it runs on an empty in-memory library; empty otherwise.
    std::optional<std::string> libraryMessage;
    // Called from a window's "destroy": the owner lets the window's object go on a later turn
    // of the main loop, never inside the signal.
    std::function<void(SceneWindow*)> windowDestroyed;
    // What the reader windows compose: the library, the pane and the sheets. Without it a
    // reader window shows its frame only.
    ReaderWindowServices* readerServices = nullptr;
    // What the launch panels over a reader window read (appearance, release notes); without it
    // a reader window shows none.
    const SettingsContext* settingsContext = nullptr;
};

}
