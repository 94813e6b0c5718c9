#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// One keyboard shortcut: the detailed action it triggers ("win.new-file", "win.view-mode::edit"),
// the shortcut the command has on the Mac and the accelerator it has here, in GTK's notation.
// Command becomes Ctrl and Option becomes Alt; a few keys follow the Linux desktop instead where
// the plain mapping would clash with what people expect here (see the table).
struct Accelerator {
    std::string_view action;
    std::string_view macShortcut;
    std::string_view accelerator;
};

// Every shortcut of the application; an action may have more than one. The application installs
// them all; an action that does not exist yet simply never fires.
std::span<const Accelerator> acceleratorTable();

// The keys of the text-editing commands, which the focused control handles itself: the menu shows
// them, the application never installs them.
std::span<const Accelerator> controlAccelerators();
// The control key the menu shows for an action of that table.
std::optional<std::string_view> shownAccelerator(std::string_view action);

// A key the desktop gives a meaning people rely on, and the one action allowed to take it
// (empty: none may, the toolkit keeps it).
struct ReservedAccelerator {
    std::string_view accelerator;
    std::string_view action;
};
std::span<const ReservedAccelerator> reservedAccelerators();

// The accelerators of one detailed action (empty when it has none).
std::vector<std::string> acceleratorsFor(std::string_view action);

// An accelerator in one spelling per key combination ("<Control><Alt>n", "<Primary>N" and
// "<Alt><Ctrl>n" all give "<Alt><Control>n"), so two entries can be compared. Empty for
// text that is no accelerator.
std::optional<std::string> canonicalAccelerator(std::string_view accelerator);

}
