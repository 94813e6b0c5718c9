#include <Shell/MenuBarRelease.h>

namespace ostrel {

namespace {

GQuark releaseKey()
{
    static const GQuark key = g_quark_from_static_string("ostrel-menu-bar-release");
    return key;
}

GtkPopover* titleMenu(GtkWidget* title)
{
    for (auto* child = gtk_widget_get_first_child(title); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER(child))
            return GTK_POPOVER(child);
    }
    return nullptr;
}

// The widget's first motion controller other than `except`: the toolkit's own.
GtkEventController* toolkitMotion(GtkWidget* widget, GtkEventController* except)
{
    auto controllers = GObjectPtr<GListModel>::adopt(gtk_widget_observe_controllers(widget));
    for (guint index = 0; index < g_list_model_get_n_items(controllers.get()); ++index) {
        auto controller = GObjectPtr<GObject>::adopt(G_OBJECT(g_list_model_get_item(controllers.get(), index)));
        if (GTK_IS_EVENT_CONTROLLER_MOTION(controller.get()) && controller.get() != G_OBJECT(except))
            return GTK_EVENT_CONTROLLER(controller.get());
    }
    return nullptr;
}

}

MenuBarRelease::MenuBarRelease(GtkWindow* window, GtkWidget* bar)
    : m_window(window)
    , m_bar(bar)
    , m_items(GObjectPtr<GListModel>::adopt(gtk_widget_observe_children(bar)))
{
    g_weak_ref_init(&m_lastFocus, nullptr);
    g_object_set_qdata(G_OBJECT(window), releaseKey(), this);
    auto* motion = gtk_event_controller_motion_new();
    m_ownMotion = motion;
    gtk_event_controller_set_propagation_limit(motion, GTK_LIMIT_NONE);
    m_motion = connectSignal(motion, "motion", [this](GtkEventControllerMotion*, double x, double y) {
        // The toolkit repeats the last position when a menu closes; only a new one is the pointer moving.
        if (x == m_pointerX && y == m_pointerY)
            return;
        m_pointerX = x;
        m_pointerY = y;
        m_pointerOnBar = true;
        m_justClosed = false;
    });
    // The pointer leaves the bar for another window's grab too (a popover elsewhere opening): when
    // that grab ends, the toolkit selects the title under the pointer again at the position it last
    // had, which is no move, so the title is let go.
    m_pointerLeft = connectSignal(motion, "leave", [this](GtkEventControllerMotion*) { m_pointerOnBar = false; });
    gtk_widget_add_controller(bar, motion);
    m_itemsChanged = connectSignal(m_items.get(), "items-changed", [this](GListModel*, guint, guint, guint) { followItems(); });
    m_focusChanged = connectSignal(window, "notify::focus-widget", [this] {
        auto* focus = gtk_window_get_focus(m_window);
        if (focus && focus != m_bar && !gtk_widget_is_ancestor(focus, m_bar))
            g_weak_ref_set(&m_lastFocus, focus);
        else if (focus)
            settleSoon();
    });
    followItems();
}

MenuBarRelease::~MenuBarRelease()
{
    if (g_object_get_qdata(G_OBJECT(m_window), releaseKey()) == this)
        g_object_set_qdata(G_OBJECT(m_window), releaseKey(), nullptr);
    if (m_settleSource)
        g_source_remove(m_settleSource);
    g_weak_ref_clear(&m_lastFocus);
}

void MenuBarRelease::followItems()
{
    m_itemSignals.clear();
    for (auto* title = gtk_widget_get_first_child(m_bar); title; title = gtk_widget_get_next_sibling(title)) {
        m_itemSignals.push_back(connectSignal(title, "state-flags-changed", [this](GtkWidget*, GtkStateFlags) { settleSoon(); }));
        if (auto* menu = titleMenu(title)) {
            m_itemSignals.push_back(connectSignal(menu, "closed", [this] {
                m_justClosed = true;
                settleSoon();
            }));
        }
    }
}

void MenuBarRelease::settleSoon()
{
    if (m_settleSource)
        return;
    // After the toolkit has done with the event (it selects and unselects titles as it goes), and
    // before the next one: a title the pointer crosses takes the keyboard, and a key that came
    // before the bar handed it back went to the title (Return opened its menu).
    m_settleSource = g_idle_add_full(G_PRIORITY_HIGH, +[](gpointer data) -> gboolean {
        auto* self = static_cast<MenuBarRelease*>(data);
        self->m_settleSource = 0;
        self->settle();
        return G_SOURCE_REMOVE;
    }, this, nullptr);
}

void MenuBarRelease::settle()
{
    if (menuOpen())
        return;
    if (auto* selected = selectedTitle()) {
        if (m_justClosed)
            letGo();
        else
            followPointer(selected);
    }
    restoreFocus();
}

void MenuBarRelease::followPointer(GtkWidget* selected)
{
    // With no menu open, the title to show selected is the one under the pointer. The toolkit
    // also selects a title when the pointer crosses where the title's closed menu last lay (a
    // crossing it reports late on a busy machine, after the pointer went on to another title).
    auto* under = m_pointerOnBar ? titleAt(m_pointerX, m_pointerY) : nullptr;
    if (under == selected)
        return;
    if (!under) {
        letGo();
        return;
    }
    graphene_point_t onBar;
    graphene_point_init(&onBar, static_cast<float>(m_pointerX), static_cast<float>(m_pointerY));
    graphene_point_t point;
    if (!gtk_widget_compute_point(m_bar, under, &onBar, &point))
        return;
    // The title's own pointer watch selects it, as when the pointer enters it.
    if (auto* watch = toolkitMotion(under, nullptr))
        g_signal_emit_by_name(watch, "enter", static_cast<double>(point.x), static_cast<double>(point.y));
}

GtkWidget* MenuBarRelease::titleAt(double x, double y) const
{
    graphene_point_t point;
    graphene_point_init(&point, static_cast<float>(x), static_cast<float>(y));
    for (auto* title = gtk_widget_get_first_child(m_bar); title; title = gtk_widget_get_next_sibling(title)) {
        graphene_rect_t bounds;
        if (gtk_widget_compute_bounds(title, m_bar, &bounds) && graphene_rect_contains_point(&bounds, &point))
            return title;
    }
    return nullptr;
}

bool MenuBarRelease::menuOpen() const
{
    for (auto* title = gtk_widget_get_first_child(m_bar); title; title = gtk_widget_get_next_sibling(title)) {
        // Visible from the moment the bar pops it up; mapped only once its surface is shown, which
        // can come after the title took the focus for it.
        auto* menu = titleMenu(title);
        if (menu && gtk_widget_get_visible(GTK_WIDGET(menu)))
            return true;
    }
    return false;
}

GtkWidget* MenuBarRelease::selectedTitle() const
{
    for (auto* title = gtk_widget_get_first_child(m_bar); title; title = gtk_widget_get_next_sibling(title)) {
        if (gtk_widget_get_state_flags(title) & GTK_STATE_FLAG_SELECTED)
            return title;
    }
    return nullptr;
}

void MenuBarRelease::letGo()
{
    // The bar drops its title when told that the pointer has left it with no menu open; saying
    // so through its own controller keeps the bar's idea of its title in step with the screen.
    if (auto* watch = toolkitMotion(m_bar, m_ownMotion))
        g_signal_emit_by_name(watch, "leave");
    m_justClosed = false;
}

void MenuBarRelease::restoreFocus()
{
    auto* focus = gtk_window_get_focus(m_window);
    if (!focus || (focus != m_bar && !gtk_widget_is_ancestor(focus, m_bar)))
        return;
    auto* last = static_cast<GtkWidget*>(g_weak_ref_get(&m_lastFocus));
    if (last && gtk_widget_get_root(last) == GTK_ROOT(m_window) && gtk_widget_get_mapped(last))
        gtk_widget_grab_focus(last);
    else
        gtk_window_set_focus(m_window, nullptr);
    if (last)
        g_object_unref(last);
}

GtkWidget* MenuBarRelease::focusOutsideBar(GtkWindow* window)
{
    auto* focus = window ? gtk_window_get_focus(window) : nullptr;
    auto* release = window ? static_cast<MenuBarRelease*>(g_object_get_qdata(G_OBJECT(window), releaseKey())) : nullptr;
    if (!focus || !release || (focus != release->m_bar && !gtk_widget_is_ancestor(focus, release->m_bar)))
        return focus;
    auto* last = static_cast<GtkWidget*>(g_weak_ref_get(&release->m_lastFocus));
    if (!last)
        return nullptr;
    // The window keeps the widget; the reference taken here is not kept.
    g_object_unref(last);
    return gtk_widget_get_root(last) == GTK_ROOT(window) && gtk_widget_get_mapped(last) ? last : nullptr;
}

}
