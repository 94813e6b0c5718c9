#pragma once

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace ostrel {

// A sheet: a modal window attached to its parent window (it stays above it, blocks it and goes
// with it). Destroying the object closes the sheet. Main thread only.
class AttachedSheet {
public:
    // Shows `content` (a fresh widget, taken over) over `parent`. When the user closes the sheet
    // (its close button, Escape) or its buttons call the dismiss function, `onDismissed` runs
    // once, in a later main-loop turn, and the sheet closes; never after close() or destruction.
    AttachedSheet(GtkWindow* parent, GtkWidget* content, std::function<void()> onDismissed);
    ~AttachedSheet();
    AttachedSheet(const AttachedSheet&) = delete;
    AttachedSheet& operator=(const AttachedSheet&) = delete;

    GtkWindow* window() const { return m_window.get(); }
    // Puts `content` (a fresh widget, taken over) in place of what the sheet showed; the sheet's
    // title, which names it to a screen reader, becomes the content's first heading.
    void setContent(GtkWidget* content);
    // What the sheet's own buttons (Cancel, Done) call to end it as the user would.
    std::function<void()> dismissFunction();
    // Closes the sheet without calling `onDismissed`.
    void close();

private:
    void dismiss();

    GObjectPtr<GtkWindow> m_window;
    std::function<void()> m_onDismissed;
    // Calls posted to the main loop check this before touching the sheet.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_dismissed = false;
    SignalConnection m_closeRequest;
};

}
