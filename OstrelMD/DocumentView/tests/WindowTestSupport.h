#pragma once

// Finding things in the windows of view tests.
#include <PlatformKit/GObjectPtr.h>

#include <gtk/gtk.h>

#include <string>

namespace ostrel::testing {

// The first button in `widget` (itself included) with that label, or null.
inline GtkButton* buttonLabelled(GtkWidget* widget, const std::string& label)
{
    if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) && label == gtk_button_get_label(GTK_BUTTON(widget)))
        return GTK_BUTTON(widget);
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* found = buttonLabelled(child, label))
            return found;
    }
    return nullptr;
}

// Whether the toolkit has let the window go (destroyed it; a test may still hold a reference).
inline bool toolkitLetGo(GtkWindow* window)
{
    auto* toplevels = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
        auto toplevel = adoptGObject(G_OBJECT(g_list_model_get_item(toplevels, index)));
        if (toplevel.get() == G_OBJECT(window))
            return false;
    }
    return true;
}

}
