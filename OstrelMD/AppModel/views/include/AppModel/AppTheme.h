#pragma once

#include <AppModel/StoredAppearance.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/Subscription.h>

#include <adwaita.h>

namespace ostrel {

// The libadwaita colour scheme of a theme choice: light and dark are forced, anything else
// follows the desktop.
AdwColorScheme adwColorScheme(AppThemeChoice choice);

// Keeps the whole application (every window, dialog and menu at once) light, dark or following
// the desktop, as "appearance.theme" says: once when made and again on every change. One per
// application; needs libadwaita initialised. Main thread only.
class AppTheme {
public:
    // `settings` must outlive this object.
    explicit AppTheme(Settings& settings);
    AppTheme(const AppTheme&) = delete;
    AppTheme& operator=(const AppTheme&) = delete;

private:
    void apply();

    Settings& m_settings;
    Subscription m_themeChanges;
};

}
