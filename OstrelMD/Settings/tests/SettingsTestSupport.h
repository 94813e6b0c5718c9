#pragma once

#include <PlatformKit/Settings.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>

namespace ostrel::testing {

// Settings in a temporary folder, on a virtual clock.
struct TestSettings {
    TemporaryFolder folder;
    VirtualClock clock;
    Settings settings { clock, folder / "settings.ini" };
};

}
