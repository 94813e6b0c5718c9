#pragma once

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <gtk/gtk.h>

namespace ostrel {

// A file panel makes a window of its own as it is made, which stays hidden where the desktop's
// portal shows the panel. The toolkit sets a window's accessible side up only as it maps it, and
// hands its newest window, shown or not, to a screen reader asking for one past those it counted
// (one closed meanwhile): without that side it crashes. A change of focusability sets it up.
inline void setUpHiddenWindowsAccessibleSides()
{
    GListModel* windows = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(windows); ++index) {
        auto* window = GTK_WIDGET(g_list_model_get_item(windows, index));
        g_object_unref(window);
        if (gtk_widget_get_visible(window))
            continue;
        gtk_widget_set_focusable(window, !gtk_widget_get_focusable(window));
        gtk_widget_set_focusable(window, !gtk_widget_get_focusable(window));
    }
}

// Lets go of a file panel as it closes, in the same turn: the panel's own window, hidden by then,
// stays among the toolkit's windows while anything holds the panel, and a screen reader that
// counted the windows just before it closed is handed that window, whose accessible side is gone
// (the toolkit crashes on it).
inline void releaseClosedPanel(GObjectPtr<GtkFileChooserNative>& panel, SignalConnection& response)
{
    response.disconnect();
    if (panel && gtk_native_dialog_get_visible(GTK_NATIVE_DIALOG(panel.get())))
        gtk_native_dialog_hide(GTK_NATIVE_DIALOG(panel.get()));
    panel.reset();
}

}
