#include <Shell/ClosedPopovers.h>

#include <Shell/MenuBarRelease.h>

#include <gtk/gtk.h>

namespace ostrel {

namespace {

bool holdsFocus(GtkWidget* popover)
{
    auto* root = gtk_widget_get_root(popover);
    auto* focus = root ? gtk_root_get_focus(root) : nullptr;
    return focus && (focus == popover || gtk_widget_is_ancestor(focus, popover));
}

gboolean releaseIfStillClosed(gpointer data)
{
    auto* popover = GTK_WIDGET(data);
    auto* parent = gtk_widget_get_parent(popover);
    // Opened again meanwhile, or going away: nothing to give up.
    if (parent && !gtk_widget_get_visible(popover) && gtk_widget_get_realized(popover)
        && !gtk_widget_in_destruction(popover)) {
        // A surface given up with the focus in it would leave the window none. The keyboard goes
        // back to the control that opened the menu, as it does when the menu itself hands it
        // back; a menu-bar title's menu hands it straight to where it was before the bar took it:
        // given to the title until the bar handed it on, a key typed meanwhile (Return, space)
        // opened the menu again, and a letter was lost.
        if (holdsFocus(popover)) {
            auto* root = gtk_widget_get_root(popover);
            auto* before = MenuBarRelease::focusOutsideBar(GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr);
            if (before && before != popover && !gtk_widget_is_ancestor(before, popover))
                gtk_widget_grab_focus(before);
            else
                gtk_widget_grab_focus(parent);
        }
        gtk_widget_unrealize(popover);
    }
    g_object_unref(popover);
    return G_SOURCE_REMOVE;
}

gboolean popoverClosed(GSignalInvocationHint*, guint, const GValue* values, gpointer)
{
    // Once the toolkit has hidden the popover and taken the pointer back to the window, and before
    // the window's next frame, at which the toolkit would move the pointer onto the closed
    // surface again.
    g_idle_add_full(G_PRIORITY_HIGH, &releaseIfStillClosed, g_object_ref(g_value_get_object(&values[0])), nullptr);
    return TRUE;
}

}

void releaseClosedPopoversOnce()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The signal exists once the popover class does; it is kept for the life of the process.
    g_type_class_ref(GTK_TYPE_POPOVER);
    g_signal_add_emission_hook(g_signal_lookup("closed", GTK_TYPE_POPOVER), 0, &popoverClosed, nullptr, nullptr);
}

}
