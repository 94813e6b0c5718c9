#pragma once

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/SignalConnection.h>

#include <gio/gio.h>

namespace ostrel {

// The desktop's text size as a factor of its normal size: GNOME's "text-scaling-factor" of
// org.gnome.desktop.interface, which its accessibility settings' Large Text sets to 1.25.
// Stays 1.0 where that schema is not installed. Follows the desktop's changes. Main thread only.
class DesktopTextSize {
public:
    // At least this factor counts as an accessibility text size. The other platform's
    // accessibility sizes start at 28-point body text against its usual 17 points (1.65 times),
    // its largest ordinary size is 23 points (1.35 times): the line lies between the two.
    static constexpr double accessibilityFactor = 1.5;

    // The desktop's own setting, through the default schemas and settings backend.
    DesktopTextSize();
    // The setting found in `schemas` (none: the default schemas) and kept in `backend` (none: the
    // default backend), as tests give them.
    DesktopTextSize(GSettingsSchemaSource* schemas, GSettingsBackend* backend);
    DesktopTextSize(const DesktopTextSize&) = delete;
    DesktopTextSize& operator=(const DesktopTextSize&) = delete;

    // Notifies on change only.
    const Observable<double>& factor() const { return m_factor; }
    Subscription observe(std::function<void(const double&)> listener) { return m_factor.observe(std::move(listener)); }

    bool isAccessibilitySize() const { return isAccessibilitySize(m_factor.get()); }
    static bool isAccessibilitySize(double factor) { return factor >= accessibilityFactor; }

private:
    void read();

    GObjectPtr<GSettings> m_settings;
    Observable<double> m_factor { 1.0 };
    SignalConnection m_changed;
};

}
