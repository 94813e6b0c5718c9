#pragma once

#include <Shell/SplashOverlayModel.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

namespace ostrel {

// The splash as laid over a reader window: the icon and name on the splash colour and a close
// button; Escape closes it too. It fades out unless animations are off. Main thread only; the
// model must outlive the view.
class SplashOverlayView {
public:
    explicit SplashOverlayView(SplashOverlayModel& model);
    ~SplashOverlayView();
    SplashOverlayView(const SplashOverlayView&) = delete;
    SplashOverlayView& operator=(const SplashOverlayView&) = delete;

    // The overlay child to lay over the window's content.
    GtkWidget* widget() const { return m_root.get(); }
    GtkWidget* closeButton() const { return m_close.get(); }

private:
    void update(bool visible);

    SplashOverlayModel& m_model;
    GObjectPtr<GtkWidget> m_root;
    GObjectPtr<GtkWidget> m_close;
    SignalConnection m_clicked;
    SignalConnection m_hidden;
    Subscription m_visibility;
};

}
