#pragma once

#include <Settings/SettingsSection.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/Settings.h>

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

namespace ostrel {

class AppUpdater;
class ResourceBundle;
class WorkerPool;

// What the windows of the Settings subsystem are given by the application. Lives as long as
// they do.
struct SettingsContext {
    GtkApplication* application = nullptr;
    Settings& settings;
    AppUpdater& updater;
    Clock& clock;
    const ResourceBundle& bundle;
    // Opens (or brings forward) the window with this scene identifier ("help", "whatsNew", ...).
    std::function<void(std::string_view identifier)> openWindow;
    // The settings window's sections that other subsystems build; none leaves them out.
    SettingsSectionMaker hostedSections = {};
};

// A toolkit window owned by an object: destroyed with the object unless the user closed it
// first. `destroyed` runs when the toolkit window goes.
class OwnedWindow {
public:
    OwnedWindow(GtkWindow* window, std::function<void()> destroyed);
    ~OwnedWindow();
    OwnedWindow(const OwnedWindow&) = delete;
    OwnedWindow& operator=(const OwnedWindow&) = delete;

    // Null once the toolkit window was destroyed.
    GtkWindow* get() const { return m_window; }
    void present() const;

private:
    GtkWindow* m_window;
    std::function<void()> m_destroyed;
    unsigned long m_handler = 0;
};

}
