/*
 * Small helpers that name GTK widgets for lookup and make wrapping labels.
 */
#include "SupportWidgetsPrivate.h"

namespace ostrel::support {

void identify(GtkWidget* widget, const char* identifier, const char* label)
{
    gtk_widget_set_name(widget, identifier);
    // The -1 ends the variadic list of properties.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, identifier, -1);
    // Without a label the accessible name the control already has is left alone.
    if (label)
        gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label, -1);
}

GtkWidget* wrappingLabel(const char* text)
{
    auto* label = gtk_label_new(text);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    // Breaks inside a word only when the word alone is too long for a line.
    gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_halign(label, GTK_ALIGN_FILL);
    return label;
}

}
