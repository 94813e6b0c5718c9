#pragma once

#include <LibraryBrowser/MenuItem.h>

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace ostrel::sidebar {

// Runs `action` with the row on the list's "row-activated" for as long as the list lives.
void onRowActivated(GtkListBox* list, std::function<void(GtkListBoxRow*)> action);
// Runs `action` when Delete is pressed on the widget.
void onDeleteKey(GtkWidget* widget, std::function<void()> action);
// Hides a dialog that has answered and destroys it once its answer has been delivered.
void closeAnsweredDialog(GtkWindow* dialog);
// A section heading in the sidebar's style.
GtkWidget* heading(const char* text);
// A label in the secondary style.
GtkWidget* dimLabel(const std::string& text, bool caption = false);
void setAccessibleLabel(GtkWidget* widget, const std::string& label);
// Shows the menu at the widget (right click or the context-menu key): a popover built from
// `build` each time it opens.
void attachContextMenu(GtkWidget* widget, std::function<std::vector<MenuItem>()> build);

}
