#pragma once

#include <Shell/Command.h>
#include <Shell/Scene.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class Settings;
struct ShareableDocument;

// The editing commands the toolkit's text controls and web views carry out themselves; the
// menu hands them to whatever has the keyboard focus in the front window.
enum class EditCommand { undo, redo, cut, copy, paste, selectAll };

// The Edit menu's titles for what Undo and Redo would do in the front window, and whether there
// is anything to undo or redo, published under FocusedKey::undoTitles; plain "Undo" / "Redo",
// both on, when the window publishes none (the focused control then decides).
struct UndoMenuTitles {
    std::string undo = "Undo";
    std::string redo = "Redo";
    bool canUndo = true;
    bool canRedo = true;
    bool operator==(const UndoMenuTitles&) const = default;
};

// The ways a document is handed out from its Share menu.
enum class ShareService {
    copy, // the file on the clipboard
    email, // a new mail with the file attached
};

// What the application-wide commands act on.
struct ShellCommandTargets {
    // Opens (or brings forward) a window by scene; for the reader, a new empty window.
    std::function<void(Scene)> openWindow;
    std::function<void()> quit;
    // Read and written by the theme, text size and help topic commands; must outlive the tables.
    Settings* settings = nullptr;
    // The software updater's user-initiated check, and whether it can run now.
    std::function<void()> checkForUpdates;
    std::function<bool()> canCheckForUpdates;
    // Shows a file selected in the desktop's file manager; none: ShowInFiles.
    std::function<void(const std::string& path)> showInFiles;
    // Hands a document to a share service; none: sharing does nothing.
    std::function<void(const ShareableDocument&, ShareService)> share;
    // Runs an editing command on the focused control of the front window; none: nothing.
    std::function<void(EditCommand)> editFocused;
};

// The stored application theme and its values.
inline constexpr std::string_view kThemeSetting = "appearance.theme";
inline constexpr std::string_view kThemeDefault = "system";

// The reader's stored text size, in points, and the range the View menu steps through.
inline constexpr std::string_view kFontSizeSetting = "appearance.fontSize";
inline constexpr double kFontSizeActual = 16;
inline constexpr double kFontSizeSmallest = 12;
inline constexpr double kFontSizeLargest = 28;

// The stored topic the help window shows.
inline constexpr std::string_view kHelpTopicSetting = "help.topic";

// File menu: new, open, import, export, share, versions, file commands (FileCommands).
CommandTable fileCommands(const ShellCommandTargets& targets);
// Edit menu: undo and the clipboard, for the focused control (EditCommands).
CommandTable editCommands(const ShellCommandTargets& targets);
// Edit menu: moving the focused project-tree item (LibraryCommands).
CommandTable libraryCommands();
// Edit menu: find in the reader or the source editor, clearing change highlights (FindCommands).
CommandTable findCommands();
// View menu: text size, theme, focus mode (ReaderViewCommands).
CommandTable readerViewCommands(const ShellCommandTargets& targets);
// File menu's Save and View menu's modes (EditorCommands).
CommandTable editorCommands();
// View menu: the sidebar toggle (SidebarCommands).
CommandTable sidebarCommands();
// View menu: the outline and info panels (OutlineCommands).
CommandTable outlineCommands();
// Format menu (FormatCommands).
CommandTable formatCommands();
// Go menu (HistoryCommands).
CommandTable historyCommands();
// Help menu and About (HelpCommands).
CommandTable helpCommands(const ShellCommandTargets& targets);
// The commands that read no focused value and belong to no other group: closing, quitting and
// the settings (ApplicationCommands).
CommandTable applicationCommands(const ShellCommandTargets& targets);

// Every command table of the menu bar, in the order their sections appear in each menu.
std::vector<CommandTable> shellCommandTables(const ShellCommandTargets& targets);

}
