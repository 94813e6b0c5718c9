#include <AppModel/RowTooltip.h>

namespace ostrel {

void setRowTooltip(GtkWidget* widget, const char* text)
{
    // The toolkit asks where the pointer is only for a widget whose own visible flag is set.
    if (gtk_widget_get_mapped(widget) || !gtk_widget_get_visible(widget)) {
        gtk_widget_set_tooltip_text(widget, text);
        return;
    }
    gtk_widget_set_visible(widget, FALSE);
    gtk_widget_set_tooltip_text(widget, text);
    gtk_widget_set_visible(widget, TRUE);
}

}
