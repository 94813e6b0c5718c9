/*
 * Gives list views their shared parts: click handlers made from std::function, list updates that
 * keep unchanged rows, and builders for search progress and match rows. setRows() tags each row it
 * makes with its key, and the next call reads those tags back to learn what is shown. The list box
 * itself thus holds the state between calls, and callers pass only the wanted rows.
 */
#include <MovedAndMissing/SearchRows.h>

#include "CaptionLabel.h"

#include <MovedAndMissing/HomePaths.h>
#include <MovedAndMissing/SearchProgressText.h>

#include <AppModel/ListChanges.h>

#include <string>
#include <vector>

namespace ostrel {

// The action moves to the heap and belongs to the signal connection, whose destroy notify deletes
// it when the handler is disconnected or the button goes. Whatever the action captures lives that
// long, so a strong reference to the button's owner would keep both alive.
void onClicked(GtkWidget* button, std::function<void()> action)
{
    auto* stored = new std::function<void()>(std::move(action));
    g_signal_connect_data(button, "clicked",
        G_CALLBACK(+[](GtkButton*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }), stored,
        +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags(0));
}

void removeAllRows(GtkListBox* list)
{
    // Asks for the first child anew each time, because a removed row can no longer lead to its
    // sibling.
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(list)))
        gtk_list_box_remove(list, child);
}

namespace {

constexpr const char* rowKey = "ostrel-row-key";

const char* keyOf(GtkWidget* row)
{
    return static_cast<const char*>(g_object_get_data(G_OBJECT(row), rowKey));
}

}

// Only the key decides whether a row stays. For keys a, b, c becoming a, c, d, row b is removed, d
// is made at position 2, and a and c keep their widgets. make() is not called for kept rows, so
// content that must be redrawn needs a new key.
void setRows(GtkListBox* list, const std::vector<KeyedRow>& rows)
{
    std::vector<GtkWidget*> shown;
    std::vector<std::string> before;
    for (GtkWidget* row = gtk_widget_get_first_child(GTK_WIDGET(list)); row; row = gtk_widget_get_next_sibling(row)) {
        shown.push_back(row);
        const char* key = keyOf(row);
        // A row without a key still gets an entry, so indexes in before and shown stay aligned.
        before.emplace_back(key ? key : "");
    }
    std::vector<std::string> after;
    after.reserve(rows.size());
    for (const auto& wanted : rows)
        after.push_back(wanted.key);
    const auto changes = ListChanges::between(before, after);
    for (const auto& run : changes.removed) {
        // Looks rows up in the list taken before any removal, so earlier removals do not shift the
        // positions.
        for (std::size_t index = run.position; index < run.position + run.count; ++index)
            gtk_list_box_remove(list, shown[index]);
    }
    // Positions count in the new list, so runs must come in ascending order: by the time one is
    // reached, every place before it is filled.
    for (const auto& run : changes.inserted) {
        for (std::size_t index = run.position; index < run.position + run.count; ++index) {
            const int position = static_cast<int>(index);
            gtk_list_box_insert(list, rows[index].make(), position);
            // The list box wraps plain content in a row, so the row is fetched back and the key
            // goes on it, where keyOf() looks.
            GtkWidget* made = GTK_WIDGET(gtk_list_box_get_row_at_index(list, position));
            // The row owns this copy of the key and frees it when it goes, so the caller's vector
            // need not outlive the call.
            g_object_set_data_full(G_OBJECT(made), rowKey, g_strdup(rows[index].key.c_str()), g_free);
        }
    }
}

// Without progress, the row shows just the spinner and heading.
GtkWidget* makeSearchProgressRow(const std::string& name, const std::optional<SearchProgress>& progress)
{
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    GtkWidget* spinner = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(spinner));
    gtk_widget_set_valign(spinner, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(row), spinner);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_box_append(GTK_BOX(row), column);
    GtkWidget* heading = gtk_label_new(SearchProgressText::heading(name).c_str());
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    gtk_widget_add_css_class(heading, "dim-label");
    gtk_box_append(GTK_BOX(column), heading);
    std::string accessible = SearchProgressText::heading(name);
    if (progress) {
        GtkWidget* current = captionLabel(SearchProgressText::current(*progress, homeFolderPath()));
        gtk_label_set_ellipsize(GTK_LABEL(current), PANGO_ELLIPSIZE_MIDDLE);
        gtk_label_set_single_line_mode(GTK_LABEL(current), TRUE);
        gtk_box_append(GTK_BOX(column), current);
        auto counts = SearchProgressText::counts(*progress);
        GtkWidget* countsLabel = captionLabel(counts);
        // Digits of equal width keep the counts from shifting sideways as they change.
        gtk_widget_add_css_class(countsLabel, "numeric");
        gtk_box_append(GTK_BOX(column), countsLabel);
        // The row is rebuilt at every poll, so the waiting line follows the clock on its own.
        if (auto waiting = SearchProgressText::waiting(*progress, std::chrono::steady_clock::now())) {
            GtkWidget* line = captionLabel(*waiting, /*dim=*/false);
            gtk_widget_add_css_class(line, "warning");
            gtk_box_append(GTK_BOX(column), line);
        }
        // The spoken name carries the heading and counts but leaves out the current path and the
        // waiting line.
        accessible += ", " + counts;
    }
    gtk_widget_set_name(row, "locate.progress");
    gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, accessible.c_str(), -1);
    return row;
}

GtkWidget* makeMatchRow(const SearchMatch& match)
{
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    auto shown = tildeAbbreviatedPath(match.path);
    GtkWidget* path = gtk_label_new(shown.c_str());
    gtk_label_set_xalign(GTK_LABEL(path), 0);
    gtk_label_set_ellipsize(GTK_LABEL(path), PANGO_ELLIPSIZE_MIDDLE);
    gtk_box_append(GTK_BOX(column), path);
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    std::string reason(label(match.reason));
    GtkWidget* reasonLabel = captionLabel(reason);
    gtk_widget_add_css_class(reasonLabel, "heading");
    gtk_box_append(GTK_BOX(line), reasonLabel);
    if (auto modified = SearchProgressText::modified(match))
        gtk_box_append(GTK_BOX(line), captionLabel(*modified));
    gtk_box_append(GTK_BOX(column), line);
    gtk_accessible_update_property(GTK_ACCESSIBLE(column), GTK_ACCESSIBLE_PROPERTY_LABEL, matchRowText(match).c_str(), -1);
    return column;
}

// Joins path, reason and modification text with commas, and drops the last part with its comma
// when there is none. makeMatchRow() uses the result as the row's spoken name.
std::string matchRowText(const SearchMatch& match)
{
    std::string text = tildeAbbreviatedPath(match.path) + ", " + std::string(label(match.reason));
    if (auto modified = SearchProgressText::modified(match))
        text += ", " + *modified;
    return text;
}

}
