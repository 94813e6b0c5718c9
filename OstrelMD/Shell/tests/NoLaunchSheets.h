#pragma once

#include <Settings/LaunchSheet.h>

namespace ostrel {

// Never shows a launch panel and records nothing: for tests of windows that do without them.
class NoLaunchSheets final : public LaunchSheetDecider {
public:
    std::optional<LaunchSheet> sheetToShow(bool) override { return std::nullopt; }
    void markShown(LaunchSheet) override { }
};

}
