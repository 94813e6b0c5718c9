#pragma once

#include <Shell/ShellCommands.h>

#include <gtk/gtk.h>

namespace ostrel {

// Runs an Edit menu command on the control that has the keyboard focus in `window`: a text
// field or text view through its own actions, a web page through its editing commands. Does
// nothing when the window has no focus or the control has no such command.
void runEditCommand(GtkWindow* window, EditCommand command);

// The same for the application's active window.
void runEditCommandInActiveWindow(GtkApplication* application, EditCommand command);

}
