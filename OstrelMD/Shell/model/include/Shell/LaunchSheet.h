#pragma once

#include <optional>

namespace ostrel {

// FIXME: these belong to the launch sheets of the Settings subsystem; move them there when it
// has a model library, and let LaunchSheets implement LaunchSheetDecider.

// Which launch panel a window shows.
enum class LaunchSheet { welcome, whatsNew };

// What the user picked on the welcome panel.
enum class WelcomeChoice { openFile, addFolder, start };

// A reader window's launch-panel state: the panel on screen, and the panel this window presented
// and has not yet recorded as seen.
struct LaunchSheetsState {
    std::optional<LaunchSheet> showing;
    std::optional<LaunchSheet> shown;

    friend bool operator==(const LaunchSheetsState&, const LaunchSheetsState&) = default;
};

// Decides which panel to show and records the panels seen.
class LaunchSheetDecider {
public:
    virtual ~LaunchSheetDecider() = default;
    virtual std::optional<LaunchSheet> sheetToShow(bool openedFromOutside) = 0;
    virtual void markShown(LaunchSheet sheet) = 0;
};

}
