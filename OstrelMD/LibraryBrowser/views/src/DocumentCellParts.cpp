/*
 * Swaps the optional parts of a cell in and out of its slot box, and ties the location line's
 * lifetime to an owner object.
 */
#include <LibraryBrowser/DocumentCellParts.h>

namespace ostrel::cellparts {

void fill(GtkWidget* slot, GtkWidget* part)
{
    while (GtkWidget* child = gtk_widget_get_first_child(slot))
        gtk_box_remove(GTK_BOX(slot), child);
    if (part)
        gtk_box_append(GTK_BOX(slot), part);
    // A slot with no part, or a hidden one, is hidden too.
    gtk_widget_set_visible(slot, part && gtk_widget_get_visible(part));
}

void fillLocation(GtkWidget* slot, GObject* owner, const DocumentCellParts* parts, const LibraryDocument& document)
{
    // The old line leaves the slot before it is dropped, so it never shows another document.
    fill(slot, nullptr);
    g_object_set_data(owner, "location-line", nullptr);
    if (!parts || !parts->locationLine)
        return;
    auto line = parts->locationLine(document);
    if (!line)
        return;
    fill(slot, line->widget());
    // The owner now holds the line and deletes it when this key is set again or the owner is
    // finalized.
    g_object_set_data_full(owner, "location-line", line.release(), +[](gpointer data) { delete static_cast<PathLinkView*>(data); });
}

}
