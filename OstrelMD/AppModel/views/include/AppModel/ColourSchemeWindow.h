#pragma once

#include <AppModel/ColourScheme.h>
#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <optional>

namespace ostrel {

// Paints every window of the application with the chosen colour scheme ("appearance.colourScheme")
// in the variant of the current light or dark look: the scheme's accent tints the controls, and
// panes that carry sidebarStyleClass, contentStyleClass or detailStyleClass get its backgrounds.
// The system scheme leaves the desktop's colours. Follows a change of the setting or of the look
// at once. One per application; needs libadwaita initialised. Main thread only.
class ColourSchemeWindow {
public:
    // `settings` must outlive this object.
    explicit ColourSchemeWindow(Settings& settings);
    ~ColourSchemeWindow();
    ColourSchemeWindow(const ColourSchemeWindow&) = delete;
    ColourSchemeWindow& operator=(const ColourSchemeWindow&) = delete;

    // The palette in force (none for the system scheme), for views that draw with it.
    const std::optional<Palette>& palette() const { return m_palette; }

private:
    void apply();

    Settings& m_settings;
    GObjectPtr<GtkCssProvider> m_provider;
    std::optional<Palette> m_palette;
    Subscription m_schemeChanges;
    SignalConnection m_lookChanges;
};

}
