/*
 * Stacks icon, application name and subtitle into one band and hands back a floating box, which
 * belongs to whichever container the caller appends it to.
 */
#include "LaunchHeading.h"

#include <Resources/ApplicationResources.h>

namespace ostrel {

GtkWidget* launchHeading(const std::string& subtitle)
{
    auto* heading = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_add_css_class(heading, "ostrel-splash");
    gtk_widget_set_hexpand(heading, TRUE);
    auto* icon = gtk_image_new_from_resource(applicationIconResource);
    gtk_image_set_pixel_size(GTK_IMAGE(icon), 72);
    // The icon is decoration: assistive tools skip it and read the name label.
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_widget_set_margin_top(icon, 22);
    gtk_box_append(GTK_BOX(heading), icon);
    auto* name = gtk_label_new("Ostrel MD");
    gtk_widget_add_css_class(name, "title-2");
    gtk_widget_add_css_class(name, "ostrel-splash-name");
    gtk_box_append(GTK_BOX(heading), name);
    auto* line = gtk_label_new(subtitle.c_str());
    gtk_widget_add_css_class(line, "ostrel-splash-name");
    gtk_widget_set_opacity(line, 0.8);
    // Margins on the first and last child keep the 22 pixels inside the styled band.
    gtk_widget_set_margin_bottom(line, 22);
    gtk_box_append(GTK_BOX(heading), line);
    return heading;
}

}
