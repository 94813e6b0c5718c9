#include "ItemWidgetNames.h"

#include <AppModel/WidgetParts.h>

namespace ostrel {

namespace {

// The holder is private to the toolkit: known by its type's name, and left alone where a build
// lays its items out otherwise.
bool isItemHolder(GtkWidget* widget)
{
    const GType holder = g_type_from_name("GtkListItemWidget");
    return widget && holder && g_type_is_a(G_OBJECT_TYPE(widget), holder);
}

void name(GtkWidget* widget, const char* text)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, text ? text : "", -1);
}

}

void nameItemHolder(GtkWidget* child, const char* text)
{
    if (GtkWidget* holder = child ? gtk_widget_get_parent(child) : nullptr; isItemHolder(holder))
        name(holder, text);
}

void labelItemHolder(GtkWidget* child, GtkWidget* label)
{
    GtkWidget* holder = child ? gtk_widget_get_parent(child) : nullptr;
    if (!isItemHolder(holder))
        return;
    // An empty label gives no name, and the holder would be read by its class's name again.
    if (*gtk_label_get_text(GTK_LABEL(label))) {
        gtk_accessible_update_relation(GTK_ACCESSIBLE(holder), GTK_ACCESSIBLE_RELATION_LABELLED_BY, label, nullptr, -1);
        return;
    }
    gtk_accessible_reset_relation(GTK_ACCESSIBLE(holder), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    name(holder, "");
}

void nameTableRow(GtkWidget* child, const char* text)
{
    GtkWidget* cell = child ? gtk_widget_get_parent(child) : nullptr;
    if (GtkWidget* row = cell ? gtk_widget_get_parent(cell) : nullptr; isItemHolder(cell) && isItemHolder(row))
        name(row, text);
}

void nameColumnHeaders(GtkWidget* columnView)
{
    for (auto* header = gtk_widget_get_first_child(columnView); header; header = gtk_widget_get_next_sibling(header)) {
        if (!isItemHolder(header))
            continue;
        name(header, "");
        for (auto* title = gtk_widget_get_first_child(header); title; title = gtk_widget_get_next_sibling(title)) {
            if (auto* label = firstLabelIn(title))
                gtk_accessible_update_relation(GTK_ACCESSIBLE(title), GTK_ACCESSIBLE_RELATION_LABELLED_BY, label, nullptr, -1);
        }
    }
}

}
