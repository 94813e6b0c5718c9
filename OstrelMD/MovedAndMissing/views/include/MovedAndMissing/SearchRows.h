#pragma once

#include <ProjectKit/MissingSearch.h>

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// A row a list should show: a key that says what it shows, and the maker of its widget.
struct KeyedRow {
    std::string key;
    std::function<GtkWidget*()> make;
};
// Makes the list show `rows`, in order. A row already there under the same key stays as it is, so
// that a button keeps its place under a click while the list around it changes (a search's
// progress row is made anew at every poll).
void setRows(GtkListBox* list, const std::vector<KeyedRow>& rows);

}
