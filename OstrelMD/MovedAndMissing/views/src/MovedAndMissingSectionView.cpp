#include <MovedAndMissing/MovedAndMissingSectionView.h>

#include "CaptionLabel.h"

#include <MovedAndMissing/SearchRows.h>

#include <AppModel/AppModel.h>
#include <AppModel/SidebarSectionStyle.h>
#include <PlatformKit/MainLoop.h>

#include <utility>

namespace ostrel {

namespace {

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

}

MovedAndMissingSectionView::MovedAndMissingSectionView(AppModel& model, MovedAndMissingSection& section, UndoManager* undo)
    : m_model(model)
    , m_section(section)
    , m_undo(undo)
{
    m_root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    g_object_ref_sink(m_root);
    GtkWidget* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    setSidebarHeadingInsets(header);
    GtkWidget* title = gtk_label_new("Moved and Missing");
    gtk_widget_add_css_class(title, "heading");
    m_count = GTK_LABEL(gtk_label_new("0"));
    gtk_widget_add_css_class(GTK_WIDGET(m_count), "dim-label");
    GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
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
    gtk_box_append(GTK_BOX(m_root), GTK_WIDGET(m_list));
    m_notices = m_model.notices.observe([this](const auto&) { refresh(); });
    refresh();
}

MovedAndMissingSectionView::~MovedAndMissingSectionView()
{
    m_notices = {};
    m_detailTicker.stop();
    g_object_unref(m_root);
}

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
    gtk_menu_button_set_popover(m_options, menuPopover(m_section.optionsMenu(), std::nullopt));
    removeAllRows(m_list);
    m_rowMenus.clear();
    m_details.clear();
    auto now = std::chrono::system_clock::now();
    for (const auto& notice : m_model.notices.get()) {
        auto projects = m_section.projectNames(notice);
        auto message = notice.message();
        auto detail = MovedAndMissingSection::detail(notice, projects, now);
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        GtkWidget* icon = gtk_image_new_from_icon_name(MovedAndMissingSection::symbol(notice.kind).c_str());
        gtk_widget_add_css_class(icon, MovedAndMissingSection::isWarning(notice.kind) ? "warning" : "dim-label");
        gtk_widget_set_valign(icon, GTK_ALIGN_START);
        gtk_box_append(GTK_BOX(row), icon);
        GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        gtk_widget_set_hexpand(column, TRUE);
        GtkWidget* name = gtk_label_new(notice.name.c_str());
        gtk_label_set_xalign(GTK_LABEL(name), 0);
        gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_MIDDLE);
        GtkWidget* messageLabel = captionLabel(message);
        gtk_label_set_wrap(GTK_LABEL(messageLabel), TRUE);
        gtk_label_set_lines(GTK_LABEL(messageLabel), 2);
        gtk_label_set_ellipsize(GTK_LABEL(messageLabel), PANGO_ELLIPSIZE_END);
        GtkWidget* detailLabel = captionLabel(detail);
        for (GtkWidget* part : { name, messageLabel, detailLabel })
            gtk_box_append(GTK_BOX(column), part);
        m_details.push_back({ row, GTK_LABEL(detailLabel), notice, projects, message });
        gtk_box_append(GTK_BOX(row), column);
        GtkMenuButton* menu = GTK_MENU_BUTTON(gtk_menu_button_new());
        gtk_menu_button_set_icon_name(menu, "view-more-symbolic");
        gtk_widget_add_css_class(GTK_WIDGET(menu), "flat");
        gtk_menu_button_set_popover(menu, menuPopover(m_section.rowMenu(notice), notice));
        gtk_accessible_update_property(GTK_ACCESSIBLE(menu), GTK_ACCESSIBLE_PROPERTY_LABEL,
            ("Actions for " + notice.name).c_str(), -1);
        gtk_box_append(GTK_BOX(row), GTK_WIDGET(menu));
        m_rowMenus.push_back(menu);
        auto label = MovedAndMissingSection::accessibleLabel(notice, message, detail);
        gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
        gtk_list_box_append(m_list, row);
    }
    m_detailTicker.schedule();
}

void MovedAndMissingSectionView::updateDetails()
{
    auto now = std::chrono::system_clock::now();
    for (const auto& shown : m_details) {
        auto detail = MovedAndMissingSection::detail(shown.notice, shown.projects, now);
        if (detail == gtk_label_get_text(shown.label))
            continue;
        gtk_label_set_text(shown.label, detail.c_str());
        auto label = MovedAndMissingSection::accessibleLabel(shown.notice, shown.message, detail);
        gtk_accessible_update_property(GTK_ACCESSIBLE(shown.row), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    }
}

std::vector<std::chrono::system_clock::time_point> MovedAndMissingSectionView::detailTimes() const
{
    std::vector<std::chrono::system_clock::time_point> times;
    times.reserve(m_details.size());
    for (const auto& shown : m_details)
        times.push_back(shown.notice.at);
    return times;
}

std::vector<GtkButton*> MovedAndMissingSectionView::optionButtons() const
{
    return buttonsIn(GTK_WIDGET(gtk_menu_button_get_popover(m_options)));
}

std::vector<GtkButton*> MovedAndMissingSectionView::rowMenuButtons(std::size_t row)
{
    if (row >= m_rowMenus.size())
        return {};
    return buttonsIn(GTK_WIDGET(gtk_menu_button_get_popover(m_rowMenus[row])));
}

}
