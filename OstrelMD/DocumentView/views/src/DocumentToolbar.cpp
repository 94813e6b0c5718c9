/*
 * Builds the row of tools that stands over a document pane and decides which of them a given width
 * can hold. The pane's observed values lead to rebuild(), which copies the pane's state into the
 * buttons and actions and lists in m_offered what the document calls for. The width reported by
 * the fit box, or the last one kept in m_width, leads to fit(), which measures those items and
 * splits them into what stays and what goes to the overflow menu. Both end in showFitting(), which
 * alone settles what is visible. Clicks and menu items go back to the pane, whose changes come
 * round again through the observers.
 */
#include <DocumentView/DocumentToolbar.h>

#include <DocumentView/FitBox.h>

#include <FileCommands/MenuSymbolItem.h>
#include <FileCommands/MenuSymbolRows.h>

#include <PlatformKit/MainLoop.h>

#include <algorithm>
#include <functional>
#include <string_view>

namespace ostrel {

namespace {

// The toolbar is fitted again at each change of the pane, each keystroke's preview in Split among
// them: a tooltip set to what it says already is left, as setting one costs the main loop.
void keepTooltip(GtkWidget* widget, const char* text)
{
    // GTK gives null for a widget without a tooltip, and a string_view can't be made from null, so
    // the two null cases are settled before the texts are compared.
    const char* current = gtk_widget_get_tooltip_text(widget);
    const bool same = (!current && !text) || (current && text && std::string_view(current) == text);
    if (!same)
        gtk_widget_set_tooltip_text(widget, text);
}

// One entry serves both places a mode can be chosen: the picker's toggle button and the item in
// the overflow menu.
struct ModeItem {
    WindowState::Mode mode;
    const char* title;
    // The symbol the narrow form of the picker shows instead of the title.
    const char* iconName;
};
// The order here is the order of the picker's buttons and of the menu's choices.
constexpr ModeItem modeItems[] = {
    { WindowState::Mode::read, "Read", "view-reveal-symbolic" },
    { WindowState::Mode::edit, "Edit", "document-edit-symbolic" },
    { WindowState::Mode::split, "Split", "view-dual-symbolic" },
};

// The window's title keeps about this many letters' room before the tools give way; past it the
// title gives way first, down to its own least.
constexpr int titleKeptLetters = 12;

using Item = DocumentToolbarFit::Item;

// The -1 asks for the width with no height given. The widget has to be visible and in the form to
// be measured, which fit() sees to first.
int naturalWidth(GtkWidget* widget)
{
    int width = 0;
    gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
    return width;
}

// The help text doubles as the name a screen reader speaks, since the button has only a symbol. A
// caller whose tooltip changes later sets a steadier name after this.
GtkWidget* iconButton(const char* iconName, const char* help)
{
    auto* button = gtk_button_new_from_icon_name(iconName);
    gtk_widget_set_tooltip_text(button, help);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, help, -1);
    return button;
}

}

// The widgets are appended in the order they stand in the row. The observers are connected last
// because rebuild() reaches for the mode buttons, the tools and the named actions, all of which
// must exist by then.
DocumentToolbar::DocumentToolbar(DocumentDetail& pane, Actions actions)
    : m_pane(pane)
    , m_callbacks(std::move(actions))
    , m_row(GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6)))
    , m_actions(GObjectPtr<GSimpleActionGroup>::adopt(g_simple_action_group_new()))
{
    // The header bar may give the toolbar less than it asks for; it then shows what fits, from
    // the header's trailing edge, and what it leaves goes to the window's title before it.
    gtk_widget_set_halign(GTK_WIDGET(m_row), GTK_ALIGN_END);
    // The row has a line of its own around it so that showTitle() can put a title beside the
    // tools, and the tools can then be hidden without the title.
    m_line = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6));
    gtk_box_append(m_line, GTK_WIDGET(m_row));
    // The callback holds a bare pointer to this object, which is why the destructor stops the
    // reporting.
    m_root = refGObject(fitBoxNew(GTK_WIDGET(m_line), [this](int width) { fit(width); }));
    gtk_widget_set_name(widget(), "documentToolbar");
    // Menu items named "doc.…" find their actions through this group, as the menu buttons stand
    // below this widget. Those named "win.…" are looked up further out, in the window.
    gtk_widget_insert_action_group(widget(), "doc", G_ACTION_GROUP(m_actions.get()));

    // 1. The mode picker, with the editor's tools.
    m_modeBox = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    gtk_widget_add_css_class(GTK_WIDGET(m_modeBox), "linked");
    gtk_widget_set_tooltip_text(GTK_WIDGET(m_modeBox), "Read, Edit or Split");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_modeBox), GTK_ACCESSIBLE_PROPERTY_LABEL, "Mode", -1);
    // The first button leads the group and each later one joins it, so that turning one on turns
    // the others off.
    GtkToggleButton* group = nullptr;
    for (const auto& item : modeItems) {
        // The title or, narrow, the symbol: the button keeps its name either way.
        auto* button = GTK_TOGGLE_BUTTON(gtk_toggle_button_new());
        auto* face = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_set_halign(face, GTK_ALIGN_CENTER);
        ModeFace parts { gtk_label_new(item.title), gtk_image_new_from_icon_name(item.iconName) };
        // The picker starts in its wide form; showModeForm() swaps label and icon from here on.
        gtk_widget_set_visible(parts.icon, FALSE);
        gtk_box_append(GTK_BOX(face), parts.label);
        gtk_box_append(GTK_BOX(face), parts.icon);
        gtk_button_set_child(GTK_BUTTON(button), face);
        gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, item.title, -1);
        m_modeFaces[item.mode] = parts;
        if (group)
            gtk_toggle_button_set_group(button, group);
        group = group ? group : button;
        m_modes[item.mode] = button;
        gtk_box_append(m_modeBox, GTK_WIDGET(button));
        // A change in the group fires "toggled" twice: going from Read to Edit, once for Read
        // turning off and once for Edit turning on. Only the button that is now active stores its
        // mode. m_updating keeps out the signals that rebuild() itself causes by setting the
        // buttons.
        m_connections.push_back(connectSignal(button, "toggled", [this, mode = item.mode](GtkToggleButton* toggled) {
            // The chosen mode is stored as it is; the pane resolves it.
            if (!m_updating && gtk_toggle_button_get_active(toggled))
                m_pane.mode.set(mode);
        }));
    }
    gtk_box_append(m_row, GTK_WIDGET(m_modeBox));
    m_focus = gtk_toggle_button_new();
    gtk_button_set_icon_name(GTK_BUTTON(m_focus), "format-justify-center-symbolic");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_focus), GTK_ACCESSIBLE_PROPERTY_LABEL, "Focus", -1);
    // The pane flips its own setting and is told no value, so a signal caused by rebuild() setting
    // the button would flip it back. The m_updating test prevents that.
    m_connections.push_back(connectSignal(m_focus, "toggled", [this](GtkToggleButton*) {
        if (!m_updating)
            m_pane.toggleFocus();
    }));
    gtk_box_append(m_row, m_focus);
    m_desk = iconButton("input-keyboard-symbolic", "Open in the Zivodav Eror");
    m_connections.push_back(connectSignal(m_desk, "clicked", [this] { m_pane.openOnDesk(); }));
    gtk_box_append(m_row, m_desk);

    // 2. Add to Project, built afresh each time it opens so it lists the projects of now.
    addAction("add-to-project", G_VARIANT_TYPE_STRING, [this](GVariant* parameter) {
        // The parameter is the project's id as text, written by buildProjectMenu(). Text that
        // doesn't parse as an id does nothing.
        if (auto project = Uuid::fromString(g_variant_get_string(parameter, nullptr)))
            m_pane.addToProject(*project);
    });
    addAction("new-project", nullptr, [this](GVariant*) { m_pane.requestNewProject(); });
    m_addToProject = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(m_addToProject), "list-add-symbolic");
    gtk_widget_set_tooltip_text(m_addToProject, "Add to Project");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_addToProject), GTK_ACCESSIBLE_PROPERTY_LABEL, "Add to Project", -1);
    // GTK runs this before each opening. The lambda captures nothing, so it can serve as a C
    // callback, and gets the toolbar through the user data. The symbols are filled in after the
    // model is set, since setting the model makes the popover they go into.
    gtk_menu_button_set_create_popup_func(GTK_MENU_BUTTON(m_addToProject), [](GtkMenuButton* button, gpointer self) {
        gtk_menu_button_set_menu_model(button, static_cast<DocumentToolbar*>(self)->buildProjectMenu());
        fillMenuSymbolRows(GTK_WIDGET(gtk_menu_button_get_popover(button)));
    }, this, nullptr);
    gtk_box_append(m_row, m_addToProject);

    // 3. Share or export.
    addAction("export", nullptr, [this](GVariant*) { m_pane.requestExport(); });
    // Kept as a member because buildOverflowMenu() hangs the same menu under "Share" when the
    // button has no room.
    m_shareMenu = GObjectPtr<GMenu>::adopt(g_menu_new());
    auto* shareMenu = m_shareMenu.get();
    // The desktop has no share sheet: the share services are the submenu's items.
    auto services = GObjectPtr<GMenu>::adopt(g_menu_new());
    // The part after "::" is the action's string target, so both services go through one window
    // action.
    g_menu_append(services.get(), "Copy", "win.share-document::copy");
    g_menu_append(services.get(), "Email…", "win.share-document::email");
    auto* shareMarkdown = g_menu_item_new_submenu("Share Markdown", G_MENU_MODEL(services.get()));
    auto* exportItem = g_menu_item_new("Export…", "doc.export");
    // The symbols have to be put on before the items are appended: a GMenu copies an item as it
    // takes it, and later changes to the item wouldn't show. The copy is also why each item can be
    // released straight after.
    if (m_callbacks.iconName) {
        showSymbolBeside(shareMarkdown, m_callbacks.iconName("doc.text"));
        showSymbolBeside(exportItem, m_callbacks.iconName("square.and.arrow.up.on.square"));
    }
    g_menu_append_item(shareMenu, shareMarkdown);
    g_object_unref(shareMarkdown);
    g_menu_append_item(shareMenu, exportItem);
    g_object_unref(exportItem);
    m_share = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(m_share), "document-send-symbolic");
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(m_share), G_MENU_MODEL(shareMenu));
    // This menu's model stays the same, so its rows are filled once here and not at each opening.
    fillMenuSymbolRows(GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(m_share))));
    gtk_widget_set_tooltip_text(m_share, "Share or export");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_share), GTK_ACCESSIBLE_PROPERTY_LABEL, "Share", -1);
    gtk_box_append(m_row, m_share);

    // 4. Document info: its button and popover follow the pane's infoShown themselves.
    if (m_callbacks.info.pool) {
        // The info button is not one of the fit's items: it can't move to the overflow menu, and
        // fit() sets its width aside before sharing out the rest.
        m_info = std::make_unique<PaneInfoButton>(pane, m_callbacks.info);
        gtk_box_append(m_row, m_info->widget());
    }

    // 5. The outline.
    m_outline = iconButton("view-list-symbolic", "Show Outline");
    // Replaces the name iconButton() gave, as the tooltip changes between Show and Hide while the
    // spoken name stays.
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_outline), GTK_ACCESSIBLE_PROPERTY_LABEL, "Outline", -1);
    // The tooltip is renewed after the callback has run, so that it names what the next click will
    // do.
    m_connections.push_back(connectSignal(m_outline, "clicked", [this] {
        if (m_callbacks.showOutline)
            m_callbacks.showOutline();
        outlineChanged();
    }));
    gtk_box_append(m_row, m_outline);

    // 6. Download a Copy, for GitHub documents.
    m_download = iconButton("folder-download-symbolic", "Download a Copy…");
    m_connections.push_back(connectSignal(m_download, "clicked", [this] { m_pane.downloadCopy(); }));
    gtk_box_append(m_row, m_download);

    // 7. What the header bar has no room for, as a menu of the same commands.
    // Focus shows its state in the menu as its button does.
    auto* focus = g_simple_action_new_stateful("focus", nullptr, g_variant_new_boolean(FALSE));
    // With a handler on "activate", GSimpleAction doesn't flip the state by itself; the menu's
    // check mark changes when rebuild() sets it from the pane.
    m_connections.push_back(connectSignal(focus, "activate", [this](GSimpleAction*, GVariant*) { m_pane.toggleFocus(); }));
    g_action_map_add_action(G_ACTION_MAP(m_actions.get()), G_ACTION(focus));
    g_object_unref(focus);
    addAction("open-desk", nullptr, [this](GVariant*) { m_pane.openOnDesk(); });
    addAction("outline", nullptr, [this](GVariant*) {
        if (m_callbacks.showOutline)
            m_callbacks.showOutline();
        outlineChanged();
    });
    addAction("download", nullptr, [this](GVariant*) { m_pane.downloadCopy(); });
    // The mode picker's choice, as the menu's radio items show it.
    auto* mode = g_simple_action_new_stateful("mode", G_VARIANT_TYPE_STRING, g_variant_new_string(""));
    // A menu item whose target equals the action's state is drawn as the chosen one. Here the
    // choice only goes to the pane, and rebuild() sets the state to the mode in effect. Text that
    // names no mode is ignored.
    m_connections.push_back(connectSignal(mode, "activate", [this](GSimpleAction*, GVariant* value) {
        if (auto chosen = WindowState::modeFromRawValue(g_variant_get_string(value, nullptr)))
            m_pane.mode.set(*chosen);
    }));
    g_action_map_add_action(G_ACTION_MAP(m_actions.get()), G_ACTION(mode));
    g_object_unref(mode);
    m_more = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(m_more), "view-more-symbolic");
    gtk_widget_set_name(m_more, "documentToolbar.more");
    gtk_widget_set_tooltip_text(m_more, "More Tools");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_more), GTK_ACCESSIBLE_PROPERTY_LABEL, "More Tools", -1);
    gtk_menu_button_set_create_popup_func(GTK_MENU_BUTTON(m_more), [](GtkMenuButton* button, gpointer self) {
        gtk_menu_button_set_menu_model(button, static_cast<DocumentToolbar*>(self)->buildOverflowMenu());
        fillMenuSymbolRows(GTK_WIDGET(gtk_menu_button_get_popover(button)));
    }, this, nullptr);
    // Shown only once there is something to put in its menu, which showFitting() decides.
    gtk_widget_set_visible(m_more, FALSE);
    gtk_box_append(m_row, m_more);

    // These are the changes that can alter which tools are offered or how they look; each runs the
    // whole of rebuild() instead of patching one button.
    m_subscriptions.push_back(m_pane.state.observe([this](const LoadState&) { rebuild(); }));
    m_subscriptions.push_back(m_pane.mode.observe([this](const WindowState::Mode&) { rebuild(); }));
    m_subscriptions.push_back(m_pane.editor.observe([this](const std::shared_ptr<EditorSession>&) { rebuild(); }));
    m_subscriptions.push_back(m_pane.settings().observe(DocumentDetail::focusKey, [this](std::string_view) { rebuild(); }));
    // Sets the first state, so the toolbar is right before anything in the pane changes.
    rebuild();
}

// The popup functions hold a bare pointer to this object and lie outside m_connections, so they
// are cleared by hand. Without that, opening a menu on a widget that outlives the toolbar would
// call into a destroyed object.
DocumentToolbar::~DocumentToolbar()
{
    gtk_menu_button_set_create_popup_func(GTK_MENU_BUTTON(m_addToProject), nullptr, nullptr, nullptr);
    gtk_menu_button_set_create_popup_func(GTK_MENU_BUTTON(m_more), nullptr, nullptr, nullptr);
    // The header bar keeps the toolbar's widget until its window goes.
    fitBoxStopReporting(widget());
}

// Puts the title in the same line as the tools, before them, so that fit() can weigh the two
// against each other. Call it once per toolbar, as nothing here takes an earlier title out again.
// From then on rebuild() hides only the row of tools when no document is loaded; the widget as a
// whole is shown here because an earlier rebuild() may have hidden it.
void DocumentToolbar::showTitle(GtkWidget* title)
{
    m_title = title;
    gtk_widget_set_visible(widget(), TRUE);
    // What the header has to spare goes to the title, which stands in the middle of it, and the
    // tools keep to the header's end.
    gtk_widget_set_hexpand(widget(), TRUE);
    gtk_widget_set_hexpand(title, TRUE);
    gtk_box_prepend(m_line, title);
    // A longer or shorter title needs the room weighed again.
    m_connections.push_back(connectSignal(title, "notify::label", [this] {
        // A negative width means that none has been reported yet, and there is nothing to fit to.
        if (m_width >= 0)
            fit(m_width);
    }));
    rebuild();
}

// Adds an action to the "doc" group and runs the given function on activation. With a null
// parameter type the function receives a null value, so such handlers must not read it. The group
// holds its own reference, and the local one is dropped.
void DocumentToolbar::addAction(const char* name, const GVariantType* parameter, std::function<void(GVariant*)> run)
{
    auto* action = g_simple_action_new(name, parameter);
    m_connections.push_back(connectSignal(action, "activate", [run = std::move(run)](GSimpleAction*, GVariant* value) {
        run(value);
    }));
    g_action_map_add_action(G_ACTION_MAP(m_actions.get()), G_ACTION(action));
    g_object_unref(action);
}

// Makes a new menu from the pane's current projects: one section for them, left out when there are
// none, and one for New Project. The pointer returned is borrowed from m_projectMenu and lasts
// until the next call, unless the receiver takes a reference, as menu buttons and parent menus do.
GMenuModel* DocumentToolbar::buildProjectMenu()
{
    m_projectMenu = GObjectPtr<GMenu>::adopt(g_menu_new());
    auto projects = m_pane.projects();
    if (!projects.empty()) {
        auto list = GObjectPtr<GMenu>::adopt(g_menu_new());
        for (const auto& project : projects) {
            auto* item = g_menu_item_new(project.name.c_str(), nullptr);
            // The new variant is floating and the item takes it over, so it needs no release here.
            g_menu_item_set_action_and_target_value(item, "doc.add-to-project",
                g_variant_new_string(project.id.toString().c_str()));
            if (m_callbacks.projectIconName)
                showSymbolBeside(item, m_callbacks.projectIconName(project));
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

// Lists the labels of a freshly built project menu, with an empty string between sections.
// Projects A and B give "A", "B", "", "New Project…"; with no projects there is one section and
// only "New Project…".
std::vector<std::string> DocumentToolbar::addToProjectItems()
{
    std::vector<std::string> items;
    auto* menu = buildProjectMenu();
    for (int section = 0; section < g_menu_model_get_n_items(menu); ++section) {
        if (section > 0)
            items.push_back("");
        // The link comes with a reference of its own, or as null when the item is no section,
        // which both the loop and the release below allow for.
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

// A missing outlineShown callback counts as hidden. The text matters beyond the tooltip:
// buildOverflowMenu() uses it as the title of the outline's menu item.
void DocumentToolbar::outlineChanged()
{
    bool shown = m_callbacks.outlineShown && m_callbacks.outlineShown();
    keepTooltip(m_outline, shown ? "Hide Outline" : "Show Outline");
}

// Brings buttons, actions and m_offered in line with the pane, then fits again, since the items
// offered may have changed while the width has not.
void DocumentToolbar::rebuild()
{
    // Setting the toggle buttons below fires their "toggled" signals. While this is set the
    // handlers ignore them, so that showing the state doesn't write it back to the pane.
    m_updating = true;
    const auto& state = m_pane.state.get();
    // With no document the title stands alone.
    gtk_widget_set_visible(m_title ? GTK_WIDGET(m_row) : widget(), state.isLoaded());
    auto available = m_pane.availableModes();
    auto effective = m_pane.effectiveMode();
    for (const auto& [mode, button] : m_modes) {
        gtk_widget_set_visible(GTK_WIDGET(button), std::ranges::find(available, mode) != available.end());
        // The active button shows the mode in effect, which can differ from the stored one when
        // the pane resolves it to another.
        gtk_toggle_button_set_active(button, mode == effective);
    }
    auto tools = m_pane.editorTools();
    // What the document calls for, whatever the room, in the row's order. A loaded remote document
    // with editor tools offers all seven items; a loaded one that is not remote and has no tools
    // offers mode, addToProject, share and outline.
    m_offered.clear();
    if (state.isLoaded()) {
        m_offered.push_back(Item::mode);
        if (tools)
            m_offered.insert(m_offered.end(), { Item::focus, Item::desk });
        m_offered.insert(m_offered.end(), { Item::addToProject, Item::share, Item::outline });
        if (state.isRemote())
            m_offered.push_back(Item::download);
    }
    // Without tools both buttons keep their last look, but they are not in m_offered and so stay
    // hidden.
    if (tools) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_focus), tools->focusOn);
        keepTooltip(m_focus, tools->focusHelp.c_str());
        gtk_widget_set_sensitive(m_desk, tools->deskEnabled);
    }
    // Looks up an action by the name it was added under in the constructor; the pointer is
    // borrowed from the group. A name changed there has to be changed here too.
    auto action = [this](const char* name) {
        return G_SIMPLE_ACTION(g_action_map_lookup_action(G_ACTION_MAP(m_actions.get()), name));
    };
    g_simple_action_set_state(action("focus"), g_variant_new_boolean(tools && tools->focusOn));
    g_simple_action_set_state(action("mode"), g_variant_new_string(std::string(WindowState::rawValue(effective)).c_str()));
    g_simple_action_set_enabled(action("open-desk"), tools && tools->deskEnabled);
    // The button and the menu's action share one test, as the same command can stand in either
    // place. The same goes for the desk above.
    gtk_widget_set_sensitive(m_download, !m_pane.remoteBytes.empty());
    g_simple_action_set_enabled(action("download"), !m_pane.remoteBytes.empty());
    outlineChanged();
    m_updating = false;
    // Before the first width is known there is nothing to measure against, and the items are shown
    // by the lists as they stand.
    if (m_width >= 0)
        fit(m_width);
    else
        showFitting();
}

// Ties each item to its widget for both measuring and showing. A new item needs a case here, a
// place in showFitting()'s list, a case in buildOverflowMenu() and a line in rebuild() that offers
// it.
GtkWidget* DocumentToolbar::itemWidget(Item item) const
{
    switch (item) {
    case Item::mode:
        return GTK_WIDGET(m_modeBox);
    case Item::focus:
        return m_focus;
    case Item::desk:
        return m_desk;
    case Item::addToProject:
        return m_addToProject;
    case Item::share:
        return m_share;
    case Item::outline:
        return m_outline;
    case Item::download:
        return m_download;
    }
    return nullptr;
}

// The width of the letters the title keeps before the tools give way. Needs m_title to be set.
int DocumentToolbar::titleKeptWidth() const
{
    // In the title's own font, as its label counts letters.
    auto* metrics = pango_context_get_metrics(gtk_widget_get_pango_context(m_title), nullptr, nullptr);
    int letter = pango_font_metrics_get_approximate_char_width(metrics);
    pango_font_metrics_unref(metrics);
    // Pango counts 1024 units to the pixel, and rounding comes after multiplying: a letter of 7700
    // units gives 92400 for twelve, or 91 pixels, where rounding each letter up to 8 first would
    // give 96.
    return PANGO_PIXELS_CEIL(letter * titleKeptLetters);
}

// Measures the title, the info button and each offered item, lets DocumentToolbarFit choose what
// stays, and tells the fit box how wide the toolbar would like to be and how narrow it can get.
// Everything is measured afresh each time, since labels and the items offered change between
// calls.
void DocumentToolbar::fit(int width)
{
    m_width = width;
    // Measured as they would stand: the items left out last time show for the measuring, which
    // lays nothing out and draws nothing before they are hidden again.
    for (Item item : m_offered)
        gtk_widget_set_visible(itemWidget(item), TRUE);
    gtk_widget_set_visible(m_more, TRUE);
    double spacing = gtk_box_get_spacing(m_row);
    // The info button's share is fixed. With nothing offered no document is loaded, the tools are
    // hidden and it takes no room.
    double info = m_info && !m_offered.empty() ? spacing + naturalWidth(m_info->widget()) : 0;
    // The title's own least, the few letters it keeps, and all of it, each with its spacing.
    int titleLeast = 0;
    int titleNatural = 0;
    double titleKept = 0;
    if (m_title) {
        int titleSpacing = gtk_box_get_spacing(m_line);
        gtk_widget_measure(m_title, GTK_ORIENTATION_HORIZONTAL, -1, &titleLeast, &titleNatural, nullptr, nullptr);
        // A title shorter than the kept letters asks only for its own width. With a spacing of 6
        // and 91 pixels kept, a title of 300 reserves 97 and one of 40 reserves 46.
        titleKept = titleSpacing + std::min(titleNatural, titleKeptWidth());
        titleLeast += titleSpacing;
        titleNatural += titleSpacing;
    }
    double more = spacing + naturalWidth(m_more);
    std::vector<DocumentToolbarFit::ItemWidth> widths;
    // Adds up to the width at which nothing gives way: the whole title and each item in its wide
    // form. The More button is left out, as it isn't needed then.
    double full = titleNatural + info;
    for (Item item : m_offered) {
        double narrow = 0;
        if (item == Item::mode) {
            // The picker is the one item with two forms, so it is switched to each to be measured;
            // the others report a narrow width of 0. It is left wide here, and showFitting() sets
            // the form that was chosen.
            showModeForm(/*narrow=*/true);
            narrow = spacing + naturalWidth(itemWidget(item));
            showModeForm(/*narrow=*/false);
        }
        widths.push_back({ item, spacing + naturalWidth(itemWidget(item)), narrow });
        full += widths.back().width;
    }
    auto fitted = DocumentToolbarFit::fitting(width, titleKept + info, more, widths);
    // Both lists stay until the next fit: showFitting() reads them just below, and
    // buildOverflowMenu() reads the first whenever the menu opens.
    m_overflowing = std::move(fitted.overflowing);
    m_narrowed = std::move(fitted.narrowed);
    fitBoxSetNaturalWidth(widget(), static_cast<int>(full));
    // At its narrowest the toolbar has the title's least, the info button and the More button,
    // with every tool in the menu. With 26 for the title, 42 for info and 42 for More, that is
    // 110.
    fitBoxSetMinimumWidth(widget(), static_cast<int>(titleLeast + info + (m_offered.empty() ? 0 : more)));
    showFitting();
}

// Switches all the mode buttons together, so that each shows either its label or its icon. Both
// maps are filled in the same constructor loop, so the lookup by mode finds its button.
void DocumentToolbar::showModeForm(bool narrow)
{
    for (const auto& [mode, face] : m_modeFaces) {
        gtk_widget_set_visible(face.label, !narrow);
        gtk_widget_set_visible(face.icon, narrow);
        // Symbols alone, each says what it is when pointed at.
        auto* title = gtk_label_get_text(GTK_LABEL(face.label));
        // In the wide form the button's own tooltip is taken away, and GTK then shows that of the
        // box around it, "Read, Edit or Split".
        keepTooltip(GTK_WIDGET(m_modes.at(mode)), narrow ? title : nullptr);
    }
}

// Goes through all the items and not just those offered, so that one the document no longer calls
// for is hidden too. With mode, share and outline offered and outline overflowing, the first two
// show, and so does the More button.
void DocumentToolbar::showFitting()
{
    showModeForm(std::ranges::find(m_narrowed, Item::mode) != m_narrowed.end());
    for (Item item : { Item::mode, Item::focus, Item::desk, Item::addToProject, Item::share, Item::outline, Item::download }) {
        bool offered = std::ranges::find(m_offered, item) != m_offered.end();
        bool left = std::ranges::find(m_overflowing, item) != m_overflowing.end();
        gtk_widget_set_visible(itemWidget(item), offered && !left);
    }
    // Only an item that is still offered counts, as the list comes from the last fit; otherwise
    // the More button could open an empty menu.
    bool anyLeft = std::ranges::any_of(m_overflowing,
        [this](Item item) { return std::ranges::find(m_offered, item) != m_offered.end(); });
    gtk_widget_set_visible(m_more, anyLeft);
}

// Builds the menu from the items the last fit left out, in the order it listed them, with the same
// commands as the buttons. Like the project menu it is borrowed from its member and replaced at
// the next call.
GMenuModel* DocumentToolbar::buildOverflowMenu()
{
    m_overflowMenu = GObjectPtr<GMenu>::adopt(g_menu_new());
    auto* menu = m_overflowMenu.get();
    for (Item item : m_overflowing) {
        if (std::ranges::find(m_offered, item) == m_offered.end())
            continue;
        switch (item) {
        case Item::mode: {
            // The modes form a section of their own, set apart from the commands, and leave out
            // those the document doesn't allow, just as the picker hides their buttons.
            auto modes = GObjectPtr<GMenu>::adopt(g_menu_new());
            auto available = m_pane.availableModes();
            for (const auto& entry : modeItems) {
                if (std::ranges::find(available, entry.mode) == available.end())
                    continue;
                auto* choice = g_menu_item_new(entry.title, nullptr);
                // The target is the mode's raw value, the same text rebuild() sets as the action's
                // state; the match marks the current mode.
                g_menu_item_set_action_and_target_value(choice, "doc.mode",
                    g_variant_new_string(std::string(WindowState::rawValue(entry.mode)).c_str()));
                g_menu_append_item(modes.get(), choice);
                g_object_unref(choice);
            }
            g_menu_append_section(menu, nullptr, G_MENU_MODEL(modes.get()));
            break;
        }
        case Item::focus:
            g_menu_append(menu, "Focus", "doc.focus");
            break;
        case Item::desk:
            g_menu_append(menu, "Open in the Zivodav Eror", "doc.open-desk");
            break;
        case Item::addToProject:
            g_menu_append_submenu(menu, "Add to Project", buildProjectMenu());
            break;
        case Item::share:
            g_menu_append_submenu(menu, "Share", G_MENU_MODEL(m_shareMenu.get()));
            break;
        case Item::outline:
            // The tooltip already says Show or Hide as the outline stands, so the menu item reads
            // the same as the button.
            g_menu_append(menu, gtk_widget_get_tooltip_text(m_outline), "doc.outline");
            break;
        case Item::download:
            g_menu_append(menu, "Download a Copy…", "doc.download");
            break;
        }
    }
    return G_MENU_MODEL(menu);
}

// Lists the labels of a freshly built overflow menu in one flat list. With all three modes
// available and mode and share overflowing, it gives "Read", "Edit", "Split", "Share".
std::vector<std::string> DocumentToolbar::overflowItems()
{
    std::vector<std::string> items;
    // The mode picker's choices are a section of their own: listed in their place.
    std::function<void(GMenuModel*)> collect = [&](GMenuModel* menu) {
        for (int index = 0; index < g_menu_model_get_n_items(menu); ++index) {
            gchar* label = nullptr;
            // An item with a label is listed by it and not entered, so a submenu such as Share
            // appears as one line. Only sections, which have no label here, are gone into.
            if (g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
                items.push_back(label);
                g_free(label);
            } else if (auto* section = g_menu_model_get_item_link(menu, index, G_MENU_LINK_SECTION)) {
                collect(section);
                g_object_unref(section);
            }
        }
    };
    collect(buildOverflowMenu());
    return items;
}

}
