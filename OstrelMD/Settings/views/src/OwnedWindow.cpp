/*
 * Ties a GtkWindow to a C++ owner: closing it elsewhere clears the pointer and reports through the
 * callback, while the destructor destroys it without reporting.
 */
#include <Settings/SettingsContext.h>

namespace ostrel {

OwnedWindow::OwnedWindow(GtkWindow* window, std::function<void()> destroyed)
    : m_window(window)
    , m_destroyed(std::move(destroyed))
{
    m_handler = g_signal_connect_swapped(window, "destroy", G_CALLBACK(+[](OwnedWindow* self) {
        self->m_window = nullptr;
        self->m_handler = 0;
        if (self->m_destroyed)
            self->m_destroyed();
    }), this);
}

OwnedWindow::~OwnedWindow()
{
    if (!m_window)
        return;
    // Disconnected first, so destroying the window here does not run the callback.
    g_signal_handler_disconnect(m_window, m_handler);
    gtk_window_destroy(std::exchange(m_window, nullptr));
}

void OwnedWindow::present() const
{
    if (m_window)
        gtk_window_present(m_window);
}

}
