/*
 * Builds GTK columns that sit centred in the space they fill; the message column starts from the
 * plain centred one and appends an icon and a wrapped label.
 */
#include "MessageColumn.h"

namespace ostrel {

GtkBox* centredColumn(int spacing)
{
    auto* box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, spacing));
    gtk_widget_set_valign(GTK_WIDGET(box), GTK_ALIGN_CENTER);
    gtk_widget_set_halign(GTK_WIDGET(box), GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(GTK_WIDGET(box), TRUE);
    gtk_widget_set_hexpand(GTK_WIDGET(box), TRUE);
    return box;
}

GtkBox* messageColumn(const char* iconName, const char* text, GtkLabel** label)
{
    auto* column = centredColumn(16);
    auto* icon = gtk_image_new_from_icon_name(iconName);
    gtk_image_set_pixel_size(GTK_IMAGE(icon), 32);
    gtk_widget_add_css_class(icon, "warning");
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_box_append(column, icon);
    auto* message = gtk_label_new(text);
    gtk_label_set_wrap(GTK_LABEL(message), TRUE);
    gtk_label_set_justify(GTK_LABEL(message), GTK_JUSTIFY_CENTER);
    gtk_box_append(column, message);
    if (label)
        *label = GTK_LABEL(message);
    // The column comes back as a floating reference, which the container it is put into takes
    // over. The label belongs to the column, so the pointer handed out through `label` is a
    // borrowed one.
    return column;
}

}
