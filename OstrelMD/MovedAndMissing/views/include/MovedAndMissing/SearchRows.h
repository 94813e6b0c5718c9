#pragma once

#include <ProjectKit/MissingSearch.h>

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace ostrel {

// The row of a running search: a spinner, the heading and, with progress, the folder being read,
// the counts and the waiting line. A new floating widget.
GtkWidget* makeSearchProgressRow(const std::string& name, const std::optional<SearchProgress>& progress);
// One candidate file: its path ("~" for the home) and why it matched. A new floating widget.
GtkWidget* makeMatchRow(const SearchMatch& match);
// What the match row says, as one line: the name of the button that holds it.
std::string matchRowText(const SearchMatch& match);
// Runs `action` on each click for as long as the widget lives.
void onClicked(GtkWidget* button, std::function<void()> action);
// Empties a list box.
void removeAllRows(GtkListBox* list);

}
