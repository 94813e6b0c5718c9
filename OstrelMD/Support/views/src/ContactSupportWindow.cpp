/*
 * Opens a window that owns one ContactSupportView and stores a pointer to it under a key, where
 * contactSupportViewOf finds it. A close request from the view is posted to the main loop and
 * destroys the window there. The window's destroy signal then deletes the view, so closing the
 * window by other means ends the view too.
 */
#include <Support/ContactSupportWindow.h>

#include <Support/ContactSupportView.h>

#include <PlatformKit/MainLoop.h>

#include <adwaita.h>

namespace ostrel {

namespace {

constexpr const char* viewKey = "ostrel-contact-support-view";
constexpr int defaultHeight = 680;

}

GtkWindow* openContactSupportWindow(GtkApplication* application, GtkWindow* parent, ContactSupportSetup setup)
{
    auto* window = GTK_WINDOW(adw_window_new());
    if (application)
        gtk_window_set_application(window, application);
    if (parent)
        gtk_window_set_transient_for(window, parent);
    gtk_window_set_title(window, contactSupportTitle);
    gtk_window_set_default_size(window, contactSupportWidth, defaultHeight);

    // Closing goes through the main loop: "Cancel" and "Done" must not destroy the view that is
    // still inside their handler.
    GWeakRef* weak = g_new0(GWeakRef, 1);
    // GLib tracks a weak reference by its address, so it stays in one heap block that the copies
    // of the close callback share; the last copy clears and frees it.
    g_weak_ref_init(weak, window);
    auto sharedWeak = std::shared_ptr<GWeakRef>(weak, [](GWeakRef* ref) {
        g_weak_ref_clear(ref);
        g_free(ref);
    });
    auto close = [sharedWeak] {
        MainLoop::post([sharedWeak] {
            // Null once the window is gone, so a late close does nothing; otherwise a strong
            // reference, which is released after the destroy.
            if (auto* target = static_cast<GtkWindow*>(g_weak_ref_get(sharedWeak.get()))) {
                gtk_window_destroy(target);
                g_object_unref(target);
            }
        });
    };
    auto* view = new ContactSupportView(std::move(setup), std::move(close));

    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(box), adw_header_bar_new());
    gtk_widget_set_size_request(view->widget(), contactSupportWidth, contactSupportMinimumHeight);
    gtk_box_append(GTK_BOX(box), view->widget());
    adw_window_set_content(ADW_WINDOW(window), box);

    // The view, and with it the model and any request in flight, ends with the window.
    g_object_set_data(G_OBJECT(window), viewKey, view);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
        // Cleared before the delete, so that a lookup from here on gives null and not a dangling
        // pointer.
        g_object_set_data(G_OBJECT(widget), viewKey, nullptr);
        delete static_cast<ContactSupportView*>(data);
    }),
        view);
    gtk_window_present(window);
    return window;
}

// Gives null for a window that has no view stored.
ContactSupportView* contactSupportViewOf(GtkWindow* window)
{
    return static_cast<ContactSupportView*>(g_object_get_data(G_OBJECT(window), viewKey));
}

}
