#pragma once

#include <utility>

namespace ostrel {

// The two once-per-run flags of the reader windows: the first window created shows the splash,
// and the first window whose launch task runs decides the launch panel. Set once, never
// cleared. The application holds one for the run; tests make their own.
class LaunchFlags {
public:
    // True for the first caller only.
    bool claimSplash() { return !std::exchange(m_splashClaimed, true); }
    bool claimLaunch() { return !std::exchange(m_launchClaimed, true); }

private:
    bool m_splashClaimed = false;
    bool m_launchClaimed = false;
};

}
