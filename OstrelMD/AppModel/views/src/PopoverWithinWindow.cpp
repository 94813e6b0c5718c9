#include <AppModel/PopoverWithinWindow.h>

#include <PlatformKit/SignalLifetime.h>

namespace ostrel {

namespace {

// The least room a popover keeps from the window's sides.
constexpr int windowInset = 6;
// Marks a popover already followed, so that it is moved once at each opening.
constexpr const char* followedKey = "ostrel-within-window";

void moveWithinWindow(GtkPopover* popover, GtkWidget* button)
{
    auto* root = GTK_WIDGET(gtk_widget_get_root(button));
    if (!root)
        return;
    double centre = 0;
    double top = 0;
    if (!gtk_widget_translate_coordinates(button, root, gtk_widget_get_width(button) / 2.0, 0, &centre, &top))
        return;
    int width = 0;
    gtk_widget_measure(GTK_WIDGET(popover), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
    const int windowWidth = gtk_widget_get_width(root);
    const double left = centre - width / 2.0;
    const double right = centre + width / 2.0;
    double shift = 0;
    if (right > windowWidth - windowInset)
        shift = (windowWidth - windowInset) - right;
    if (left + shift < windowInset)
        shift = windowInset - left;
    int x = 0;
    int y = 0;
    gtk_popover_get_offset(popover, &x, &y);
    gtk_popover_set_offset(popover, static_cast<int>(shift), y);
}

void followPopover(GtkMenuButton* button)
{
    GtkPopover* popover = gtk_menu_button_get_popover(button);
    if (!popover || g_object_get_data(G_OBJECT(popover), followedKey))
        return;
    g_object_set_data(G_OBJECT(popover), followedKey, GINT_TO_POINTER(1));
    // The popover is the button's child: it never outlives it.
    connectForLifetime(popover, "show", [popover, button] { moveWithinWindow(popover, GTK_WIDGET(button)); });
}

}

void keepPopoverWithinWindow(GtkMenuButton* button)
{
    followPopover(button);
    connectForLifetime(button, "notify::popover", [button] { followPopover(button); });
}

}
