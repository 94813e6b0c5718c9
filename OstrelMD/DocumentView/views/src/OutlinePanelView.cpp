/*
 * Shows a document's headings and the documents linking to it in one GTK list, with a placeholder
 * page while no document is set. Observers on the session and the backlinks model compare a fresh
 * snapshot with the one shown and build rows again where they differ. m_rows mirrors the list box
 * position for position, and m_headingsEnd and m_backlinksStart divide it into sections. Headings
 * past the first batch are inserted later from a tick callback or an idle source, while a second
 * tick callback scrolls the marked one into view. Selection changes made by the code run under
 * m_selecting, so that rowSelected passes over them.
 */
#include <DocumentView/OutlinePanelView.h>

#include <PlatformKit/FileDisplayText.h>

#include <AppModel/AppModel.h>

#include <algorithm>
#include <utility>

namespace ostrel {

OutlinePanelView::OutlinePanelView(ReaderSession& session, AppModel& model, Clock& clock, Actions actions)
    : m_session(session)
    , m_backlinks(model, clock)
    , m_actions(std::move(actions))
    , m_root(refGObject(GTK_STACK(gtk_stack_new())))
    , m_follow(clock)
{
    gtk_widget_set_name(widget(), "outlinePanel");
    auto* none = gtk_label_new("No document");
    gtk_widget_add_css_class(none, "dim-label");
    gtk_widget_set_hexpand(none, TRUE);
    gtk_widget_set_vexpand(none, TRUE);
    gtk_stack_add_named(m_root.get(), none, "none");

    m_list = GTK_LIST_BOX(gtk_list_box_new());
    gtk_widget_add_css_class(GTK_WIDGET(m_list), "navigation-sidebar");
    gtk_list_box_set_selection_mode(m_list, GTK_SELECTION_SINGLE);
    gtk_list_box_set_activate_on_single_click(m_list, TRUE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_list), GTK_ACCESSIBLE_PROPERTY_LABEL, "Outline", -1);
    auto* scroller = gtk_scrolled_window_new();
    m_scroller = GTK_SCROLLED_WINDOW(scroller);
    // With no horizontal scrolling the rows get the width of the panel, which is what makes the
    // heading labels wrap and ellipsize.
    gtk_scrolled_window_set_policy(m_scroller, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(m_scroller, GTK_WIDGET(m_list));
    gtk_stack_add_named(m_root.get(), scroller, "outline");
    // A person scrolling the list: the wheel over it, or a press on its scroll bar.
    auto* wheel = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
    // The capture phase sees the wheel before the scrolled window uses it up. The handler returns
    // FALSE, so the list still scrolls.
    gtk_event_controller_set_propagation_phase(wheel, GTK_PHASE_CAPTURE);
    m_signals.push_back(connectSignal(wheel, "scroll", [this](GtkEventControllerScroll*, double, double) -> gboolean {
        m_follow.personScrolled();
        return FALSE;
    }));
    gtk_widget_add_controller(scroller, wheel);
    auto* press = gtk_gesture_click_new();
    // Captured for the same reason: the scroll bar's own gestures could claim the press before a
    // later phase saw it.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    m_signals.push_back(connectSignal(press, "pressed", [this](GtkGestureClick*, int, double, double) { m_follow.personScrolled(); }));
    gtk_widget_add_controller(gtk_scrolled_window_get_vscrollbar(m_scroller), GTK_EVENT_CONTROLLER(press));

    m_signals.push_back(connectSignal(m_list, "row-selected", [this](GtkListBox*, GtkListBoxRow* row) { rowSelected(row); }));
    m_signals.push_back(connectSignal(m_list, "row-activated", [this](GtkListBox*, GtkListBoxRow* row) { rowActivated(row); }));
    // The panel has a window to watch by the time it is mapped. Clearing m_revealed makes the
    // marked heading count as not yet shown, whatever was revealed before the panel was hidden.
    m_signals.push_back(connectSignal(widget(), "map", [this] {
        watchWindow();
        m_backlinks.appear();
        m_revealed.reset();
        revealCurrentHeading();
    }));
    m_signals.push_back(connectSignal(widget(), "unmap", [this] { m_backlinks.disappear(); }));
    // Rows still to be built go on in frames while the list shows, and between them while not.
    m_signals.push_back(connectSignal(m_list, "map", [this] { scheduleBuilding(); }));
    // GTK updates the mapped flag before this handler runs, so scheduleBuilding reads the new
    // state and moves the remaining work from the tick callback to an idle source.
    m_signals.push_back(connectSignal(m_list, "unmap", [this] { scheduleBuilding(); }));

    m_headings = session.headings.observe([this](const HeadingList&) { headingsChanged(); });
    m_headingsDocument = session.headingsDocument.observe([this](const std::optional<Uuid>&) { headingsChanged(); });
    m_current = session.currentHeadingID.observe([this](const std::optional<std::string>&) { showCurrentHeading(); });
    m_answer = m_backlinks.answer().observe([this](const BacklinksModel::Answer&) { backlinksChanged(); });
    rebuild();
}

// The tick callbacks and the idle source hold a bare pointer to this object, so they are removed
// before the members go. The signal handlers capture it too and are disconnected here, as the
// widgets may live on in a parent.
OutlinePanelView::~OutlinePanelView()
{
    if (m_revealTick)
        gtk_widget_remove_tick_callback(GTK_WIDGET(m_list), m_revealTick);
    stopBuilding();
    m_signals.clear();
    m_windowActivity.disconnect();
}

void OutlinePanelView::setPointer(std::optional<Uuid> pointer)
{
    if (pointer == m_backlinks.pointer())
        return;
    // The backlinks model holds the panel's document, and rebuild reads it from there, so it has
    // to be set first.
    m_backlinks.setPointer(pointer);
    rebuild();
}

// The window coming back to the front recomputes the backlinks; its first state does not.
void OutlinePanelView::watchWindow()
{
    auto* window = GTK_WINDOW(gtk_widget_get_root(widget()));
    // The root is null while the panel is in no window. Mapping happens many times, and the
    // connection check keeps one handler from becoming several.
    if (!window || m_windowActivity.isConnected())
        return;
    m_windowActive = gtk_window_is_active(window);
    m_windowActivity = connectSignal(window, "notify::is-active", [this](GtkWindow* window, GParamSpec*) {
        const bool active = gtk_window_is_active(window);
        // Only a change from inactive to active counts; a notification that finds the window
        // active as before does nothing.
        if (active && !m_windowActive)
            m_backlinks.sceneBecameActive();
        m_windowActive = active;
    });
}

std::string OutlinePanelView::visiblePage() const
{
    const char* name = gtk_stack_get_visible_child_name(m_root.get());
    return name ? name : "";
}

void OutlinePanelView::appendRow(Row row, GtkWidget* content, bool selectable, bool activatable)
{
    insertRow(m_rows.size(), std::move(row), content, selectable, activatable);
}

// Puts the row at the same position in the list box and in m_rows; later code relies on the two
// agreeing. The list box owns the widget, and row.widget is a borrowed pointer, valid until the
// row is removed from the list.
void OutlinePanelView::insertRow(std::size_t position, Row row, GtkWidget* content, bool selectable, bool activatable)
{
    auto* item = GTK_LIST_BOX_ROW(gtk_list_box_row_new());
    gtk_list_box_row_set_child(item, content);
    gtk_list_box_row_set_selectable(item, selectable);
    gtk_list_box_row_set_activatable(item, activatable);
    gtk_list_box_insert(m_list, GTK_WIDGET(item), static_cast<int>(position));
    row.widget = item;
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(position), std::move(row));
}

// Inserts at the end of the headings, above any note and the backlinks already there, then moves
// both section marks down by one. With a title and a note, m_headingsEnd is 1 and m_backlinksStart
// 2; after three headings they are 4 and 5.
void OutlinePanelView::insertHeadingRow(const OutlineRow& heading)
{
    auto* label = gtk_label_new(heading.text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_lines(GTK_LABEL(label), 2);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_widget_set_margin_start(label, heading.inset);
    insertRow(m_headingsEnd, { Row::Kind::heading, heading.text, heading.id, {}, nullptr }, label, true, true);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_rows[m_headingsEnd].widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
        heading.accessibleLabel.c_str(), -1);
    ++m_headingsEnd;
    ++m_backlinksStart;
}

// A thousand rows made and laid out at once held the window for a good part of a second: they
// come a few at a time, each batch in its own frame, the first ones at once.
bool OutlinePanelView::buildSomeHeadings(std::size_t least)
{
    // With no outline there is nothing left to build, and true tells a tick or idle callback to
    // end.
    if (!m_shownOutline)
        return true;
    const auto& rows = m_shownOutline->rows;
    const gint64 until = g_get_monotonic_time() + buildBudgetMicroseconds;
    std::size_t built = 0;
    // The first `least` rows are made whatever the clock says, and more follow until the deadline.
    // With `least` at 1, a first row that overruns the budget ends the batch at one row, yet the
    // next call goes on from the second, so the building does finish.
    while (m_headingsBuilt < rows.size() && (built < least || g_get_monotonic_time() < until)) {
        insertHeadingRow(rows[m_headingsBuilt++]);
        ++built;
    }
    // The marked heading may have been among these.
    if (built > 0 && !selectedHeading())
        showCurrentHeading();
    return m_headingsBuilt >= rows.size();
}

bool OutlinePanelView::building() const
{
    return m_shownOutline && m_headingsBuilt < m_shownOutline->rows.size();
}

// Drops the pending source first, so that at most one is building, then picks the kind that suits
// the list's state. Calling it again is harmless: m_headingsBuilt keeps the place reached.
void OutlinePanelView::scheduleBuilding()
{
    stopBuilding();
    if (!building())
        return;
    if (gtk_widget_get_mapped(GTK_WIDGET(m_list))) {
        m_buildTick = gtk_widget_add_tick_callback(
            GTK_WIDGET(m_list),
            [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
                auto* self = static_cast<OutlinePanelView*>(data);
                if (!self->buildSomeHeadings(1))
                    return G_SOURCE_CONTINUE;
                // Returning G_SOURCE_REMOVE ends the callback, so its id is cleared here;
                // otherwise stopBuilding would try to remove one that is gone.
                self->m_buildTick = 0;
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        return;
    }
    // A hidden list may get no frames, so the rows are made when the main loop is idle, again one
    // budget at a time.
    m_buildIdle = g_idle_add(
        [](gpointer data) -> gboolean {
            auto* self = static_cast<OutlinePanelView*>(data);
            if (!self->buildSomeHeadings(1))
                return G_SOURCE_CONTINUE;
            self->m_buildIdle = 0;
            return G_SOURCE_REMOVE;
        },
        this);
}

void OutlinePanelView::stopBuilding()
{
    if (m_buildTick)
        gtk_widget_remove_tick_callback(GTK_WIDGET(m_list), std::exchange(m_buildTick, 0));
    if (m_buildIdle)
        g_source_remove(std::exchange(m_buildIdle, 0));
}

// Takes a snapshot of what the outline section should show. While the session's headings belong to
// another document, `told` is false, the rows stay empty and the count stays zero.
OutlinePanelView::ShownOutline OutlinePanelView::shownOutline() const
{
    ShownOutline shown;
    shown.told = m_session.headingsDocument.get() == m_backlinks.pointer();
    if (shown.told) {
        // Rows for the listed headings only: a long document has tens of thousands.
        const auto& headings = m_session.headings.get();
        shown.rows = outlineRows(headings, outlineRowLimit);
        // The count covers all headings, also those past the row limit, so that rebuild can say
        // how many are left out.
        shown.count = headings.size();
    }
    return shown;
}

// Typing in a long document changes the lines of its headings at every render; the rows, which
// show no lines, are built again only when what they show changed.
void OutlinePanelView::headingsChanged()
{
    // With no outline shown there is nothing to compare with, and the list is built anew.
    if (m_shownOutline && *m_shownOutline == shownOutline())
        return;
    rebuild();
}

// Clears the list and its marks, then lays down the fixed rows: title, spinner or note, and
// backlinks. The headings are inserted between them afterwards, so the backlinks need not wait for
// a long outline.
void OutlinePanelView::rebuild()
{
    const auto& pointer = m_backlinks.pointer();
    gtk_stack_set_visible_child_name(m_root.get(), pointer ? "outline" : "none");
    // Building stops before the snapshot it reads from is dropped and the marks it inserts at are
    // set back to zero.
    stopBuilding();
    removeRowsFrom(0);
    m_shownOutline.reset();
    m_shownBacklinks.reset();
    m_backlinksStart = 0;
    m_headingsEnd = 0;
    m_headingsBuilt = 0;
    if (!pointer)
        return;

    title("Contents");
    m_shownOutline = shownOutline();
    const auto& rows = m_shownOutline->rows;
    // Until the reader tells this document's outline, the one it holds is another's.
    if (!m_shownOutline->told) {
        auto* spinner = gtk_spinner_new();
        gtk_spinner_start(GTK_SPINNER(spinner));
        gtk_widget_set_halign(spinner, GTK_ALIGN_START);
        appendRow({ Row::Kind::progress, "…", {}, {}, nullptr }, spinner, false, false);
    } else if (rows.empty()) {
        note("No headings in this document.");
    }
    // Headings will go in right here, after the title. If a spinner or the note about no headings
    // was added, the outline has no rows and nothing is inserted.
    m_headingsEnd = m_rows.size();
    // For example, with 2500 headings and 2000 rows kept, the note speaks of the 500 that are not
    // listed.
    if (m_shownOutline->count > rows.size())
        note(moreHeadingsNote(m_shownOutline->count - rows.size()).c_str());
    m_backlinksStart = m_rows.size();
    appendBacklinks();
    // New rows stand elsewhere: the marked one is brought into view again.
    m_revealed.reset();
    // The rows a panel shows first come at once, whatever the time.
    buildSomeHeadings(firstHeadingRows);
    // buildSomeHeadings marks the heading only if it made a row; this call covers the empty
    // outline as well and settles the selection either way.
    showCurrentHeading();
    scheduleBuilding();
}

OutlinePanelView::ShownBacklinks OutlinePanelView::shownBacklinks() const
{
    return { m_backlinks.hasSection(), m_backlinks.isCurrent(), m_backlinks.documents() };
}

// The answer comes again each time the window comes back to the front, mostly the same: the
// section is built again only when what it shows changed, and the headings above it stay.
void OutlinePanelView::backlinksChanged()
{
    // Without an outline m_backlinksStart marks no place to append at, so the whole list is gone
    // through.
    if (!m_shownOutline) {
        rebuild();
        return;
    }
    if (m_shownBacklinks && *m_shownBacklinks == shownBacklinks())
        return;
    // The backlinks are the last section, so everything from the mark on can go. Headings still
    // being built are not disturbed, since they are inserted above it.
    removeRowsFrom(m_backlinksStart);
    appendBacklinks();
}

void OutlinePanelView::appendBacklinks()
{
    // The snapshot is kept even when there is no section, so that the next equal answer is
    // recognised and skipped.
    m_shownBacklinks = shownBacklinks();
    if (!m_shownBacklinks->section)
        return;
    title("Backlinks");
    if (!m_shownBacklinks->current) {
        auto* spinner = gtk_spinner_new();
        gtk_spinner_start(GTK_SPINNER(spinner));
        gtk_widget_set_halign(spinner, GTK_ALIGN_START);
        appendRow({ Row::Kind::progress, "…", {}, {}, nullptr }, spinner, false, false);
    } else if (m_shownBacklinks->documents.empty()) {
        note("No other document links here.");
    }
    // This runs while the spinner shows too: documents the model already holds stay listed until
    // the current answer comes.
    for (const auto& document : m_shownBacklinks->documents) {
        auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_box_append(GTK_BOX(row), gtk_image_new_from_icon_name("text-x-generic-symbolic"));
        auto* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
        auto* name = gtk_label_new(document.name.c_str());
        auto* place = gtk_label_new(document.place.c_str());
        for (auto* label : { name, place }) {
            gtk_label_set_xalign(GTK_LABEL(label), 0);
            gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
            gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
            gtk_box_append(GTK_BOX(texts), label);
        }
        gtk_widget_add_css_class(place, "caption");
        gtk_widget_add_css_class(place, "dim-label");
        gtk_box_append(GTK_BOX(row), texts);
        gtk_widget_set_tooltip_text(row, fileDisplayText(document.path.value_or(document.name)).c_str());
        // The row can be activated but not selected, so opening a backlink does not take the mark
        // from the current heading.
        appendRow({ Row::Kind::backlink, document.name, {}, document, nullptr }, row, false, true);
        auto* item = GTK_WIDGET(m_rows.back().widget);
        gtk_widget_set_name(item, "outline.backlink");
        gtk_accessible_update_property(GTK_ACCESSIBLE(item), GTK_ACCESSIBLE_PROPERTY_LABEL,
            (document.name + ", " + document.place).c_str(), -1);
    }
}

// Removes the rows from `first` to the end, from the list box and from m_rows. Removing the
// selected row makes the list report a selection change, which m_selecting keeps from being taken
// for a choice.
void OutlinePanelView::removeRowsFrom(std::size_t first)
{
    m_selecting = true;
    for (std::size_t index = first; index < m_rows.size(); ++index)
        gtk_list_box_remove(m_list, GTK_WIDGET(m_rows[index].widget));
    // The removed widgets may be gone by now, so their entries are dropped at once. The minimum
    // keeps the vector from growing: with three rows and `first` at 5, nothing is removed and
    // three remain.
    m_rows.resize(std::min(first, m_rows.size()));
    m_selecting = false;
}

void OutlinePanelView::title(const char* text)
{
    auto* label = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_add_css_class(label, "heading");
    appendRow({ Row::Kind::title, text, {}, {}, nullptr }, label, false, false);
}

void OutlinePanelView::note(const char* text)
{
    auto* label = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_widget_add_css_class(label, "dim-label");
    appendRow({ Row::Kind::note, text, {}, {}, nullptr }, label, false, false);
}

// Selects the row of the session's current heading, or clears the selection if there is none or
// its row is not built yet; buildSomeHeadings calls this again as rows arrive.
void OutlinePanelView::showCurrentHeading()
{
    const auto& current = m_session.currentHeadingID.get();
    m_selecting = true;
    GtkListBoxRow* selected = nullptr;
    for (const auto& row : m_rows) {
        if (row.kind == Row::Kind::heading && current && row.headingID == *current)
            selected = row.widget;
    }
    if (selected)
        gtk_list_box_select_row(m_list, selected);
    else
        gtk_list_box_unselect_all(m_list);
    m_selecting = false;
    // A heading already revealed is not scrolled to again, so a repeated call leaves the list
    // where the person put it.
    if (selected && current != m_revealed)
        revealCurrentHeading();
}

void OutlinePanelView::revealCurrentHeading()
{
    // The rows are laid out at the next frame; a row just made has no place yet.
    m_revealFrames = 0;
    // A tick already waiting serves this request too, with its frame count started afresh. A list
    // that is not mapped has no layout to scroll by; the panel's map handler asks again.
    if (m_revealTick || !gtk_widget_get_mapped(GTK_WIDGET(m_list)))
        return;
    m_revealTick = gtk_widget_add_tick_callback(
        GTK_WIDGET(m_list),
        [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            auto* self = static_cast<OutlinePanelView*>(data);
            // Tries once a frame until the row has a place, and gives up after revealFrameLimit
            // frames, so that a row that never gets a height does not keep the callback running.
            if (!self->revealNow() && ++self->m_revealFrames < revealFrameLimit)
                return G_SOURCE_CONTINUE;
            self->m_revealTick = 0;
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

// True once the marked row was brought into view, or needs not be.
bool OutlinePanelView::revealNow()
{
    // The heading is read now, not when the tick was scheduled, so a change in between reveals the
    // newer one.
    const auto& current = m_session.currentHeadingID.get();
    auto* row = gtk_list_box_get_selected_row(m_list);
    if (!current || !row)
        return true;
    graphene_rect_t bounds;
    // The bounds are measured from the top of the list, the same scale as the scroll position they
    // are compared with. No height means the row is not laid out yet, and the next frame tries
    // again.
    if (!gtk_widget_compute_bounds(GTK_WIDGET(row), GTK_WIDGET(m_list), &bounds) || bounds.size.height <= 0)
        return false;
    auto* adjustment = gtk_scrolled_window_get_vadjustment(m_scroller);
    const double page = gtk_adjustment_get_page_size(adjustment);
    if (page <= 0)
        return false;
    // Recorded before asking m_follow, so the heading counts as dealt with even when no new scroll
    // position comes back.
    m_revealed = current;
    if (auto top = m_follow.follow(gtk_adjustment_get_value(adjustment), page, bounds.origin.y, bounds.size.height,
            gtk_adjustment_get_upper(adjustment)))
        gtk_adjustment_set_value(adjustment, *top);
    return true;
}

std::optional<std::string> OutlinePanelView::selectedHeading() const
{
    auto* selected = gtk_list_box_get_selected_row(m_list);
    for (const auto& row : m_rows) {
        if (row.widget == selected && row.kind == Row::Kind::heading)
            return row.headingID;
    }
    return std::nullopt;
}

// Gives the texts in list order, titles, notes and spinner rows included; headings still to be
// built are missing.
std::vector<std::string> OutlinePanelView::rowTexts() const
{
    std::vector<std::string> texts;
    for (const auto& row : m_rows)
        texts.push_back(row.text);
    return texts;
}

// Activates the first row with this text that can be activated, through the same signal as the
// keyboard, so the usual handlers run. A heading named "Contents" is found although the title
// above it has the same text, because titles are passed over.
bool OutlinePanelView::activateRow(const std::string& text)
{
    for (const auto& row : m_rows) {
        if (row.text == text && gtk_list_box_row_get_activatable(row.widget)) {
            g_signal_emit_by_name(row.widget, "activate");
            // Leaves the loop at once, since the handlers may have replaced the rows it walks
            // over.
            return true;
        }
    }
    return false;
}

void OutlinePanelView::rowSelected(GtkListBoxRow* selected)
{
    // Passes over changes made by the code itself and the signal's null row, which means that
    // nothing is selected.
    if (m_selecting || !selected)
        return;
    for (const auto& row : m_rows) {
        if (row.widget == selected && row.kind == Row::Kind::heading) {
            chooseHeading(m_session, row.headingID, m_actions.onSelect);
            return;
        }
    }
}

void OutlinePanelView::rowActivated(GtkListBoxRow* activated)
{
    for (const auto& row : m_rows) {
        if (row.widget != activated)
            continue;
        // Headings are chosen through the selection.
        if (row.kind != Row::Kind::backlink)
            return;
        // A copy, because the choice can change the panel's document and rebuild the list, which
        // destroys the row this came from.
        auto document = row.document;
        // The document is opened before onSelect is told, and either action may be unset.
        m_backlinks.choose(document, [this](const Uuid& pointer) {
            if (m_actions.navigate)
                m_actions.navigate(pointer);
            if (m_actions.onSelect)
                m_actions.onSelect();
        });
        return;
    }
}

}
