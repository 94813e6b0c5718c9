/*
 * Shows the help topics in a searchable sidebar beside a reader page. The topic setting under
 * helpTopicKey decides what is shown: choosing a row or following a topic link merely writes it,
 * and its observer then shows the page and rebuilds the list. The list is refilled with
 * m_rebuilding set, so that selecting the stored topic's row isn't taken for a user's choice and
 * written back. The reader view is made for the first page shown and updated for later ones, also
 * when the appearance changes.
 */
#include <Settings/HelpWindow.h>

#include <RenderKit/ReaderWebView.h>
#include <RenderKit/SystemSchemeReaderView.h>

#include <PlatformKit/Logger.h>

#include <gio/gio.h>

namespace ostrel {

namespace {

// Serves both as the sidebar's least width and as the divider's starting position; the two should
// stay equal.
constexpr int sidebarWidth = 240;

GtkWidget* topicRow(const HelpTopic& topic)
{
    auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    std::string symbol(topic.symbol);
    std::string title(topic.title);
    gtk_box_append(GTK_BOX(box), gtk_image_new_from_icon_name(symbol.c_str()));
    auto* label = gtk_label_new(title.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    // The list never scrolls sideways, so a long title is cut with an ellipsis instead of widening
    // the sidebar.
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_box_append(GTK_BOX(box), label);
    gtk_widget_set_margin_start(box, 6);
    gtk_widget_set_margin_end(box, 6);
    gtk_widget_set_margin_top(box, 6);
    gtk_widget_set_margin_bottom(box, 6);
    auto* row = gtk_list_box_row_new();
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), box);
    gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    std::string id(topic.id);
    // The name identifies the row in the widget tree. Selection doesn't use it: selectionChanged()
    // finds the topic by the row's position in m_rowIDs.
    gtk_widget_set_name(row, id.c_str());
    return row;
}

GtkWidget* groupHeader(HelpGroup group)
{
    // The qualifier is needed: the new variable `title` is already in scope in its own initialiser
    // and hides the function of that name.
    std::string title(ostrel::title(group));
    auto* label = gtk_label_new(title.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_add_css_class(label, "heading");
    gtk_widget_add_css_class(label, "dim-label");
    gtk_widget_set_margin_start(label, 8);
    gtk_widget_set_margin_top(label, 12);
    gtk_widget_set_margin_bottom(label, 4);
    return label;
}

}

// The order matters towards the end: rebuildList() needs the search entry, the list and the
// scroller, and runs before "row-selected" is connected. showStoredTopic() comes last because it
// needs the stack, the title and the reader.
HelpWindow::HelpWindow(const SettingsContext& context, std::function<void()> destroyed)
    : openExternal([](const std::string& url) { g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr); })
    , m_context(context)
    , m_appearance(context.settings)
{
    auto* window = adw_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Ostrel MD Help");
    if (context.application)
        gtk_window_set_application(GTK_WINDOW(window), context.application);
    gtk_window_set_default_size(GTK_WINDOW(window), 920, 640);
    m_window = std::make_unique<OwnedWindow>(GTK_WINDOW(window), std::move(destroyed));

    auto* sidebar = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_size_request(sidebar, sidebarWidth, -1);
    auto* sidebarHeader = adw_header_bar_new();
    adw_header_bar_set_show_end_title_buttons(ADW_HEADER_BAR(sidebarHeader), FALSE);
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(sidebarHeader), adw_window_title_new("Ostrel MD Help", ""));
    gtk_box_append(GTK_BOX(sidebar), sidebarHeader);
    m_search = gtk_search_entry_new();
    g_object_set(m_search, "placeholder-text", "Search Help", nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_search), GTK_ACCESSIBLE_PROPERTY_LABEL, "Search Help", -1);
    gtk_widget_set_margin_start(m_search, 8);
    gtk_widget_set_margin_end(m_search, 8);
    gtk_widget_set_margin_bottom(m_search, 6);
    gtk_box_append(GTK_BOX(sidebar), m_search);
    m_list = gtk_list_box_new();
    // An extra reference keeps the list box valid after the user closes the window, because the
    // destructor still calls GTK functions on it.
    m_listHold = refGObject(m_list);
    gtk_widget_add_css_class(m_list, "navigation-sidebar");
    gtk_widget_set_name(m_list, "help.topics");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_list), GTK_ACCESSIBLE_PROPERTY_LABEL, "help.topics", -1);
    // The list box keeps a row's header only through its header function.
    gtk_list_box_set_header_func(GTK_LIST_BOX(m_list), [](GtkListBoxRow* row, GtkListBoxRow*, gpointer self) {
        const auto& headers = static_cast<HelpWindow*>(self)->m_rowHeaders;
        // A row outside the list has index -1, which becomes a huge unsigned number and fails the
        // range check below, so it gets no header.
        auto index = static_cast<std::size_t>(gtk_list_box_row_get_index(row));
        const bool heads = index < headers.size() && headers[index];
        // A header is made where one is due and missing, and removed where it is no longer due.
        // One already in place is left alone, which avoids building a new label at each pass.
        if (!heads) {
            if (gtk_list_box_row_get_header(row))
                gtk_list_box_row_set_header(row, nullptr);
        } else if (!gtk_list_box_row_get_header(row)) {
            gtk_list_box_row_set_header(row, groupHeader(*headers[index]));
        }
    }, this, nullptr);
    auto* scroller = gtk_scrolled_window_new();
    m_scroller = scroller;
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), m_list);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_box_append(GTK_BOX(sidebar), scroller);

    auto* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_hexpand(content, TRUE);
    auto* contentHeader = adw_header_bar_new();
    m_pageTitle = adw_window_title_new("", "");
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(contentHeader), m_pageTitle);
    gtk_box_append(GTK_BOX(content), contentHeader);
    m_detail = gtk_stack_new();
    gtk_widget_set_vexpand(m_detail, TRUE);
    m_placeholder = adw_status_page_new();
    adw_status_page_set_title(ADW_STATUS_PAGE(m_placeholder), "Choose a Topic");
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(m_placeholder), "help-about-symbolic");
    gtk_stack_add_named(GTK_STACK(m_detail), m_placeholder, "placeholder");
    m_reader = std::make_unique<ReaderWebView>(m_appearance.readerAppearance(), context.clock);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_reader->widget()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Help topic", -1);
    gtk_widget_set_vexpand(m_reader->widget(), TRUE);
    gtk_stack_add_named(GTK_STACK(m_detail), m_reader->widget(), "page");
    gtk_box_append(GTK_BOX(content), m_detail);

    auto* split = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_paned_set_start_child(GTK_PANED(split), sidebar);
    gtk_paned_set_end_child(GTK_PANED(split), content);
    // Extra width goes to the page when the window grows, and the divider can't be dragged below
    // the sidebar's least width.
    gtk_paned_set_resize_start_child(GTK_PANED(split), FALSE);
    gtk_paned_set_shrink_start_child(GTK_PANED(split), FALSE);
    gtk_paned_set_position(GTK_PANED(split), sidebarWidth);
    adw_window_set_content(ADW_WINDOW(window), split);

    rebuildList();
    m_signals.push_back(connectSignal(m_list, "row-selected", [this] { selectionChanged(); }));
    m_signals.push_back(connectSignal(m_search, "search-changed", [this] { rebuildList(); }));
    // Runs for changes made by a row, a link or other code that writes the setting, so page and
    // sidebar selection agree whatever the source.
    m_topicChanges = context.settings.observe(helpTopicKey, [this](std::string_view) {
        showStoredTopic();
        rebuildList();
    });
    // Draws the same topic again with the new appearance. While the placeholder is up there is no
    // topic to draw, and the next page reads the appearance itself.
    m_appearanceChanges = m_appearance.observe([this](std::string_view) {
        if (m_shown && m_readerView)
            m_readerView->update(pageInputs(*m_shown));
    });
    showStoredTopic();
}

// The scroll tick and the header function hold a plain `this`, so they are detached before
// anything else. The observers and signals follow, then the reader view, which works through
// m_reader's controller. m_reader goes last, after the window whose stack holds its widget.
HelpWindow::~HelpWindow()
{
    if (m_scrollTick)
        gtk_widget_remove_tick_callback(m_list, m_scrollTick);
    gtk_list_box_set_header_func(GTK_LIST_BOX(m_list), nullptr, nullptr, nullptr);
    m_topicChanges.reset();
    m_appearanceChanges.reset();
    m_signals.clear();
    m_readerView.reset();
    m_window.reset();
    m_reader.reset();
}

void HelpWindow::present()
{
    m_window->present();
}

std::string HelpWindow::selectedID() const
{
    return m_context.settings.stringValue(helpTopicKey, helpTopicDefault);
}

// GtkSearchEntry gives "search-changed" after a short delay, so the list is rebuilt here to have
// the results ready on return. The later signal rebuilds it again with the same text.
void HelpWindow::setQuery(std::string_view query)
{
    std::string text(query);
    gtk_editable_set_text(GTK_EDITABLE(m_search), text.c_str());
    rebuildList();
}

// Entry i of m_rowIDs and of m_rowHeaders describes row i, so both are cleared and filled in step
// with the list box. m_rebuilding stays set from the first removal to the final selection, because
// these steps can emit "row-selected".
void HelpWindow::rebuildList()
{
    m_rebuilding = true;
    while (auto* child = gtk_widget_get_first_child(m_list))
        gtk_list_box_remove(GTK_LIST_BOX(m_list), child);
    m_rowIDs.clear();
    m_rowHeaders.clear();
    std::string query = gtk_editable_get_text(GTK_EDITABLE(m_search));
    auto selected = selectedID();
    GtkWidget* selectedRow = nullptr;
    auto add = [&](const HelpTopic& topic, std::optional<HelpGroup> header) {
        auto* row = topicRow(topic);
        // Both entries are stored before the row is appended, so they are there when the list box
        // asks for its header.
        m_rowIDs.emplace_back(topic.id);
        m_rowHeaders.push_back(header);
        gtk_list_box_append(GTK_LIST_BOX(m_list), row);
        if (topic.id == selected)
            selectedRow = row;
    };
    if (query.empty()) {
        for (auto group : allHelpGroups) {
            bool first = true;
            for (const auto& topic : HelpTopic::topics(group)) {
                // The header travels with the group's first topic: a group with topics A and B
                // stores the group for A and nothing for B, and a group without topics gets no
                // heading. Search results carry none.
                add(topic, first ? std::optional(group) : std::nullopt);
                first = false;
            }
        }
    } else {
        for (const auto& topic : HelpTopic::search(query, m_context.bundle))
            add(topic, std::nullopt);
    }
    // A null row clears the selection when the search leaves out the current topic. The setting
    // and the page stay as they are.
    gtk_list_box_select_row(GTK_LIST_BOX(m_list), selectedRow ? GTK_LIST_BOX_ROW(selectedRow) : nullptr);
    gtk_list_box_invalidate_headers(GTK_LIST_BOX(m_list));
    m_rebuilding = false;
    scrollToSelected();
}

// Does nothing if a scroll is already waiting: that one looks up the selected row when it runs, so
// it also serves a list rebuilt in the meantime.
void HelpWindow::scrollToSelected()
{
    if (m_scrollTick)
        return;
    // Ticks come before a frame's layout: the second one sees the rows placed by the first frame.
    m_scrollFrames = 0;
    m_scrollTick = gtk_widget_add_tick_callback(m_list, [](GtkWidget*, GdkFrameClock*, gpointer self) -> gboolean {
        auto* window = static_cast<HelpWindow*>(self);
        if (++window->m_scrollFrames < 2)
            return G_SOURCE_CONTINUE;
        // Zeroed before the callback ends itself, so that a later call can schedule anew and the
        // destructor doesn't remove a callback that is already gone.
        window->m_scrollTick = 0;
        auto* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(window->m_list));
        graphene_rect_t bounds;
        if (row && gtk_widget_compute_bounds(GTK_WIDGET(row), window->m_list, &bounds)) {
            auto* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(window->m_scroller));
            // Moves no further than needed. In a long list scrolled to 0 in a view 500 high, a row
            // at 600 with height 36 ends at 636, so the list scrolls to 136; a row already in view
            // moves nothing.
            gtk_adjustment_clamp_page(adjustment, bounds.origin.y, bounds.origin.y + bounds.size.height);
        }
        return G_SOURCE_REMOVE;
    }, this, nullptr);
}

// Writes the setting and leaves showing the page to its observer. That observer rebuilds the list,
// but m_rebuilding makes this method return at once then, so the two don't call each other without
// end.
void HelpWindow::selectionChanged()
{
    if (m_rebuilding)
        return;
    auto* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(m_list));
    // Clearing the selection keeps the page.
    if (!row)
        return;
    auto index = static_cast<std::size_t>(gtk_list_box_row_get_index(row));
    if (index < m_rowIDs.size())
        m_context.settings.setString(helpTopicKey, m_rowIDs[index]);
}

// Gathers the topic's text, a document name of its own ("help-" and the topic's id), its address
// and the current appearance. The callbacks capture `this`, which is why the destructor drops the
// reader view while the window object is still whole.
ReaderView::Inputs HelpWindow::pageInputs(const HelpTopic& topic)
{
    ReaderView::Inputs inputs;
    inputs.document = ReaderDocument { topic.pageText(m_context.bundle), "help-" + std::string(topic.id),
        topic.pageURL(m_context.bundle) };
    inputs.appearance = m_appearance.readerAppearance();
    inputs.allowsRemoteImages = false;
    inputs.onNavigationRequest = [this](const std::string& url) { openLink(url); };
    // The page reports the links a person activates; only those are followed.
    inputs.onEvent = [this](const ReaderEvent& event) {
        if (const auto* link = std::get_if<ReaderEvent::Link>(&event.value))
            openLink(link->target);
    };
    return inputs;
}

// A stored id that matches no topic brings up the placeholder. Clearing m_shown stops redraws on
// appearance changes, and dropping the reader view makes the next page start with appear() again.
void HelpWindow::showStoredTopic()
{
    auto topic = HelpTopic::topic(selectedID());
    if (!topic) {
        m_shown.reset();
        m_readerView.reset();
        adw_window_title_set_title(ADW_WINDOW_TITLE(m_pageTitle), "");
        gtk_stack_set_visible_child_name(GTK_STACK(m_detail), "placeholder");
        return;
    }
    showPage(*topic);
}

void HelpWindow::showPage(const HelpTopic& topic)
{
    std::string title(topic.title);
    adw_window_title_set_title(ADW_WINDOW_TITLE(m_pageTitle), title.c_str());
    gtk_stack_set_visible_child_name(GTK_STACK(m_detail), "page");
    // Kept so that the appearance observer can build the inputs for this topic again.
    m_shown = topic;
    // A new view must be started with appear(); while it lives, later topics go through update()
    // on the same view.
    if (!m_readerView) {
        m_readerView = std::make_unique<SystemSchemeReaderView>(m_reader->controller());
        m_readerView->appear(pageInputs(topic));
        return;
    }
    m_readerView->update(pageInputs(topic));
}

ReaderController& HelpWindow::readerController()
{
    return m_reader->controller();
}

// g_strcmp0 also takes a null name, which the stack gives when it has no visible page.
bool HelpWindow::showsPlaceholder() const
{
    return g_strcmp0(gtk_stack_get_visible_child_name(GTK_STACK(m_detail)), "placeholder") == 0;
}

// A topic link takes the same path as a click in the sidebar: it writes the setting, and the
// observer shows the page. An external link goes to openExternal, which may be empty, and an
// ignored one changes nothing.
void HelpWindow::openLink(const std::string& url)
{
    Logger(LogCategory::app).debug("Help: link to %{public}s", url);
    auto target = helpLinkTarget(url);
    switch (target.kind) {
    case HelpLinkTarget::Kind::topic:
        m_context.settings.setString(helpTopicKey, target.topic);
        break;
    case HelpLinkTarget::Kind::external:
        if (openExternal)
            openExternal(url);
        break;
    case HelpLinkTarget::Kind::ignored:
        break;
    }
}

}
