/*
 * Small helpers that label, build and empty GTK widgets. They keep no state, and the widgets they
 * create come back with a floating reference for the container that takes them.
 */
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace ostrel::widgetactions {

inline void setAccessibleLabel(GtkWidget* widget, const std::string& text)
{
    // The -1 ends the variable argument list; without it GTK would read past the last value.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}

// The accessibility identifiers: the widget's name and its accessible description.
inline void setIdentifier(GtkWidget* widget, const char* identifier)
{
    gtk_widget_set_name(widget, identifier);
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, identifier, -1);
}

inline GtkWidget* dimLabel(const std::string& text, const char* fontClass = nullptr)
{
    auto* label = gtk_label_new(text.c_str());
    if (fontClass)
        gtk_widget_add_css_class(label, fontClass);
    gtk_widget_add_css_class(label, "dim-label");
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    return label;
}

inline GtkWidget* flexibleSpace()
{
    auto* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_hexpand(space, TRUE);
    return space;
}

inline void removeChildren(GtkWidget* container)
{
    // Rows are taken by index, always 0 because the rest move up. A placeholder is a child but not
    // a row, so it stays.
    if (GTK_IS_LIST_BOX(container)) {
        while (auto* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(container), 0))
            gtk_list_box_remove(GTK_LIST_BOX(container), GTK_WIDGET(row));
        return;
    }
    // The first child is fetched afresh each round, since removal unlinks the previous one.
    while (auto* child = gtk_widget_get_first_child(container)) {
        if (GTK_IS_BOX(container))
            gtk_box_remove(GTK_BOX(container), child);
        else
            gtk_widget_unparent(child);
    }
}

}
