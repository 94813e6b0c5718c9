/*
 * Turns a pointer state into a small icon with style, tooltip and accessible label; creation goes
 * through the same update function that later redraws an existing image in place.
 */
#include <LibraryBrowser/StatusMarkView.h>

#include <AppModel/RowTooltip.h>

#include <LibraryBrowser/StatusMark.h>

namespace ostrel {

GtkWidget* statusMarkImage(const std::optional<PointerState>& state)
{
    GtkWidget* image = gtk_image_new();
    gtk_widget_set_valign(image, GTK_ALIGN_CENTER);
    showStatusMark(image, state);
    return image;
}

void showStatusMark(GtkWidget* image, const std::optional<PointerState>& state)
{
    auto mark = StatusMark::of(state);
    gtk_widget_set_visible(image, mark.has_value());
    // The image may still carry the previous mark's style, so all are dropped first; a style
    // missing from this list would stay on beside the next one.
    for (const char* style : { "accent", "warning", "dim-label" })
        gtk_widget_remove_css_class(image, style);
    if (!mark) {
        gtk_image_clear(GTK_IMAGE(image));
        setRowTooltip(image, nullptr);
        return;
    }
    gtk_image_set_from_icon_name(GTK_IMAGE(image), mark->icon.c_str());
    gtk_image_set_pixel_size(GTK_IMAGE(image), mark->small ? 8 : 12);
    gtk_widget_add_css_class(image, mark->style.c_str());
    setRowTooltip(image, mark->label.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(image), GTK_ACCESSIBLE_PROPERTY_LABEL, mark->label.c_str(), -1);
}

}
