#pragma once

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <gtk/gtk.h>

namespace ostrel {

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
