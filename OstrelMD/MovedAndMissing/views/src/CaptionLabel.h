#pragma once

#include <gtk/gtk.h>

#include <string>

namespace ostrel {

// A left-aligned line of caption text, dimmed unless told otherwise. A new floating widget.
inline GtkWidget* captionLabel(const std::string& text, bool dim = true)
{
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_add_css_class(label, "caption");
    if (dim)
        gtk_widget_add_css_class(label, "dim-label");
    return label;
}

}
