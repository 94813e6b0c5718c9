#pragma once

#include <gtk/gtk.h>

namespace ostrel {

// A list, grid or column view holds each item's child in a widget of its own, which assistive
// technologies read by its class's name unless it is given one.

// Names the widget that holds `child`: a card's cell, or a column's cell in a table row.
void nameItemHolder(GtkWidget* child, const char* name);

// Names the widget that holds `child` by `label`, which it reads as the label changes.
void labelItemHolder(GtkWidget* child, GtkWidget* label);

// Names the table row that holds the cell showing `child`.
void nameTableRow(GtkWidget* child, const char* name);

// Gives a column view's header row an empty name and each column's header its title.
void nameColumnHeaders(GtkWidget* columnView);

}
