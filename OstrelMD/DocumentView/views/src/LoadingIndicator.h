#pragma once

#include <DocumentView/LoadState.h>

#include <gtk/gtk.h>

namespace ostrel {

// A spinning spinner over "Loading…", centred in the room it is given: what the pane shows while
// a document is read and while the reader draws the start of a long one.
inline GtkWidget* makeLoadingIndicator()
{
    auto* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
    gtk_widget_set_halign(column, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(column, TRUE);
    gtk_widget_set_hexpand(column, TRUE);
    auto* spinner = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(spinner));
    gtk_widget_set_size_request(spinner, 32, 32);
    gtk_box_append(GTK_BOX(column), spinner);
    auto* label = gtk_label_new(PaneMessages::loading);
    gtk_widget_add_css_class(label, "dim-label");
    gtk_box_append(GTK_BOX(column), label);
    return column;
}

}
