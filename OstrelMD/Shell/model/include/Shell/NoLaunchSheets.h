#pragma once

#include <Shell/LaunchSheet.h>

namespace ostrel {

// FIXME: stands in for the launch sheets until the Settings subsystem decides and records them;
// until then no launch panel is shown.
class NoLaunchSheets final : public LaunchSheetDecider {
public:
    std::optional<LaunchSheet> sheetToShow(bool) override { return std::nullopt; }
    void markShown(LaunchSheet) override { }
};

}
