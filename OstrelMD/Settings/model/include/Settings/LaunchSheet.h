#pragma once

#include <optional>
#include <string_view>

namespace ostrel {

// Which launch panel a window shows.
enum class LaunchSheet { welcome, whatsNew };

// "welcome", "whatsNew".
std::string_view rawValue(LaunchSheet sheet);
std::optional<LaunchSheet> launchSheetFromRawValue(std::string_view text);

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
