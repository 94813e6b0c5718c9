#include <DocumentView/FindBarView.h>

#include <EditorKit/IconButton.h>

#include <PlatformKit/MainLoop.h>

namespace ostrel {

namespace {

bool isModifierKey(guint keyval)
{
    return (keyval >= GDK_KEY_Shift_L && keyval <= GDK_KEY_Hyper_R)
        || (keyval >= GDK_KEY_ISO_Lock && keyval <= GDK_KEY_ISO_Level5_Lock)
        || keyval == GDK_KEY_Mode_switch || keyval == GDK_KEY_Num_Lock;
}

}

FindBarView::FindBarView(ReaderSession& session, Clock& clock)
    : m_model(session, clock)
    , m_root(refGObject(GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8))))
{
    auto* root = widget();
    gtk_widget_set_name(root, "findBar");
    gtk_widget_add_css_class(root, "toolbar");
    gtk_widget_set_margin_start(root, 12);
    gtk_widget_set_margin_end(root, 12);
    gtk_widget_set_margin_top(root, 8);
    gtk_widget_set_margin_bottom(root, 8);

    m_queryGroup = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
    gtk_widget_set_valign(GTK_WIDGET(m_queryGroup), GTK_ALIGN_CENTER);
    auto* icon = gtk_image_new_from_icon_name("system-search-symbolic");
    gtk_widget_add_css_class(icon, "dim-label");
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_box_append(m_queryGroup, icon);
    m_field = GTK_ENTRY(gtk_entry_new());
    gtk_entry_set_placeholder_text(m_field, "Find in document");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_field), GTK_ACCESSIBLE_PROPERTY_LABEL, "Find in document", -1);
    // About 320 points of text at most in the wide layout.
    gtk_editable_set_max_width_chars(GTK_EDITABLE(m_field), 36);
    gtk_box_append(m_queryGroup, GTK_WIDGET(m_field));
    gtk_box_append(m_root.get(), GTK_WIDGET(m_queryGroup));

    m_navigationGroup = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
    gtk_widget_set_valign(GTK_WIDGET(m_navigationGroup), GTK_ALIGN_CENTER);
    gtk_widget_set_hexpand(GTK_WIDGET(m_navigationGroup), TRUE);
    m_status = GTK_LABEL(gtk_label_new(nullptr));
    gtk_widget_add_css_class(GTK_WIDGET(m_status), "dim-label");
    gtk_widget_add_css_class(GTK_WIDGET(m_status), "numeric");
    gtk_label_set_single_line_mode(m_status, TRUE);
    gtk_label_set_ellipsize(m_status, PANGO_ELLIPSIZE_END);
    gtk_box_append(m_navigationGroup, GTK_WIDGET(m_status));
    auto* spacer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_hexpand(spacer, TRUE);
    gtk_widget_set_size_request(spacer, 4, -1);
    gtk_box_append(m_navigationGroup, spacer);
    m_previous = flatIconButton("go-up-symbolic", "Previous Match", "Previous match");
    m_next = flatIconButton("go-down-symbolic", "Next Match", "Next match");
    m_done = GTK_BUTTON(gtk_button_new_with_label("Done"));
    for (auto* button : { m_previous, m_next, m_done })
        gtk_box_append(m_navigationGroup, GTK_WIDGET(button));
    gtk_box_append(m_root.get(), GTK_WIDGET(m_navigationGroup));

    auto* escape = gtk_shortcut_controller_new();
    gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(escape), GTK_SHORTCUT_SCOPE_LOCAL);
    gtk_event_controller_set_propagation_phase(escape, GTK_PHASE_CAPTURE);
    auto* action = gtk_callback_action_new(
        [](GtkWidget*, GVariant*, gpointer data) -> gboolean {
            static_cast<FindBarModel*>(data)->close();
            return TRUE;
        },
        &m_model, nullptr);
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(escape),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)), action));
    gtk_widget_add_controller(root, escape);

    m_signals.push_back(connectSignal(m_field, "changed", [this] {
        if (!m_writingField)
            m_model.setQuery(gtk_editable_get_text(GTK_EDITABLE(m_field)));
    }));
    // The selected query is the primary selection until the page's search selects its match, which
    // takes that over and leaves the field's text unselected: it is selected again, so that typing
    // still replaces it, until the person has touched the field.
    for (const char* property : { "notify::cursor-position", "notify::selection-bound" })
        m_signals.push_back(connectSignal(m_field, property, [this] { keepQuerySelected(); }));
    auto* touch = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(touch, GTK_PHASE_CAPTURE);
    m_signals.push_back(connectSignal(touch, "key-pressed", [this](GtkEventControllerKey*, guint keyval, guint, GdkModifierType) -> gboolean {
        // A modifier alone (Control still held from Ctrl+F, repeated on a slow machine) edits nothing.
        if (isModifierKey(keyval))
            return FALSE;
        // The person's first key finds the query selected, also when the page took the selection
        // over a moment ago and selecting it again still waits its turn in the loop.
        if (m_querySelectedKept && !gtk_editable_get_selection_bounds(GTK_EDITABLE(m_field), nullptr, nullptr))
            gtk_editable_select_region(GTK_EDITABLE(m_field), 0, -1);
        m_querySelectedKept = false;
        return FALSE;
    }));
    gtk_widget_add_controller(GTK_WIDGET(m_field), touch);
    auto* press = gtk_gesture_click_new();
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    m_signals.push_back(connectSignal(press, "pressed", [this](GtkGestureClick*, int, double, double) { m_querySelectedKept = false; }));
    gtk_widget_add_controller(GTK_WIDGET(m_field), GTK_EVENT_CONTROLLER(press));
    m_signals.push_back(connectSignal(m_field, "activate", [this] { m_model.next(); }));
    m_signals.push_back(connectSignal(m_previous, "clicked", [this] { m_model.previous(); }));
    m_signals.push_back(connectSignal(m_next, "clicked", [this] { m_model.next(); }));
    m_signals.push_back(connectSignal(m_done, "clicked", [this] { m_model.close(); }));
    m_signals.push_back(connectSignal(root, "map", [this] { appear(); }));
    m_signals.push_back(connectSignal(root, "unmap", [this] {
        m_querySelectedKept = false;
        m_model.disappear();
    }));

    m_query = session.findQuery.observe([this](const std::string&) { showSession(); });
    m_result = session.findResult.observe([this](const FindResult&) { showSession(); });
    showSession();
}

FindBarView::~FindBarView()
{
    m_signals.clear();
    m_model.disappear();
}

void FindBarView::appear()
{
    focusField();
    m_model.appear();
}

void FindBarView::focusField()
{
    gtk_widget_grab_focus(GTK_WIDGET(m_field));
    // The last query is selected, as find bars do, so that typing replaces it.
    gtk_editable_select_region(GTK_EDITABLE(m_field), 0, -1);
    m_querySelectedKept = true;
}

void FindBarView::keepQuerySelected()
{
    if (!m_querySelectedKept || m_selectingQuery)
        return;
    if (gtk_editable_get_selection_bounds(GTK_EDITABLE(m_field), nullptr, nullptr))
        return;
    m_selectingQuery = true;
    // Not while the clipboard hands the selection over: once that is done.
    MainLoop::post([this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.expired())
            return;
        m_selectingQuery = false;
        auto* root = gtk_widget_get_root(GTK_WIDGET(m_field));
        auto* focus = root ? gtk_root_get_focus(root) : nullptr;
        const bool hasKeyboard = focus && (focus == GTK_WIDGET(m_field) || gtk_widget_is_ancestor(focus, GTK_WIDGET(m_field)));
        if (m_querySelectedKept && hasKeyboard)
            gtk_editable_select_region(GTK_EDITABLE(m_field), 0, -1);
    });
}

void FindBarView::setStacked(bool stacked)
{
    // Both groups fill the bar's width either way: in a row the navigation group takes what the
    // field leaves, stacked each group takes a row of its own, beginning at the leading edge.
    gtk_orientable_set_orientation(GTK_ORIENTABLE(m_root.get()), stacked ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL);
    gtk_widget_set_hexpand(GTK_WIDGET(m_field), stacked);
    gtk_editable_set_max_width_chars(GTK_EDITABLE(m_field), stacked ? -1 : 36);
}

void FindBarView::showSession()
{
    const auto& query = m_model.session().findQuery.get();
    if (query != gtk_editable_get_text(GTK_EDITABLE(m_field))) {
        m_writingField = true;
        gtk_editable_set_text(GTK_EDITABLE(m_field), query.c_str());
        m_writingField = false;
    }
    gtk_label_set_text(m_status, m_model.status().c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_status), GTK_ACCESSIBLE_PROPERTY_LABEL,
        m_model.statusAccessibleLabel().c_str(), -1);
    const bool steps = m_model.stepsEnabled();
    gtk_widget_set_sensitive(GTK_WIDGET(m_previous), steps);
    gtk_widget_set_sensitive(GTK_WIDGET(m_next), steps);
}

}
