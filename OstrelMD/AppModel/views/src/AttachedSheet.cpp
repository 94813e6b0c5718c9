#include <AppModel/AttachedSheet.h>

#include <PlatformKit/MainLoop.h>

#include <utility>

namespace ostrel {

AttachedSheet::AttachedSheet(GtkWindow* parent, GtkWidget* content, std::function<void()> onDismissed)
    : m_window(refGObject(GTK_WINDOW(gtk_window_new())))
    , m_onDismissed(std::move(onDismissed))
{
    gtk_window_set_transient_for(m_window.get(), parent);
    gtk_window_set_modal(m_window.get(), TRUE);
    gtk_window_set_destroy_with_parent(m_window.get(), TRUE);
    gtk_window_set_child(m_window.get(), content);
    // Escape closes the sheet like its close button.
    auto* shortcuts = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
            gtk_named_action_new("window.close")));
    gtk_widget_add_controller(GTK_WIDGET(m_window.get()), shortcuts);
    m_closeRequest = connectSignal(m_window.get(), "close-request", [this](GtkWindow*) -> gboolean {
        dismiss();
        return TRUE;
    });
    gtk_window_present(m_window.get());
}

AttachedSheet::~AttachedSheet()
{
    *m_alive = false;
    close();
}

std::function<void()> AttachedSheet::dismissFunction()
{
    return [alive = std::weak_ptr<bool>(m_alive), this] {
        if (alive.lock())
            dismiss();
    };
}

void AttachedSheet::close()
{
    m_closeRequest.disconnect();
    m_onDismissed = nullptr;
    if (m_window)
        gtk_window_destroy(m_window.get());
}

void AttachedSheet::dismiss()
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    // The owner usually destroys this sheet in answer: not from inside its own signal.
    MainLoop::post([alive = std::weak_ptr<bool>(m_alive), this] {
        if (!alive.lock())
            return;
        if (auto onDismissed = std::exchange(m_onDismissed, nullptr))
            onDismissed();
        if (alive.lock())
            close();
    });
}

}
