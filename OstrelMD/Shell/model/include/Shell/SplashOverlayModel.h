#pragma once

#include <PlatformKit/Clock.h>
#include <PlatformKit/Observable.h>

#include <chrono>

namespace ostrel {

// The start-up splash over the first reader window of a run: shown from the window's creation
// until 2.7 seconds after it appeared, or until the user closes it (button or Escape). Main
// thread only.
class SplashOverlayModel {
public:
    static constexpr Duration automaticDismissal = std::chrono::milliseconds(2700);
    // The fade-out, unless animations are off.
    static constexpr Duration fadeDuration = std::chrono::milliseconds(300);

    SplashOverlayModel(Clock& clock, bool visible);
    ~SplashOverlayModel() = default;
    SplashOverlayModel(const SplashOverlayModel&) = delete;
    SplashOverlayModel& operator=(const SplashOverlayModel&) = delete;

    // Whether the splash covers the window; observers are told when it changes.
    Observable<bool>& visible() { return m_visible; }
    bool isVisible() const { return m_visible.get(); }

    // The splash is on screen: its dismissal is due in 2.7 seconds. Does nothing when it is not
    // visible or already counting.
    void shown();
    // From the close button, Escape or the timer; does nothing once dismissed.
    void dismiss();

    // How long the splash takes to disappear.
    static Duration fade(bool animationsEnabled) { return animationsEnabled ? fadeDuration : Duration::zero(); }

private:
    Clock& m_clock;
    Observable<bool> m_visible;
    // Destroyed first: a window that goes away takes its pending dismissal with it.
    Timer m_timer;
};

}
