/*
 * Keeps a sidebar section in step with the model's notices: a header with a count and an options
 * menu, above a list with one row per notice. The constructor subscribes to the notices, and a
 * change runs refresh(), which compares the shown ids with the model's, removes and inserts rows,
 * then fills each row through showNotice(). m_shown mirrors the list box in order, so an index in
 * one is an index in the other. Each entry also stores what its row last showed, which lets
 * updateDetails() renew the time-dependent text without asking the section again.
 */
#include <MovedAndMissing/MovedAndMissingSectionView.h>

#include "CaptionLabel.h"

#include <MovedAndMissing/SearchRows.h>

#include <AppModel/AppModel.h>
#include <AppModel/ListChanges.h>
#include <AppModel/SidebarSectionStyle.h>
#include <PlatformKit/MainLoop.h>

#include <utility>

namespace ostrel {

namespace {

// Walks the children depth first, so buttons come back in layout order. A button's own children
// are not searched, and a null widget gives an empty list, which covers a menu button that has no
// popover.
std::vector<GtkButton*> buttonsIn(GtkWidget* widget)
{
    std::vector<GtkButton*> buttons;
    if (!widget)
        return buttons;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_BUTTON(child))
            buttons.push_back(GTK_BUTTON(child));
        else {
            auto inner = buttonsIn(child);
            buttons.insert(buttons.end(), inner.begin(), inner.end());
        }
    }
    return buttons;
}

// The list's row is what a screen reader lands on: it reads the notice, and the row's content
// inside it says nothing more.
void nameRow(GtkWidget* content, const std::string& label)
{
    // The list box wraps inserted content in a row of its own, so the parent exists only after
    // insertion. Called earlier, this does nothing, which is why refresh() inserts a row before
    // showNotice() fills it.
    if (GtkWidget* row = gtk_widget_get_parent(content))
        gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

}

MovedAndMissingSectionView::MovedAndMissingSectionView(AppModel& model, MovedAndMissingSection& section, UndoManager* undo)
    : m_model(model)
    , m_section(section)
    , m_undo(undo)
{
    m_root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    // A new widget starts with a floating reference. Sinking it makes this object an owner, so the
    // root outlives removal from its container until the destructor's unref.
    g_object_ref_sink(m_root);
    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    setSidebarHeadingInsets(header);
    GtkWidget* title = gtk_label_new("Moved and Missing");
    gtk_widget_add_css_class(title, "heading");
    m_count = GTK_LABEL(gtk_label_new("0"));
    gtk_widget_add_css_class(GTK_WIDGET(m_count), "dim-label");
    GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // The empty box takes up the spare width and pushes the options button to the far end.
    gtk_widget_set_hexpand(space, TRUE);
    m_options = GTK_MENU_BUTTON(gtk_menu_button_new());
    gtk_menu_button_set_icon_name(m_options, "view-more-symbolic");
    gtk_widget_add_css_class(GTK_WIDGET(m_options), "flat");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_options), GTK_ACCESSIBLE_PROPERTY_LABEL, "Moved and Missing options", -1);
    for (GtkWidget* part : { title, GTK_WIDGET(m_count), space, GTK_WIDGET(m_options) })
        gtk_box_append(GTK_BOX(header), part);
    gtk_box_append(GTK_BOX(m_root), header);
    m_list = GTK_LIST_BOX(gtk_list_box_new());
    gtk_widget_add_css_class(GTK_WIDGET(m_list), "navigation-sidebar");
    // Read by the section's name, not by the toolkit's class.
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_list), GTK_ACCESSIBLE_PROPERTY_LABEL, "Moved and Missing", -1);
    gtk_box_append(GTK_BOX(m_root), GTK_WIDGET(m_list));
    // The callback captures this, so the subscription must not outlive the view. The direct
    // refresh() below does the first fill.
    m_notices = m_model.notices.observe([this](const auto&) { refresh(); });
    refresh();
}

MovedAndMissingSectionView::~MovedAndMissingSectionView()
{
    // The subscription and ticker go before the root's reference, because refresh() and
    // updateDetails() touch widgets beneath it.
    m_notices = {};
    m_detailTicker.stop();
    g_object_unref(m_root);
}

// Builds a fresh popover with one button per item. Item and notice are copied into each click
// handler, so a button acts on the notice as it was when the menu was made; showNotice() therefore
// builds a new menu when the notice changes. The options menu passes no notice.
GtkWidget* MovedAndMissingSectionView::menuPopover(const std::vector<MovedAndMissingSection::MenuItem>& items,
    const std::optional<Notice>& notice)
{
    GtkWidget* popover = gtk_popover_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    for (const auto& item : items) {
        if (item.action == MovedAndMissingSection::MenuItem::Action::divider) {
            gtk_box_append(GTK_BOX(box), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
            continue;
        }
        GtkWidget* button = gtk_button_new_with_label(item.title.c_str());
        gtk_widget_add_css_class(button, "flat");
        gtk_widget_set_sensitive(button, item.enabled);
        // Acting may rebuild the section, and the popover with it: act in the next turn.
        onClicked(button, [this, item, notice, popover, alive = std::weak_ptr<bool>(m_aliveToken)] {
            gtk_popover_popdown(GTK_POPOVER(popover));
            // The posted call takes copies and the weak token but not the popover, which may be
            // gone by then. The token is checked before m_section or m_undo is read, so a view
            // destroyed in between is left alone.
            MainLoop::post([this, item, notice, alive] {
                if (alive.lock())
                    m_section.activate(item, notice, m_undo);
            });
        });
        gtk_box_append(GTK_BOX(box), button);
    }
    gtk_popover_set_child(GTK_POPOVER(popover), box);
    return popover;
}

void MovedAndMissingSectionView::refresh()
{
    gtk_widget_set_visible(m_root, m_section.isVisible());
    gtk_label_set_text(m_count, std::to_string(m_section.count()).c_str());
    // An open menu stays open while what it offers stays the same.
    auto options = m_section.optionsMenu();
    // m_optionsShown tells a menu never built from one built with no items. Without it, an empty
    // first menu would equal the empty m_optionsItems and no popover would be set.
    if (!m_optionsShown || options != m_optionsItems) {
        gtk_menu_button_set_popover(m_options, menuPopover(options, std::nullopt));
        m_optionsItems = std::move(options);
        m_optionsShown = true;
    }
    // A notice still listed keeps its row, so a click on its menu lands; only the rows of notices
    // that came or went change.
    const auto& notices = m_model.notices.get();
    std::vector<Uuid> before;
    before.reserve(m_shown.size());
    for (const auto& shown : m_shown)
        before.push_back(shown.notice.id);
    std::vector<Uuid> after;
    after.reserve(notices.size());
    for (const auto& notice : notices)
        after.push_back(notice.id);
    // Say A, B, C are shown and the model now has B, C, D. A is removed, B and C are kept with
    // their widgets, and D gets a new row at index 2.
    auto changes = ListChanges::between(before, after);
    // Positions count in the old list, while m_shown shrinks with each erase. The loop thus
    // depends on the runs coming last first: erasing position 4 before position 1 leaves 1 valid.
    for (const auto& run : changes.removed) {
        auto first = m_shown.begin() + static_cast<std::ptrdiff_t>(run.position);
        auto last = first + static_cast<std::ptrdiff_t>(run.count);
        for (auto gone = first; gone != last; ++gone)
            gtk_list_box_remove(m_list, gtk_widget_get_parent(gone->row));
        m_shown.erase(first, last);
    }
    std::vector<ShownNotice> shown;
    shown.reserve(notices.size());
    // Survivors are taken strictly in order, one for each kept flag, and are never moved in the
    // list box. A notice that changed its place must therefore arrive as a removal plus a new row.
    auto kept = m_shown.begin();
    // One clock reading serves all rows, so notices with equal times are worded against the same
    // moment.
    auto now = std::chrono::system_clock::now();
    for (std::size_t index = 0; index < notices.size(); ++index) {
        if (changes.kept[index])
            shown.push_back(std::move(*kept++));
        else {
            shown.push_back(makeRow());
            // Rows before this index are already in their final places, so the index in the model
            // is also the right insert position.
            gtk_list_box_insert(m_list, shown.back().row, static_cast<int>(index));
        }
        showNotice(shown.back(), notices[index], now);
    }
    m_shown = std::move(shown);
    // Scheduled only after m_shown is replaced, because detailTimes() reads its times from there.
    m_detailTicker.schedule();
}

// Builds the widgets without text or popover and leaves made unset, so the first showNotice()
// fills everything.
MovedAndMissingSectionView::ShownNotice MovedAndMissingSectionView::makeRow()
{
    ShownNotice shown;
    shown.row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    shown.icon = gtk_image_new();
    gtk_widget_set_valign(shown.icon, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(shown.row), shown.icon);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_widget_set_hexpand(column, TRUE);
    shown.name = GTK_LABEL(gtk_label_new(nullptr));
    gtk_label_set_xalign(shown.name, 0);
    gtk_label_set_ellipsize(shown.name, PANGO_ELLIPSIZE_MIDDLE);
    shown.messageLabel = GTK_LABEL(captionLabel(""));
    gtk_label_set_wrap(shown.messageLabel, TRUE);
    // The line limit works together with wrapping and ellipsizing: a long message takes two lines
    // and then ends in an ellipsis.
    gtk_label_set_lines(shown.messageLabel, 2);
    gtk_label_set_ellipsize(shown.messageLabel, PANGO_ELLIPSIZE_END);
    shown.label = GTK_LABEL(captionLabel(""));
    for (GtkWidget* part : { GTK_WIDGET(shown.name), GTK_WIDGET(shown.messageLabel), GTK_WIDGET(shown.label) })
        gtk_box_append(GTK_BOX(column), part);
    gtk_box_append(GTK_BOX(shown.row), column);
    shown.menu = GTK_MENU_BUTTON(gtk_menu_button_new());
    gtk_menu_button_set_icon_name(shown.menu, "view-more-symbolic");
    gtk_widget_add_css_class(GTK_WIDGET(shown.menu), "flat");
    gtk_box_append(GTK_BOX(shown.row), GTK_WIDGET(shown.menu));
    return shown;
}

void MovedAndMissingSectionView::showNotice(ShownNotice& shown, const Notice& notice, std::chrono::system_clock::time_point now)
{
    // A new row has nothing real to compare with, so fresh forces each guarded write below once.
    const bool fresh = !shown.made;
    shown.made = true;
    auto projects = m_section.projectNames(notice);
    auto message = notice.message();
    auto detail = MovedAndMissingSection::detail(notice, projects, now);
    auto menu = m_section.rowMenu(notice);
    if (fresh || notice.kind != shown.notice.kind) {
        gtk_image_set_from_icon_name(GTK_IMAGE(shown.icon), MovedAndMissingSection::symbol(notice.kind).c_str());
        // A kept row may change kind, so both classes are cleared first; otherwise it could end up
        // with the two at once.
        gtk_widget_remove_css_class(shown.icon, "warning");
        gtk_widget_remove_css_class(shown.icon, "dim-label");
        gtk_widget_add_css_class(shown.icon, MovedAndMissingSection::isWarning(notice.kind) ? "warning" : "dim-label");
    }
    gtk_label_set_text(shown.name, notice.name.c_str());
    gtk_label_set_text(shown.messageLabel, message.c_str());
    gtk_label_set_text(shown.label, detail.c_str());
    // The menu's acts carry the notice: made again when it or what the menu offers changed.
    if (fresh || notice != shown.notice || menu != shown.menuItems) {
        gtk_menu_button_set_popover(shown.menu, menuPopover(menu, notice));
        gtk_accessible_update_property(GTK_ACCESSIBLE(shown.menu), GTK_ACCESSIBLE_PROPERTY_LABEL,
            ("Actions for " + notice.name).c_str(), -1);
    }
    auto label = MovedAndMissingSection::accessibleLabel(notice, message, detail);
    if (fresh || label != shown.accessible)
        nameRow(shown.row, label);
    // Stored last, since the checks above need the previous values. updateDetails() later works
    // from these copies.
    shown.notice = notice;
    shown.projects = std::move(projects);
    shown.message = std::move(message);
    shown.menuItems = std::move(menu);
    shown.accessible = std::move(label);
}

// Rewords the details for the current time from the stored notice, projects and message. Rows
// whose wording is unchanged are skipped; for the others the spoken label is renewed too, because
// it contains the detail.
void MovedAndMissingSectionView::updateDetails()
{
    auto now = std::chrono::system_clock::now();
    for (auto& shown : m_shown) {
        auto detail = MovedAndMissingSection::detail(shown.notice, shown.projects, now);
        if (detail == gtk_label_get_text(shown.label))
            continue;
        gtk_label_set_text(shown.label, detail.c_str());
        shown.accessible = MovedAndMissingSection::accessibleLabel(shown.notice, shown.message, detail);
        nameRow(shown.row, shown.accessible);
    }
}

std::vector<std::chrono::system_clock::time_point> MovedAndMissingSectionView::detailTimes() const
{
    std::vector<std::chrono::system_clock::time_point> times;
    times.reserve(m_shown.size());
    for (const auto& shown : m_shown)
        times.push_back(shown.notice.at);
    return times;
}

std::vector<GtkButton*> MovedAndMissingSectionView::optionButtons() const
{
    // Dividers are not buttons, so an index here counts only the clickable items, disabled ones
    // included.
    return buttonsIn(GTK_WIDGET(gtk_menu_button_get_popover(m_options)));
}

std::vector<GtkButton*> MovedAndMissingSectionView::rowMenuButtons(std::size_t row)
{
    // A row index past the end gives an empty list.
    if (row >= m_shown.size())
        return {};
    return buttonsIn(GTK_WIDGET(gtk_menu_button_get_popover(m_shown[row].menu)));
}

}
