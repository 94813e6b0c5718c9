#include <Shell/MenuBarFollower.h>

namespace ostrel {

MenuBarFollower::MenuBarFollower(GtkApplication* application, MenuBarModel& menuBar, ValuesOf valuesOf)
    : m_application(application)
    , m_menuBar(menuBar)
    , m_valuesOf(std::move(valuesOf))
{
    m_activeWindow = connectSignal(application, "notify::active-window", [this] { update(); });
    update();
}

void MenuBarFollower::update()
{
    GtkWindow* active = gtk_application_get_active_window(m_application);
    const FocusedValues* values = active && m_valuesOf ? m_valuesOf(active) : nullptr;
    m_values = values ? values->observe([this, values] { m_menuBar.follow(values); }) : Subscription();
    m_menuBar.follow(values);
}

}
