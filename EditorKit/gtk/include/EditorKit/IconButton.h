#pragma once

#include <gtk/gtk.h>

namespace ostrel {

// A flat button that shows only an icon: its tooltip says what it does, and screen readers read
// `accessibleLabel`, as the icon says nothing to them.
inline GtkButton* flatIconButton(const char* icon, const char* tooltip, const char* accessibleLabel)
{
    auto* button = GTK_BUTTON(gtk_button_new_from_icon_name(icon));
    gtk_widget_add_css_class(GTK_WIDGET(button), "flat");
    gtk_widget_set_tooltip_text(GTK_WIDGET(button), tooltip);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, accessibleLabel, -1);
    return button;
}

}
