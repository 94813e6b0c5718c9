/*
 * Builds the sheet's window once and then redraws it from the model. Clicks, menu actions and row
 * selections call the model, whose change notices run update(); that picks the visible page,
 * rebuilds the rows if the versions differ, restores the selection and opens whichever dialog the
 * model's state calls for. Dialog answers go back to the model after the dialog's field is
 * emptied, since that field is what marks a dialog as open. Rows, `m_rowIDs` and `m_headings`
 * share one index and must change together. `m_updatingList` separates selections made by code
 * from those made by a person.
 */
#include <HistoryViews/VersionHistorySheetView.h>

#include "ReaderWebViewPage.h"

#include <HistoryViews/VersionRow.h>

#include <AppModel/StoredAppearance.h>

#include <FileCommands/FileSaveDialog.h>

#include <PlatformKit/MainLoop.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace ostrel {

namespace {

// The label is what assistive technology reads, while the identifier becomes the widget's name,
// which CSS can match too. The -1 ends the variable argument list.
void setAccessibleName(GtkWidget* widget, const char* name, const char* identifier)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
    gtk_widget_set_name(widget, identifier);
}

// Expands both ways so that the message fills the whole window when it is the visible page of the
// content stack.
GtkWidget* statusPage(const char* title, const char* icon, const char* description)
{
    auto* page = adw_status_page_new();
    adw_status_page_set_title(ADW_STATUS_PAGE(page), title);
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(page), icon);
    adw_status_page_set_description(ADW_STATUS_PAGE(page), description);
    gtk_widget_set_hexpand(page, TRUE);
    gtk_widget_set_vexpand(page, TRUE);
    return page;
}

GtkWidget* versionRowWidget(const VersionRow& row)
{
    auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    gtk_widget_set_margin_top(box, 2);
    gtk_widget_set_margin_bottom(box, 2);
    auto* icon = gtk_image_new_from_icon_name(std::string(row.symbol()).c_str());
    gtk_widget_set_size_request(icon, 18, -1);
    gtk_widget_add_css_class(icon, "dim-label");
    gtk_box_append(GTK_BOX(box), icon);

    auto* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    // Title and detail are kept in locals because they are used twice: in the labels and in the
    // accessible name. A title "Draft" with the detail "10:42" is announced as "Draft, 10:42".
    auto title = row.title();
    auto* titleLabel = gtk_label_new(title.c_str());
    gtk_label_set_xalign(GTK_LABEL(titleLabel), 0);
    if (row.isNamed())
        gtk_widget_add_css_class(titleLabel, "heading");
    auto detail = row.detail();
    auto* detailLabel = gtk_label_new(detail.c_str());
    gtk_label_set_xalign(GTK_LABEL(detailLabel), 0);
    // One line with an ellipsis lets a long detail be cut to the column's width instead of forcing
    // the row wider.
    gtk_label_set_single_line_mode(GTK_LABEL(detailLabel), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(detailLabel), PANGO_ELLIPSIZE_END);
    gtk_widget_add_css_class(detailLabel, "caption");
    gtk_widget_add_css_class(detailLabel, "dim-label");
    gtk_box_append(GTK_BOX(lines), titleLabel);
    gtk_box_append(GTK_BOX(lines), detailLabel);
    gtk_box_append(GTK_BOX(box), lines);

    // The row itself carries the name: it is what a screen reader lands on and selects.
    auto* listRow = gtk_list_box_row_new();
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(listRow), box);
    auto accessible = title + ", " + detail;
    setAccessibleName(listRow, accessible.c_str(), "history.version");
    return listRow;
}

}

VersionHistorySheetView::VersionHistorySheetView(GtkWindow* parent, VersionHistorySheetModel& model,
    std::function<void()> onDone, PageMaker makePage)
    : m_model(model)
    , m_onDone(std::move(onDone))
    , m_makePage(std::move(makePage))
{
    // Everything below relies on the widgets, so they are built first; update() and the page
    // factory use the pointers set here without checking them.
    build();
    // Without a parent the sheet opens as an independent window that blocks no other.
    if (parent) {
        gtk_window_set_transient_for(m_window.get(), parent);
        gtk_window_set_modal(m_window.get(), TRUE);
    }
    // Installed before open() so that the model can ask for a page from then on. The model
    // receives ownership of the page, while its widget is placed in this view's `m_pageBox`. The
    // lambda uses `this`, so it must not be called after the view is gone.
    m_model.setPageFactory([this]() -> std::unique_ptr<VersionPreviewPage> {
        std::unique_ptr<VersionPreviewPage> page;
        GtkWidget* widget = nullptr;
        if (m_makePage) {
            std::tie(page, widget) = m_makePage();
        } else {
            // Appearance and image rules are read from the model each time a page is made, not
            // once when the sheet is built.
            auto reader = std::make_unique<ReaderWebViewPage>(StoredAppearance(m_model.settings()).readerAppearance(),
                m_model.loadRemoteImages(), m_model.localImageAccess());
            // The widget is taken while `reader` still points to the page; the next line empties
            // it and keeps only the base type.
            widget = reader->widget();
            page = std::move(reader);
        }
        // A page maker may return no widget, in which case the page is handed over without being
        // shown in the column.
        if (widget) {
            gtk_widget_set_hexpand(widget, TRUE);
            gtk_widget_set_vexpand(widget, TRUE);
            gtk_box_append(m_pageBox, widget);
        }
        return page;
    });
    // The explicit update() draws the first state even if no change is ever reported. open() comes
    // last, so changes it causes find a subscribed and visible view.
    m_changes = m_model.observeChanges([this] { update(); });
    update();
    gtk_window_present(m_window.get());
    m_model.open();
}

VersionHistorySheetView::~VersionHistorySheetView()
{
    // The list outlives this object until its window is finalised.
    gtk_list_box_set_header_func(m_list, nullptr, nullptr, nullptr);
    // The subscription and the handlers are dropped before any window is destroyed, so destroying
    // the windows cannot call back into an object that is being torn down. The dialogs go before
    // the window they belong to.
    m_changes = {};
    m_nameResponse.disconnect();
    m_messageResponse.disconnect();
    m_connections.clear();
    if (m_nameDialog)
        gtk_window_destroy(GTK_WINDOW(m_nameDialog.get()));
    if (m_messageDialog)
        gtk_window_destroy(GTK_WINDOW(m_messageDialog.get()));
    if (m_window)
        gtk_window_destroy(m_window.get());
}

void VersionHistorySheetView::dismiss()
{
    // Posted rather than called directly, because `onDone` may delete this view while one of its
    // signal handlers is still on the stack. The lambda holds its own copy, which stays callable
    // after the view is gone.
    if (m_onDone)
        MainLoop::post([done = m_onDone] { done(); });
    // Destroyed rather than hidden: a hidden window left among the toolkit's windows is handed to a
    // screen reader that counted them before, and crashes the toolkit. The widgets live on with
    // this view's reference.
    gtk_window_destroy(m_window.get());
}

std::string VersionHistorySheetView::visibleContent() const
{
    const char* name = gtk_stack_get_visible_child_name(m_content);
    // GTK returns null when the stack has no visible child, and a std::string must not be built
    // from null.
    return name ? name : "";
}

void VersionHistorySheetView::build()
{
    m_window = refGObject(GTK_WINDOW(gtk_window_new()));
    gtk_widget_set_name(GTK_WIDGET(m_window.get()), "history.sheet");
    gtk_window_set_title(m_window.get(), "Version History");

    auto* header = adw_header_bar_new();
    m_windowTitle = ADW_WINDOW_TITLE(adw_window_title_new("Version History", m_model.location().displayName.c_str()));
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), GTK_WIDGET(m_windowTitle));
    // The window's own close button is left out, so the header offers only Done.
    adw_header_bar_set_show_end_title_buttons(ADW_HEADER_BAR(header), FALSE);
    auto* done = gtk_button_new_with_label("Done");
    setAccessibleName(done, "Done", "history.done");
    adw_header_bar_pack_start(ADW_HEADER_BAR(header), done);
    m_toolbarDone = done;
    m_connections.push_back(connectSignal(done, "clicked", [this] { dismiss(); }));
    gtk_window_set_titlebar(m_window.get(), header);

    // The names given to the three pages are the strings update() selects by and visibleContent()
    // returns; they have to stay the same in all three places.
    m_content = GTK_STACK(gtk_stack_new());
    gtk_stack_add_named(m_content,
        statusPage("Version History Is Unavailable", "dialog-warning-symbolic",
            "The history store could not be opened on this device."),
        "unavailable");
    gtk_stack_add_named(m_content,
        statusPage("No Versions Yet", "document-open-recent-symbolic",
            "Ostrel MD keeps a version when the file is opened, when you save, and when another app changes it."),
        "empty");

    auto* split = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    auto* columns = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_vexpand(columns, TRUE);
    gtk_box_append(GTK_BOX(columns), buildPreviewColumn());
    gtk_box_append(GTK_BOX(columns), gtk_separator_new(GTK_ORIENTATION_VERTICAL));
    auto* scroller = gtk_scrolled_window_new();
    gtk_widget_set_size_request(scroller, 300, -1);
    gtk_widget_set_hexpand(scroller, FALSE);
    m_list = GTK_LIST_BOX(gtk_list_box_new());
    gtk_list_box_set_selection_mode(m_list, GTK_SELECTION_SINGLE);
    gtk_widget_add_css_class(GTK_WIDGET(m_list), "navigation-sidebar");
    // Each day's first row carries the day's heading above it.
    gtk_list_box_set_header_func(m_list, [](GtkListBoxRow* row, GtkListBoxRow*, gpointer data) {
        // GTK takes a plain function pointer here, so the lambda captures nothing and receives the
        // view through `data`. That pointer is why the destructor must remove the function.
        auto* view = static_cast<VersionHistorySheetView*>(data);
        auto index = static_cast<std::size_t>(gtk_list_box_row_get_index(row));
        // GTK may ask for headers while rows and headings are out of step during a rebuild, so the
        // index is checked. A row outside the list has index -1, which becomes a huge size_t and
        // fails the same check.
        if (index >= view->m_headings.size() || view->m_headings[index].empty()) {
            // A row that continues a day must have any earlier header cleared, or it would keep a
            // heading from a previous layout.
            gtk_list_box_row_set_header(row, nullptr);
            return;
        }
        auto* label = gtk_label_new(view->m_headings[index].c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_widget_add_css_class(label, "heading");
        gtk_widget_set_margin_top(label, 8);
        gtk_widget_set_margin_bottom(label, 4);
        gtk_widget_set_margin_start(label, 6);
        gtk_list_box_row_set_header(row, label);
    }, this, nullptr);
    setAccessibleName(GTK_WIDGET(m_list), "Versions", "history.list");
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(m_list));
    gtk_box_append(GTK_BOX(columns), scroller);
    m_connections.push_back(connectSignal(m_list, "row-selected", [this](GtkListBox*, GtkListBoxRow* row) {
        // The signal also arrives with a null row when the selection is cleared. Neither that nor
        // a selection made by update() is a person's choice, so the model is not told.
        if (m_updatingList || !row)
            return;
        auto index = gtk_list_box_row_get_index(row);
        if (index >= 0 && static_cast<std::size_t>(index) < m_rowIDs.size())
            m_model.select(m_rowIDs[static_cast<std::size_t>(index)]);
    }));
    gtk_box_append(GTK_BOX(split), columns);
    m_actionBar = buildActionBar();
    gtk_box_append(GTK_BOX(split), m_actionBar);
    gtk_stack_add_named(m_content, split, "versions");

    gtk_window_set_child(m_window.get(), GTK_WIDGET(m_content));
    addActions();

    // Escape dismisses the sheet, as its Done buttons do.
    auto* keys = gtk_event_controller_key_new();
    // Returning FALSE lets other keys travel on to the focused widget; TRUE ends the handling of
    // Escape here.
    m_connections.push_back(connectSignal(keys, "key-pressed",
        [this](GtkEventControllerKey*, guint key, guint, GdkModifierType) -> gboolean {
            if (key != GDK_KEY_Escape)
                return FALSE;
            dismiss();
            return TRUE;
        }));
    gtk_widget_add_controller(GTK_WIDGET(m_window.get()), keys);
    // TRUE stops GTK's default close handling, as dismiss() has already destroyed the window.
    // Closing through the window manager therefore runs `onDone` just as the buttons do.
    m_connections.push_back(connectSignal(m_window.get(), "close-request", [this](GtkWindow*) -> gboolean {
        dismiss();
        return TRUE;
    }));
}

GtkWidget* VersionHistorySheetView::buildPreviewColumn()
{
    // Holds a spinner and the actual preview under the names "progress" and "preview", between
    // which updateDetail() switches.
    m_preview = GTK_STACK(gtk_stack_new());
    gtk_widget_set_hexpand(GTK_WIDGET(m_preview), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(m_preview), TRUE);
    auto* spinner = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(spinner));
    gtk_widget_set_halign(spinner, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(spinner, GTK_ALIGN_CENTER);
    gtk_stack_add_named(m_preview, spinner, "progress");

    auto* pane = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    auto* heading = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_margin_start(heading, 16);
    gtk_widget_set_margin_end(heading, 16);
    gtk_widget_set_margin_top(heading, 10);
    gtk_widget_set_margin_bottom(heading, 10);
    auto* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_widget_set_hexpand(lines, TRUE);
    m_title = GTK_LABEL(gtk_label_new(""));
    gtk_widget_add_css_class(GTK_WIDGET(m_title), "heading");
    m_detail = GTK_LABEL(gtk_label_new(""));
    m_note = GTK_LABEL(gtk_label_new(""));
    for (auto* label : { m_title, m_detail, m_note }) {
        gtk_label_set_xalign(label, 0);
        gtk_box_append(GTK_BOX(lines), GTK_WIDGET(label));
    }
    for (auto* label : { m_detail, m_note }) {
        gtk_widget_add_css_class(GTK_WIDGET(label), "caption");
        gtk_widget_add_css_class(GTK_WIDGET(label), "dim-label");
    }
    gtk_label_set_wrap(m_note, TRUE);
    gtk_widget_set_name(GTK_WIDGET(m_note), "history.note");
    gtk_box_append(GTK_BOX(heading), lines);
    m_showChanges = GTK_CHECK_BUTTON(gtk_check_button_new_with_label("Show Changes"));
    gtk_widget_set_valign(GTK_WIDGET(m_showChanges), GTK_ALIGN_START);
    setAccessibleName(GTK_WIDGET(m_showChanges), "Show Changes", "history.showChanges");
    // This also fires when updateDetail() sets the button, but then the model already holds the
    // same value.
    m_connections.push_back(connectSignal(m_showChanges, "toggled", [this](GtkCheckButton* button) {
        m_model.setShowChanges(gtk_check_button_get_active(button));
    }));
    gtk_box_append(GTK_BOX(heading), GTK_WIDGET(m_showChanges));
    gtk_box_append(GTK_BOX(pane), heading);
    gtk_box_append(GTK_BOX(pane), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
    // Stays empty until the model calls the page factory, which appends the page's widget here.
    m_pageBox = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_widget_set_vexpand(GTK_WIDGET(m_pageBox), TRUE);
    gtk_box_append(GTK_BOX(pane), GTK_WIDGET(m_pageBox));
    gtk_stack_add_named(m_preview, pane, "preview");
    return GTK_WIDGET(m_preview);
}

GtkWidget* VersionHistorySheetView::buildActionBar()
{
    auto* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    // The four margin setters share one signature, so they can be looped over as function
    // pointers.
    for (auto* setMargin : { gtk_widget_set_margin_start, gtk_widget_set_margin_end, gtk_widget_set_margin_top,
             gtk_widget_set_margin_bottom })
        setMargin(bar, 12);

    // The "history." prefix refers to the action group that addActions() inserts into the window
    // under that name. An item whose action is missing from the group would be shown disabled.
    auto menu = adoptGObject(g_menu_new());
    g_menu_append(menu.get(), "Name This Version…", "history.name");
    g_menu_append(menu.get(), "Make a Copy…", "history.copy");
    g_menu_append(menu.get(), "Copy Text", "history.copyText");
    m_more = GTK_MENU_BUTTON(gtk_menu_button_new());
    gtk_menu_button_set_icon_name(m_more, "view-more-symbolic");
    gtk_menu_button_set_menu_model(m_more, G_MENU_MODEL(menu.get()));
    gtk_widget_set_tooltip_text(GTK_WIDGET(m_more), "More");
    setAccessibleName(GTK_WIDGET(m_more), "More", "history.more");
    gtk_box_append(GTK_BOX(bar), GTK_WIDGET(m_more));

    // The empty expanding box takes up the spare width and pushes Done and Restore to the far end.
    auto* spacer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_hexpand(spacer, TRUE);
    gtk_box_append(GTK_BOX(bar), spacer);

    auto* done = gtk_button_new_with_label("Done");
    setAccessibleName(done, "Done", "history.actionDone");
    m_connections.push_back(connectSignal(done, "clicked", [this] { dismiss(); }));
    gtk_box_append(GTK_BOX(bar), done);

    m_restore = GTK_BUTTON(gtk_button_new_with_label("Restore This Version"));
    gtk_widget_add_css_class(GTK_WIDGET(m_restore), "suggested-action");
    gtk_widget_set_name(GTK_WIDGET(m_restore), "history.restore");
    m_connections.push_back(connectSignal(m_restore, "clicked", [this] { m_model.restoreShown(); }));
    gtk_box_append(GTK_BOX(bar), GTK_WIDGET(m_restore));
    return bar;
}

void VersionHistorySheetView::addActions()
{
    auto group = adoptGObject(g_simple_action_group_new());
    struct Entry {
        const char* name;
        std::function<void()> activate;
    };
    const Entry entries[] = {
        { "name", [this] { m_model.beginNaming(); } },
        { "copy", [this] { m_model.makeCopy(); } },
        { "copyText",
            [this] {
                // With no text to copy the clipboard keeps its present content.
                auto text = m_model.textToCopy();
                if (!text)
                    return;
                auto* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(m_window.get()));
                gdk_clipboard_set_text(clipboard, text->c_str());
            } },
    };
    for (const auto& entry : entries) {
        auto action = adoptGObject(g_simple_action_new(entry.name, nullptr));
        // Copies the function out of `entries`, which is local and gone by the time an action is
        // activated.
        m_connections.push_back(connectSignal(action.get(), "activate",
            [activate = entry.activate](GSimpleAction*, GVariant*) { activate(); }));
        g_action_map_add_action(G_ACTION_MAP(group.get()), G_ACTION(action.get()));
    }
    // Inserted on the window because GTK looks for an action group upwards from the widget that
    // uses it, so the menu in the action bar finds it.
    gtk_widget_insert_action_group(GTK_WIDGET(m_window.get()), "history", G_ACTION_GROUP(group.get()));
}

void VersionHistorySheetView::update()
{
    // A missing store takes precedence over an empty history: if both apply, the page is
    // "unavailable".
    const char* content = "versions";
    if (!m_model.hasStore())
        content = "unavailable";
    else if (m_model.showsMessage())
        content = "empty";
    gtk_stack_set_visible_child_name(m_content, content);
    // The action bar has its own Done; the toolbar's serves the states without one.
    gtk_widget_set_visible(m_toolbarDone, std::string_view(content) != "versions");
    if (m_model.showsMessage())
        gtk_window_set_default_size(m_window.get(), 460, 320);
    else
        gtk_window_set_default_size(m_window.get(), 980, 680);

    // `m_listed` is a copy of the versions the rows were built from. Comparing it first means that
    // a change of selection or detail alone does not throw away the rows.
    if (m_listed != m_model.versions())
        rebuildList();
    // Follows the model's selection, also after a rebuild has replaced the rows. If the model has
    // no selection, or one that is not listed, the list's own selection is left alone.
    for (std::size_t index = 0; index < m_rowIDs.size(); ++index) {
        if (m_model.selection() && m_rowIDs[index] == *m_model.selection()) {
            auto* row = gtk_list_box_get_row_at_index(m_list, static_cast<int>(index));
            if (row && gtk_list_box_get_selected_row(m_list) != row) {
                // Selecting a row emits "row-selected" at once, and without the flag the model
                // would be asked to select what it has already selected.
                m_updatingList = true;
                gtk_list_box_select_row(m_list, row);
                m_updatingList = false;
            }
        }
    }
    updateDetail();

    // Changes can arrive while a dialog is open, so each one is opened only if its field is empty.
    // The show methods rely on the checks here and read the model's optional values without
    // testing them.
    if (m_model.naming() && !m_nameDialog)
        showNamePrompt();
    if (m_model.message() && !m_messageDialog)
        showMessage();
    if (m_model.copying() && !m_exporter)
        showExporter();
}

void VersionHistorySheetView::rebuildList()
{
    // Removing the selected row changes the selection, and the handler must not take that for a
    // person's choice.
    m_updatingList = true;
    // The remaining rows move up after each removal, so index 0 is always the next one until none
    // is left.
    while (auto* row = gtk_list_box_get_row_at_index(m_list, 0))
        gtk_list_box_remove(m_list, GTK_WIDGET(row));
    m_listed = m_model.versions();
    m_rowIDs.clear();
    // Collected separately and moved into place once the rows exist. With two versions on Monday
    // and one on Sunday it becomes { "Monday", "", "Sunday" }, so rows 0 and 2 get a heading.
    std::vector<std::string> headings;
    for (const auto& day : m_model.days()) {
        for (std::size_t index = 0; index < day.versions.size(); ++index) {
            const auto& version = day.versions[index];
            VersionRow row { version, m_model.restoredFromVersion(version) };
            gtk_list_box_append(m_list, versionRowWidget(row));
            m_rowIDs.push_back(version.id);
            headings.push_back(index == 0 ? day.title : std::string());
        }
    }
    m_headings = std::move(headings);
    // Headers set while rows were being appended may have come from the old headings, so GTK is
    // made to ask for them again.
    gtk_list_box_invalidate_headers(m_list);
    m_updatingList = false;
}

void VersionHistorySheetView::updateDetail()
{
    const auto& shown = m_model.shown();
    // The version's data and the page may arrive at different times; the spinner stays until both
    // are there.
    bool showing = shown && m_model.page();
    gtk_stack_set_visible_child_name(m_preview, showing ? "preview" : "progress");
    gtk_widget_set_sensitive(GTK_WIDGET(m_more), shown.has_value());
    gtk_button_set_label(m_restore, m_model.restoreTitle().c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_restore), GTK_ACCESSIBLE_PROPERTY_LABEL,
        m_model.restoreTitle().c_str(), -1);
    gtk_widget_set_sensitive(GTK_WIDGET(m_restore), m_model.restoreEnabled());
    // Setting the button only on a difference avoids a needless "toggled" signal on each update.
    if (gtk_check_button_get_active(m_showChanges) != m_model.showChanges())
        gtk_check_button_set_active(m_showChanges, m_model.showChanges());
    // The labels keep their old text here, which is hidden because the spinner page is showing.
    if (!shown)
        return;
    VersionRow row { shown->version, m_model.restoredFromVersion(shown->version) };
    gtk_label_set_text(m_title, row.title().c_str());
    gtk_label_set_text(m_detail, row.detail().c_str());
    gtk_label_set_text(m_note, shown->version.note.value_or("").c_str());
    gtk_widget_set_visible(GTK_WIDGET(m_note), shown->version.note.has_value());
    // A version with no predecessor has nothing to be compared with, so the switch is disabled for
    // it.
    gtk_widget_set_sensitive(GTK_WIDGET(m_showChanges), m_model.previousVersion(shown->version.id).has_value());
}

void VersionHistorySheetView::showNamePrompt()
{
    // "Remove Name" is offered only for a version that already has a name.
    bool hadName = m_model.naming()->name.has_value();
    m_nameDialog = refGObject(ADW_MESSAGE_DIALOG(adw_message_dialog_new(m_window.get(), "Name This Version",
        "A named version is kept however much history there is.")));
    gtk_window_set_modal(GTK_WINDOW(m_nameDialog.get()), TRUE);
    auto* entry = gtk_entry_new();
    gtk_editable_set_text(GTK_EDITABLE(entry), m_model.nameText().c_str());
    // Enter in the field gives the default response, "save".
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, "Name", -1);
    m_nameField = GTK_EDITABLE(entry);
    adw_message_dialog_set_extra_child(m_nameDialog.get(), entry);
    adw_message_dialog_add_response(m_nameDialog.get(), "cancel", "Cancel");
    if (hadName) {
        adw_message_dialog_add_response(m_nameDialog.get(), "remove", "Remove Name");
        adw_message_dialog_set_response_appearance(m_nameDialog.get(), "remove", ADW_RESPONSE_DESTRUCTIVE);
    }
    adw_message_dialog_add_response(m_nameDialog.get(), "save", "Save");
    adw_message_dialog_set_default_response(m_nameDialog.get(), "save");
    adw_message_dialog_set_close_response(m_nameDialog.get(), "cancel");
    m_nameResponse = connectSignal(m_nameDialog.get(), "response", [this](AdwMessageDialog*, const char* response) {
        std::string_view answer(response);
        // The text is copied before the dialog is released, because the field belongs to the
        // dialog and may go with it.
        std::string text = m_nameField ? gtk_editable_get_text(m_nameField) : "";
        m_nameField = nullptr;
        m_nameResponse.disconnect();
        m_nameDialog.reset();
        m_model.setNameText(text);
        // Saving passes the text and removing passes nullopt. Any other answer cancels, including
        // closing the dialog, which responds with "cancel".
        if (answer == "save")
            m_model.saveName(text);
        else if (answer == "remove")
            m_model.saveName(std::nullopt);
        else
            m_model.cancelNaming();
    });
    gtk_window_present(GTK_WINDOW(m_nameDialog.get()));
}

void VersionHistorySheetView::showMessage()
{
    m_messageDialog = refGObject(ADW_MESSAGE_DIALOG(adw_message_dialog_new(m_window.get(), m_model.message()->c_str(), nullptr)));
    gtk_window_set_modal(GTK_WINDOW(m_messageDialog.get()), TRUE);
    adw_message_dialog_add_response(m_messageDialog.get(), "ok", "OK");
    adw_message_dialog_set_close_response(m_messageDialog.get(), "ok");
    m_messageResponse = connectSignal(m_messageDialog.get(), "response", [this](AdwMessageDialog*, const char*) {
        // The field is emptied before dismissMessage(), so an update() from that call can open a
        // dialog for a further message.
        m_messageResponse.disconnect();
        m_messageDialog.reset();
        m_model.dismissMessage();
    });
    gtk_window_present(GTK_WINDOW(m_messageDialog.get()));
}

void VersionHistorySheetView::showExporter()
{
    // A copy name of "Notes" is suggested as "Notes.md".
    m_exporter = std::make_unique<FileSaveDialog>(m_window.get(), "Make a Copy", m_model.copyName() + ".md", std::string(),
        [this](std::optional<std::filesystem::path> chosen) {
            // `chosen` is empty when no file was picked, and the model may have stopped copying
            // while the dialog was open; nothing is written in either case.
            if (chosen && m_model.copying()) {
                auto file = adoptGObject(g_file_new_for_path(chosen->c_str()));
                const auto& data = m_model.copying()->data;
                // A failed save is not reported.
                g_file_replace_contents(file.get(), data.data(), data.size(), nullptr, FALSE, G_FILE_CREATE_NONE,
                    nullptr, nullptr, nullptr);
            }
            // The panel is let go once its answer has been delivered.
            MainLoop::post([closed = std::shared_ptr<FileSaveDialog>(std::move(m_exporter))] { });
            // `m_exporter` is already empty at this point, since the dialog was moved into the
            // posted lambda. It thus outlives the callback running inside it, and a later copy can
            // open a new one. finishCopying() runs whether or not a file was chosen.
            m_model.finishCopying();
        });
}

}
