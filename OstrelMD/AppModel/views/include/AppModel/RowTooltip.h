#pragma once

#include <gtk/gtk.h>

namespace ostrel {

// Sets a widget's tooltip text (and so its accessible description) as gtk_widget_set_tooltip_text
// does, without the pointer query the toolkit makes when a shown widget's tooltip changes: on X
// that query is a round trip to the display server, once per widget, and a list builds hundreds
// of rows before its window is even on screen. A widget that is on screen is set the usual way,
// so that a tooltip already up follows the new text. `text` may be null or empty: no tooltip.
void setRowTooltip(GtkWidget* widget, const char* text);

}
