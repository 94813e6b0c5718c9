#pragma once

#include <Shell/MenuBar.h>

#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <functional>

namespace ostrel {

// Keeps the menu bar's titles and submenus in step with the application's active window: the
// values that window publishes, as they change. Main thread; the menu bar and the application
// must outlive it.
class MenuBarFollower {
public:
    // The values a window publishes; null for a window that publishes none.
    using ValuesOf = std::function<const FocusedValues*(GtkWindow*)>;

    // `followed`, when given, hears each time the followed values change or another window's
    // are followed (null: none).
    MenuBarFollower(GtkApplication* application, MenuBarModel& menuBar, ValuesOf valuesOf,
        std::function<void(const FocusedValues*)> followed = nullptr);
    MenuBarFollower(const MenuBarFollower&) = delete;
    MenuBarFollower& operator=(const MenuBarFollower&) = delete;

    // Looks at the active window again (after a window began or stopped publishing).
    void update();

private:
    void follow(const FocusedValues* values);

    GtkApplication* m_application;
    MenuBarModel& m_menuBar;
    ValuesOf m_valuesOf;
    std::function<void(const FocusedValues*)> m_followed;
    Subscription m_values;
    SignalConnection m_activeWindow;
};

}
