/*
 * Owns the top-level window around one writing desk and sees that its desk is closed once,
 * whichever way the window goes. The Close button and Escape come in through requestClose, the
 * window manager through "close-request", and owners through close or the destructor. All of them
 * meet in closed, where m_closed stops a second pass.
 */
#include <DocumentView/WritingDeskWindow.h>

#include <DocumentView/DeskSettings.h>

#include <EditorKit/SourceTextController.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Settings.h>

#include <adwaita.h>

namespace ostrel {

WritingDeskWindow::WritingDeskWindow(GtkApplication* application, WritingDeskView::Environment environment,
    std::optional<Uuid> pointer)
    : m_environment(environment)
    , m_pointer(pointer)
    , m_window(refGObject(GTK_WINDOW(adw_application_window_new(application))))
{
    gtk_widget_set_name(GTK_WIDGET(m_window.get()), "writingDesk.window");
    gtk_window_set_default_size(m_window.get(), 900, 700);
    if (m_pointer) {
        // The weak pointer expires with the window, so a close posted by the view's Escape handler
        // does nothing if it runs later.
        m_view = std::make_unique<WritingDeskView>(environment, *m_pointer, [this, alive = std::weak_ptr<bool>(m_alive)] {
            if (alive.lock())
                requestClose();
        });
        adw_application_window_set_content(ADW_APPLICATION_WINDOW(m_window.get()), m_view->widget());
        gtk_window_set_title(m_window.get(), m_view->title().c_str());
    }
    m_signals.push_back(connectSignal(m_window.get(), "close-request", [this](GtkWindow*) -> gboolean {
        // TRUE stops GTK's default handling and keeps the window open. FALSE lets GTK destroy it,
        // which is why this path calls closed and not close.
        if (mayClose && !mayClose())
            return TRUE;
        closed();
        return FALSE;
    }));
}

WritingDeskWindow::~WritingDeskWindow()
{
    m_signals.clear();
    if (!m_closed) {
        closed();
        gtk_window_destroy(m_window.get());
    }
}

void WritingDeskWindow::present()
{
    gtk_window_present(m_window.get());
    if (!m_pointer)
        return;
    // A desk window whose document is no longer at the desk goes away once shown.
    if (!m_environment.desks->session(*m_pointer)) {
        // Uses close, not requestClose, so mayClose cannot keep a window without a session open.
        MainLoop::post([this, alive = std::weak_ptr<bool>(m_alive)] {
            if (alive.lock())
                close();
        });
        return;
    }
    if (m_view && m_view->controller()) {
        gtk_widget_grab_focus(m_view->controller()->widget());
        if (DeskSettings::fullScreen(*m_environment.settings) && !gtk_window_is_fullscreen(m_window.get()))
            gtk_window_fullscreen(m_window.get());
    }
}

void WritingDeskWindow::close()
{
    if (m_closed)
        return;
    closed();
    // gtk_window_destroy does not emit "close-request", so mayClose is not asked a second time.
    gtk_window_destroy(m_window.get());
}

void WritingDeskWindow::requestClose()
{
    if (mayClose && !mayClose())
        return;
    close();
}

void WritingDeskWindow::closed()
{
    if (m_closed)
        return;
    // Set before anything else runs, so a call back into close from onClosed returns at once.
    m_closed = true;
    // The view lets go of the desk editor before the session takes its text back.
    m_view.reset();
    if (m_pointer)
        startDetached(m_environment.desks->closeDesk(*m_pointer));
    if (onClosed)
        onClosed();
}

}
