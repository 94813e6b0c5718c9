/*
 * Keeps a splash visible until dismiss() or the timer ends it; calling shown() again neither
 * restarts a pending timer nor revives a dismissed splash.
 */
#include <Shell/SplashOverlayModel.h>

namespace ostrel {

SplashOverlayModel::SplashOverlayModel(Clock& clock, bool visible)
    : m_clock(clock)
    , m_visible(visible)
{
}

void SplashOverlayModel::shown()
{
    if (!m_visible.get() || m_timer.isPending())
        return;
    m_timer = m_clock.schedule(automaticDismissal, [this] { dismiss(); });
}

void SplashOverlayModel::dismiss()
{
    if (!m_visible.get())
        return;
    m_timer.cancel();
    m_visible.set(false);
}

}
