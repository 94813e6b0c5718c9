#include <DocumentView/DocumentToolbar.h>

#include <PlatformKit/MainLoop.h>

namespace ostrel {

namespace {

struct ModeItem {
    WindowState::Mode mode;
    const char* title;
};
constexpr ModeItem modeItems[] = {
    { WindowState::Mode::read, "Read" },
    { WindowState::Mode::edit, "Edit" },
    { WindowState::Mode::split, "Split" },
};

GtkWidget* iconButton(const char* iconName, const char* help)
{
    auto* button = gtk_button_new_from_icon_name(iconName);
    gtk_widget_set_tooltip_text(button, help);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, help, -1);
    return button;
}

}

DocumentToolbar::DocumentToolbar(DocumentDetail& pane, Actions actions)
    : m_pane(pane)
    , m_callbacks(std::move(actions))
    , m_root(refGObject(GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6))))
    , m_actions(GObjectPtr<GSimpleActionGroup>::adopt(g_simple_action_group_new()))
{
    gtk_widget_set_name(widget(), "documentToolbar");
    gtk_widget_insert_action_group(widget(), "doc", G_ACTION_GROUP(m_actions.get()));

    // 1. The mode picker, with the editor's tools.
    m_modeBox = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    gtk_widget_add_css_class(GTK_WIDGET(m_modeBox), "linked");
    gtk_widget_set_tooltip_text(GTK_WIDGET(m_modeBox), "Read, Edit or Split");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_modeBox), GTK_ACCESSIBLE_PROPERTY_LABEL, "Mode", -1);
    GtkToggleButton* group = nullptr;
    for (const auto& item : modeItems) {
        auto* button = GTK_TOGGLE_BUTTON(gtk_toggle_button_new_with_label(item.title));
        if (group)
            gtk_toggle_button_set_group(button, group);
        group = group ? group : button;
        m_modes[item.mode] = button;
        gtk_box_append(m_modeBox, GTK_WIDGET(button));
        m_connections.push_back(connectSignal(button, "toggled", [this, mode = item.mode](GtkToggleButton* toggled) {
            // The chosen mode is stored as it is; the pane resolves it.
            if (!m_updating && gtk_toggle_button_get_active(toggled))
                m_pane.mode.set(mode);
        }));
    }
    gtk_box_append(m_root.get(), GTK_WIDGET(m_modeBox));
    m_focus = gtk_toggle_button_new();
    gtk_button_set_icon_name(GTK_BUTTON(m_focus), "format-justify-center-symbolic");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_focus), GTK_ACCESSIBLE_PROPERTY_LABEL, "Focus", -1);
    m_connections.push_back(connectSignal(m_focus, "toggled", [this](GtkToggleButton*) {
        if (!m_updating)
            m_pane.toggleFocus();
    }));
    gtk_box_append(m_root.get(), m_focus);
    m_desk = iconButton("input-keyboard-symbolic", "Open in the Zivodav Eror");
    m_connections.push_back(connectSignal(m_desk, "clicked", [this] { m_pane.openOnDesk(); }));
    gtk_box_append(m_root.get(), m_desk);

    // 2. Add to Project, built afresh each time it opens so it lists the projects of now.
    addAction("add-to-project", G_VARIANT_TYPE_STRING, [this](GVariant* parameter) {
        if (auto project = Uuid::fromString(g_variant_get_string(parameter, nullptr)))
            m_pane.addToProject(*project);
    });
    addAction("new-project", nullptr, [this](GVariant*) { m_pane.requestNewProject(); });
    m_addToProject = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(m_addToProject), "list-add-symbolic");
    gtk_widget_set_tooltip_text(m_addToProject, "Add to Project");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_addToProject), GTK_ACCESSIBLE_PROPERTY_LABEL, "Add to Project", -1);
    gtk_menu_button_set_create_popup_func(GTK_MENU_BUTTON(m_addToProject), [](GtkMenuButton* button, gpointer self) {
        gtk_menu_button_set_menu_model(button, static_cast<DocumentToolbar*>(self)->buildProjectMenu());
    }, this, nullptr);
    gtk_box_append(m_root.get(), m_addToProject);

    // 3. Share or export.
    addAction("export", nullptr, [this](GVariant*) { m_pane.requestExport(); });
    auto shareMenu = GObjectPtr<GMenu>::adopt(g_menu_new());
    // The desktop has no share sheet: the share services are the submenu's items.
    auto services = GObjectPtr<GMenu>::adopt(g_menu_new());
    g_menu_append(services.get(), "Copy", "win.share-document::copy");
    g_menu_append(services.get(), "Email…", "win.share-document::email");
    auto* shareMarkdown = g_menu_item_new_submenu("Share Markdown", G_MENU_MODEL(services.get()));
    if (m_callbacks.iconName)
        setItemIcon(shareMarkdown, m_callbacks.iconName("doc.text"));
    g_menu_append_item(shareMenu.get(), shareMarkdown);
    g_object_unref(shareMarkdown);
    g_menu_append(shareMenu.get(), "Export…", "doc.export");
    m_share = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(m_share), "document-send-symbolic");
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(m_share), G_MENU_MODEL(shareMenu.get()));
    gtk_widget_set_tooltip_text(m_share, "Share or export");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_share), GTK_ACCESSIBLE_PROPERTY_LABEL, "Share", -1);
    gtk_box_append(m_root.get(), m_share);

    // 4. Document info: its button and popover follow the pane's infoShown themselves.
    if (m_callbacks.info.pool) {
        m_info = std::make_unique<PaneInfoButton>(pane, m_callbacks.info);
        gtk_box_append(m_root.get(), m_info->widget());
    }

    // 5. The outline.
    m_outline = iconButton("view-list-symbolic", "Show Outline");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_outline), GTK_ACCESSIBLE_PROPERTY_LABEL, "Outline", -1);
    m_connections.push_back(connectSignal(m_outline, "clicked", [this] {
        if (m_callbacks.showOutline)
            m_callbacks.showOutline();
        outlineChanged();
    }));
    gtk_box_append(m_root.get(), m_outline);

    // 6. Download a Copy, for GitHub documents.
    m_download = iconButton("folder-download-symbolic", "Download a Copy…");
    m_connections.push_back(connectSignal(m_download, "clicked", [this] { m_pane.downloadCopy(); }));
    gtk_box_append(m_root.get(), m_download);

    m_subscriptions.push_back(m_pane.state.observe([this](const LoadState&) { rebuild(); }));
    m_subscriptions.push_back(m_pane.mode.observe([this](const WindowState::Mode&) { rebuild(); }));
    m_subscriptions.push_back(m_pane.editor.observe([this](const std::shared_ptr<EditorSession>&) { rebuild(); }));
    m_subscriptions.push_back(m_pane.settings().observe(DocumentDetail::focusKey, [this](std::string_view) { rebuild(); }));
    rebuild();
}

DocumentToolbar::~DocumentToolbar()
{
    gtk_menu_button_set_create_popup_func(GTK_MENU_BUTTON(m_addToProject), nullptr, nullptr, nullptr);
}

void DocumentToolbar::addAction(const char* name, const GVariantType* parameter, std::function<void(GVariant*)> run)
{
    auto* action = g_simple_action_new(name, parameter);
    m_connections.push_back(connectSignal(action, "activate", [run = std::move(run)](GSimpleAction*, GVariant* value) {
        run(value);
    }));
    g_action_map_add_action(G_ACTION_MAP(m_actions.get()), G_ACTION(action));
    g_object_unref(action);
}

void DocumentToolbar::setItemIcon(GMenuItem* item, const std::string& iconName)
{
    if (iconName.empty())
        return;
    auto icon = GObjectPtr<GIcon>::adopt(g_themed_icon_new(iconName.c_str()));
    g_menu_item_set_icon(item, icon.get());
}

GMenuModel* DocumentToolbar::buildProjectMenu()
{
    m_projectMenu = GObjectPtr<GMenu>::adopt(g_menu_new());
    auto projects = m_pane.projects();
    if (!projects.empty()) {
        auto list = GObjectPtr<GMenu>::adopt(g_menu_new());
        for (const auto& project : projects) {
            auto* item = g_menu_item_new(project.name.c_str(), nullptr);
            g_menu_item_set_action_and_target_value(item, "doc.add-to-project",
                g_variant_new_string(project.id.toString().c_str()));
            if (m_callbacks.projectIconName)
                setItemIcon(item, m_callbacks.projectIconName(project));
            g_menu_append_item(list.get(), item);
            g_object_unref(item);
        }
        g_menu_append_section(m_projectMenu.get(), nullptr, G_MENU_MODEL(list.get()));
    }
    auto tail = GObjectPtr<GMenu>::adopt(g_menu_new());
    g_menu_append(tail.get(), "New Project…", "doc.new-project");
    g_menu_append_section(m_projectMenu.get(), nullptr, G_MENU_MODEL(tail.get()));
    return G_MENU_MODEL(m_projectMenu.get());
}

std::vector<std::string> DocumentToolbar::addToProjectItems()
{
    std::vector<std::string> items;
    auto* menu = buildProjectMenu();
    for (int section = 0; section < g_menu_model_get_n_items(menu); ++section) {
        if (section > 0)
            items.push_back("");
        auto* links = g_menu_model_get_item_link(menu, section, G_MENU_LINK_SECTION);
        for (int index = 0; links && index < g_menu_model_get_n_items(links); ++index) {
            gchar* label = nullptr;
            if (g_menu_model_get_item_attribute(links, index, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
                items.push_back(label);
                g_free(label);
            }
        }
        if (links)
            g_object_unref(links);
    }
    return items;
}

void DocumentToolbar::outlineChanged()
{
    bool shown = m_callbacks.outlineShown && m_callbacks.outlineShown();
    gtk_widget_set_tooltip_text(m_outline, shown ? "Hide Outline" : "Show Outline");
}

void DocumentToolbar::rebuild()
{
    m_updating = true;
    const auto& state = m_pane.state.get();
    gtk_widget_set_visible(widget(), state.isLoaded());
    auto available = m_pane.availableModes();
    auto effective = m_pane.effectiveMode();
    for (const auto& [mode, button] : m_modes) {
        gtk_widget_set_visible(GTK_WIDGET(button), std::ranges::find(available, mode) != available.end());
        gtk_toggle_button_set_active(button, mode == effective);
    }
    auto tools = m_pane.editorTools();
    gtk_widget_set_visible(m_focus, tools.has_value());
    gtk_widget_set_visible(m_desk, tools.has_value());
    if (tools) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_focus), tools->focusOn);
        gtk_widget_set_tooltip_text(m_focus, tools->focusHelp.c_str());
        gtk_widget_set_sensitive(m_desk, tools->deskEnabled);
    }
    gtk_widget_set_visible(m_download, state.isRemote());
    gtk_widget_set_sensitive(m_download, !m_pane.remoteBytes.empty());
    outlineChanged();
    m_updating = false;
}

}
