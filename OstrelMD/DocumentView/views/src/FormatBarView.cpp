/*
 * Builds a bar of formatting buttons that moves the tools it has no room for into an overflow
 * menu. The row holds the style menu button, the tool groups with a divider before each, and the
 * overflow button, and sits in a fit box that reports each new width. That report leads to
 * fitting, which measures the tools the first time, asks how many fit, then shows that many from
 * the start and rebuilds the menu from the rest. Style items, tool buttons and overflow items all
 * hand their command to the one callback given at construction.
 */
#include <DocumentView/FormatBarView.h>

#include "ReaderToolIcons.h"

#include <DocumentView/FitBox.h>
#include <DocumentView/FormatBarFit.h>

#include <EditorKit/FormatTools.h>

#include <adwaita.h>

namespace ostrel {

namespace {

GtkWidget* groupDivider()
{
    auto* divider = gtk_separator_new(GTK_ORIENTATION_VERTICAL);
    gtk_widget_set_size_request(divider, -1, 18);
    gtk_widget_set_valign(divider, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(divider, 4);
    gtk_widget_set_margin_end(divider, 4);
    // All group dividers share this name, by which layout() tells them from tools.
    gtk_widget_set_name(divider, "formatBar.divider.group");
    return divider;
}

}

FormatBarView::FormatBarView(Perform perform)
    : m_perform(std::move(perform))
    , m_root(refGObject(GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0))))
{
    gtk_widget_set_name(widget(), "formatBar");
    gtk_widget_set_margin_start(widget(), 12);
    gtk_widget_set_margin_end(widget(), 12);
    gtk_widget_set_margin_top(widget(), 8);
    gtk_widget_set_margin_bottom(widget(), 4);

    // The spacing is read back by measureTools(), so changing it here keeps the fitting right.
    m_row = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2));
    gtk_widget_set_valign(GTK_WIDGET(m_row), GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(GTK_WIDGET(m_row), 14);
    gtk_widget_set_margin_end(GTK_WIDGET(m_row), 14);

    m_style = GTK_MENU_BUTTON(gtk_menu_button_new());
    gtk_menu_button_set_icon_name(m_style, toolIconName("textformat.size").c_str());
    gtk_menu_button_set_has_frame(m_style, FALSE);
    gtk_widget_set_tooltip_text(GTK_WIDGET(m_style), "Text style: body or a heading");
    gtk_widget_set_name(GTK_WIDGET(m_style), "formatBar.style");
    // The button shows an icon and no text, so assistive technology needs this label. The -1 ends
    // the property list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_style), GTK_ACCESSIBLE_PROPERTY_LABEL, "Style", -1);
    auto* menu = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    auto* popover = gtk_popover_new();
    gtk_popover_set_child(GTK_POPOVER(popover), menu);
    gtk_menu_button_set_popover(m_style, popover);
    for (const auto& style : FormatTools::styles()) {
        auto* item = GTK_BUTTON(gtk_button_new_with_label(style.title.c_str()));
        gtk_widget_add_css_class(GTK_WIDGET(item), "flat");
        gtk_widget_set_name(GTK_WIDGET(item), ("formatBar.style." + style.id).c_str());
        gtk_box_append(GTK_BOX(menu), GTK_WIDGET(item));
        m_styleItems.push_back(item);
        // The command is copied into the handler, which closes the popover before performing it.
        m_clicks.push_back(connectSignal(item, "clicked", [this, command = style.command, popover] {
            gtk_popover_popdown(GTK_POPOVER(popover));
            if (m_perform)
                m_perform(command);
        }));
    }
    gtk_box_append(m_row, GTK_WIDGET(m_style));

    for (const auto& group : FormatTools::groups()) {
        auto* divider = groupDivider();
        gtk_box_append(m_row, divider);
        // The first tool of a group carries the divider in its entry, so the two are measured,
        // shown and hidden together. Tools leave the row from the end, so once a group's first
        // tool is hidden the whole group is.
        bool first = true;
        for (const auto& tool : group) {
            auto* button = GTK_BUTTON(gtk_button_new_from_icon_name(toolIconName(tool.symbol).c_str()));
            gtk_button_set_has_frame(button, FALSE);
            gtk_widget_set_size_request(GTK_WIDGET(button), 24, 24);
            gtk_widget_set_tooltip_text(GTK_WIDGET(button), tool.title.c_str());
            gtk_widget_set_name(GTK_WIDGET(button), ("formatBar." + tool.id).c_str());
            gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, tool.title.c_str(), -1);
            gtk_box_append(m_row, GTK_WIDGET(button));
            // Kept by id for button(), while m_tools keeps the row order that fitting depends on.
            m_buttons.emplace_back(tool.id, button);
            m_tools.push_back({ tool.title, toolIconName(tool.symbol), tool.command, button, first ? divider : nullptr });
            first = false;
            m_clicks.push_back(connectSignal(button, "clicked", [this, command = tool.command] {
                if (m_perform)
                    m_perform(command);
            }));
        }
    }

    // The tools that do not fit the bar's width are in this menu, in their order.
    m_more = GTK_MENU_BUTTON(gtk_menu_button_new());
    gtk_menu_button_set_icon_name(m_more, "view-more-symbolic");
    gtk_menu_button_set_has_frame(m_more, FALSE);
    gtk_widget_set_tooltip_text(GTK_WIDGET(m_more), "More formatting");
    gtk_widget_set_name(GTK_WIDGET(m_more), "formatBar.more");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_more), GTK_ACCESSIBLE_PROPERTY_LABEL, "More Formatting", -1);
    m_moreMenu = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    auto* morePopover = gtk_popover_new();
    gtk_popover_set_child(GTK_POPOVER(morePopover), GTK_WIDGET(m_moreMenu));
    gtk_menu_button_set_popover(m_more, morePopover);
    gtk_box_append(m_row, GTK_WIDGET(m_more));

    // The row becomes the fit box's child, and measureTools() relies on that when it takes the
    // row's parent as the box. The callback arrives from an idle source, so fit() may hide and
    // show children.
    auto* capsule = fitBoxNew(GTK_WIDGET(m_row), [this](int width) { fit(width); });
    gtk_widget_set_size_request(capsule, -1, 40);
    gtk_widget_add_css_class(capsule, "osd");
    gtk_widget_add_css_class(capsule, "toolbar");
    // Centred, the capsule takes its natural width where there is room, and expanding gives it the
    // whole bar to be centred in. In a narrower bar it gets less, and fit() drops tools.
    gtk_widget_set_halign(capsule, GTK_ALIGN_CENTER);
    gtk_widget_set_hexpand(capsule, TRUE);
    gtk_widget_set_name(capsule, "formatBar.capsule");
    gtk_box_append(m_root.get(), capsule);
}

void FormatBarView::measureTools()
{
    // Measured once, while every tool and the overflow button still show.
    auto natural = [](GtkWidget* widget) {
        int width = 0;
        // The -1 asks for the width at any height. The result includes the widget's own margins,
        // so a divider counts with its 4 on either side.
        gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
        return static_cast<double>(width);
    };
    double spacing = gtk_box_get_spacing(m_row);
    // The row itself is not measured, so its margins are added by hand. They and the style button
    // are there at every width.
    m_fixedWidth = gtk_widget_get_margin_start(GTK_WIDGET(m_row)) + gtk_widget_get_margin_end(GTK_WIDGET(m_row))
        + natural(GTK_WIDGET(m_style));
    m_moreWidth = spacing + natural(GTK_WIDGET(m_more));
    // Each width includes the spacing before the widget, as the style button always comes first.
    // With spacing 2, a 24 wide button costs 26; if it opens a group whose divider measures 9, it
    // costs 26 + 2 + 9 = 37.
    m_toolWidths.clear();
    for (const auto& tool : m_tools)
        m_toolWidths.push_back(spacing + natural(GTK_WIDGET(tool.button)) + (tool.divider ? spacing + natural(tool.divider) : 0));
    // The overflow button is left out of the full width, because it is hidden when every tool
    // fits.
    double full = m_fixedWidth;
    for (double width : m_toolWidths)
        full += width;
    fitBoxSetNaturalWidth(gtk_widget_get_parent(GTK_WIDGET(m_row)), static_cast<int>(full));
}

void FormatBarView::fit(int width)
{
    // An empty list means not measured yet. It must be filled before the loop below first hides a
    // tool, since a hidden widget measures 0.
    if (m_toolWidths.empty())
        measureTools();
    auto count = FormatBarFit::fittingTools(width, m_fixedWidth, m_moreWidth, m_toolWidths);
    // The same count means the same tools in the row and the menu, so nothing is rebuilt for a
    // small change of width.
    if (count == m_shownTools)
        return;
    m_shownTools = count;
    // Emptied before the loop, which appends the hidden tools in row order; otherwise earlier
    // items would appear twice.
    removeOverflowItems();
    for (std::size_t index = 0; index < m_tools.size(); ++index) {
        const auto& tool = m_tools[index];
        // With 5 tools and a count of 3, indexes 0 to 2 show, 3 and 4 go to the menu, and the
        // overflow button shows because 3 is less than 5.
        bool shown = index < count;
        gtk_widget_set_visible(GTK_WIDGET(tool.button), shown);
        if (tool.divider)
            gtk_widget_set_visible(tool.divider, shown);
        if (!shown)
            addOverflowItem(tool);
    }
    gtk_widget_set_visible(GTK_WIDGET(m_more), count < m_tools.size());
}

void FormatBarView::removeOverflowItems()
{
    // The click connections are dropped while their buttons still exist.
    m_overflowClicks.clear();
    // Removing a child changes the list, so the first child is fetched anew until none is left.
    while (auto* child = gtk_widget_get_first_child(GTK_WIDGET(m_moreMenu)))
        gtk_box_remove(m_moreMenu, child);
}

void FormatBarView::addOverflowItem(const Tool& tool)
{
    auto* content = adw_button_content_new();
    adw_button_content_set_label(ADW_BUTTON_CONTENT(content), tool.title.c_str());
    adw_button_content_set_icon_name(ADW_BUTTON_CONTENT(content), tool.icon.c_str());
    auto* item = GTK_BUTTON(gtk_button_new());
    gtk_button_set_child(item, content);
    gtk_widget_add_css_class(GTK_WIDGET(item), "flat");
    // The suffix keeps the item's name apart from that of the hidden button in the row, which
    // still exists.
    gtk_widget_set_name(GTK_WIDGET(item), (std::string(gtk_widget_get_name(GTK_WIDGET(tool.button))) + ".more").c_str());
    // Named by its content's label: a name of its own would be read as well.
    gtk_box_append(m_moreMenu, GTK_WIDGET(item));
    m_overflowClicks.push_back(connectSignal(item, "clicked", [this, command = tool.command] {
        gtk_menu_button_popdown(m_more);
        if (m_perform)
            m_perform(command);
    }));
}

FormatBarView::~FormatBarView() = default;

bool FormatBarView::holdsKeyboard() const
{
    // A bar outside a window has no root and so holds no keyboard.
    auto* root = gtk_widget_get_root(widget());
    auto* focus = root ? gtk_root_get_focus(root) : nullptr;
    // A menu's popover is a child of its button, so its items are within the bar too.
    return focus && (focus == widget() || gtk_widget_is_ancestor(focus, widget()));
}

GtkButton* FormatBarView::button(const std::string& id) const
{
    // Finds tools that are now in the overflow menu too, so the button returned may be hidden. The
    // style and overflow buttons are not in this list, and an unknown id gives null.
    for (const auto& [toolID, button] : m_buttons) {
        if (toolID == id)
            return button;
    }
    return nullptr;
}

std::vector<std::string> FormatBarView::layout() const
{
    std::vector<std::string> items;
    // Walks the row's children without looking at visibility, so tools moved to the overflow menu
    // are listed as well.
    for (auto* child = gtk_widget_get_first_child(GTK_WIDGET(m_row)); child; child = gtk_widget_get_next_sibling(child)) {
        // Every child got a name starting with "formatBar." in the constructor, and the last
        // branch relies on it to cut the prefix. A group with tools a and b reads as style,
        // divider, a, b; a new child of the row needs such a name or a case of its own here.
        std::string name = gtk_widget_get_name(child);
        if (name == "formatBar.style")
            items.push_back("style");
        else if (name == "formatBar.divider.group")
            items.push_back("divider");
        else if (name == "formatBar.more")
            continue;
        else
            items.push_back(name.substr(std::string("formatBar.").size()));
    }
    return items;
}

}
