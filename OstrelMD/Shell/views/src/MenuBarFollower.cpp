/*
 * Keeps the menu bar and a second listener in step with the active window's focused values, both
 * when another window becomes active and when those values change.
 */
#include <Shell/MenuBarFollower.h>

namespace ostrel {

MenuBarFollower::MenuBarFollower(GtkApplication* application, MenuBarModel& menuBar, ValuesOf valuesOf,
    std::function<void(const FocusedValues*)> followed)
    : m_application(application)
    , m_menuBar(menuBar)
    , m_valuesOf(std::move(valuesOf))
    , m_followed(std::move(followed))
{
    m_activeWindow = connectSignal(application, "notify::active-window", [this] { update(); });
    update();
}

void MenuBarFollower::update()
{
    GtkWindow* active = gtk_application_get_active_window(m_application);
    const FocusedValues* values = active && m_valuesOf ? m_valuesOf(active) : nullptr;
    // Replaces the previous window's subscription, with an empty one if there are no values;
    // follow() then runs at once, even with null.
    m_values = values ? values->observe([this, values] { follow(values); }) : Subscription();
    follow(values);
}

void MenuBarFollower::follow(const FocusedValues* values)
{
    m_menuBar.follow(values);
    if (m_followed)
        m_followed(values);
}

}
