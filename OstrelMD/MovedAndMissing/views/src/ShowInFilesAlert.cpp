/*
 * Asks for a file to be shown and puts up an alert with the reason if that fails. show() remembers
 * the asking widget weakly, and present() marks the parent window while its alert is open, so one
 * window has at most one such alert.
 */
#include <MovedAndMissing/ShowInFilesAlert.h>

#include <MovedAndMissing/ShowInFiles.h>

#include <adwaita.h>

#include <memory>

namespace ostrel {

namespace {

// The stored pointer serves only as a mark that an alert is open; it is tested for null and not
// followed.
constexpr const char* shownKey = "ostrel-show-in-files-alert";

// Falls back to the application's active window when the widget is null or sits in no window; the
// result may still be null.
GtkWindow* windowOf(GtkWidget* widget)
{
    if (widget) {
        if (auto* root = gtk_widget_get_root(widget); root && GTK_IS_WINDOW(root))
            return GTK_WINDOW(root);
    }
    auto* application = g_application_get_default();
    return application && GTK_IS_APPLICATION(application) ? gtk_application_get_active_window(GTK_APPLICATION(application)) : nullptr;
}

}

void ShowInFilesAlert::present(GtkWindow* parent, const std::string& path, const std::string& reason)
{
    // A further failure for the same window is dropped while its alert is open. Without a parent
    // there is no mark, so each alert is shown.
    if (parent && g_object_get_data(G_OBJECT(parent), shownKey))
        return;
    auto message = ShowInFiles::failureMessage(path, reason);
    auto* alert = adw_message_dialog_new(parent, ShowInFiles::failureTitle, message.c_str());
    adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(alert), "ok", "OK");
    if (parent) {
        g_object_set_data(G_OBJECT(parent), shownKey, alert);
        // The parent may close first: a weak reference tells the alert so.
        auto* weak = new GWeakRef;
        g_weak_ref_init(weak, parent);
        g_signal_connect_data(alert, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            // Yields a strong reference, or null once the window has gone; the automatic pointer
            // releases it at the end of the handler.
            g_autoptr(GObject) window = static_cast<GObject*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
            if (window)
                g_object_set_data(window, shownKey, nullptr);
        }), weak, [](gpointer data, GClosure*) {
            g_weak_ref_clear(static_cast<GWeakRef*>(data));
            delete static_cast<GWeakRef*>(data);
        }, GConnectFlags(0));
    }
    gtk_window_present(GTK_WINDOW(alert));
}

void ShowInFilesAlert::show(GtkWidget* from, const std::string& path)
{
    // The answer may come seconds later, after the row that asked has gone.
    std::shared_ptr<GWeakRef> asker(new GWeakRef, [](GWeakRef* ref) {
        g_weak_ref_clear(ref);
        delete ref;
    });
    g_weak_ref_init(asker.get(), from);
    ShowInFiles::show(path, [asker, path](const std::string& reason) {
        // Holds the widget alive while its window is looked up. If it has gone, the alert goes to
        // the active window.
        g_autoptr(GObject) widget = static_cast<GObject*>(g_weak_ref_get(asker.get()));
        present(windowOf(widget ? GTK_WIDGET(widget) : nullptr), path, reason);
    });
}

}
