#pragma once

#include <DocumentView/WritingDeskView.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <gtk/gtk.h>

#include <memory>
#include <optional>

namespace ostrel {

// A window of the Zivodav Eror for one document (the host keeps at most one per pointer). Closing it
// in any way takes the document off the desk; shown for a document that is not at the desk (a
// window restored after a relaunch), it closes itself. It goes full screen when "desk.fullScreen"
// is on (the default).
class WritingDeskWindow {
public:
    // `environment` as for WritingDeskView. With no pointer the window shows nothing and stays.
    WritingDeskWindow(GtkApplication* application, WritingDeskView::Environment environment, std::optional<Uuid> pointer);
    ~WritingDeskWindow();
    WritingDeskWindow(const WritingDeskWindow&) = delete;
    WritingDeskWindow& operator=(const WritingDeskWindow&) = delete;

    GtkWindow* window() const { return m_window.get(); }
    WritingDeskView* view() const { return m_view.get(); }
    const std::optional<Uuid>& pointer() const { return m_pointer; }
    void present();
    // Closes the window, as its close button does.
    void close();
    // The user closes it (its Close button, Escape, the window's own close): closes unless
    // `mayClose` holds it back.
    void requestClose();
    bool isClosed() const { return m_closed; }

    // Called once the window has closed (after the desk was asked to close).
    std::function<void()> onClosed;
    // Asked before the user's close; false keeps the window open (its owner asks about edits).
    std::function<bool()> mayClose;

private:
    void closed();

    WritingDeskView::Environment m_environment;
    std::optional<Uuid> m_pointer;
    GObjectPtr<GtkWindow> m_window;
    std::unique_ptr<WritingDeskView> m_view;
    bool m_closed = false;
    std::vector<SignalConnection> m_signals;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
