#include <DocumentView/FormatBarView.h>

#include "ReaderToolIcons.h"

#include <EditorKit/FormatTools.h>

namespace ostrel {

namespace {

GtkWidget* groupDivider()
{
    auto* divider = gtk_separator_new(GTK_ORIENTATION_VERTICAL);
    gtk_widget_set_size_request(divider, -1, 18);
    gtk_widget_set_valign(divider, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(divider, 4);
    gtk_widget_set_margin_end(divider, 4);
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

    m_row = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2));
    gtk_widget_set_valign(GTK_WIDGET(m_row), GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(GTK_WIDGET(m_row), 14);
    gtk_widget_set_margin_end(GTK_WIDGET(m_row), 14);

    m_style = GTK_MENU_BUTTON(gtk_menu_button_new());
    gtk_menu_button_set_icon_name(m_style, toolIconName("textformat.size").c_str());
    gtk_menu_button_set_has_frame(m_style, FALSE);
    gtk_widget_set_tooltip_text(GTK_WIDGET(m_style), "Text style: body or a heading");
    gtk_widget_set_name(GTK_WIDGET(m_style), "formatBar.style");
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
        m_clicks.push_back(connectSignal(item, "clicked", [this, command = style.command, popover] {
            gtk_popover_popdown(GTK_POPOVER(popover));
            if (m_perform)
                m_perform(command);
        }));
    }
    gtk_box_append(m_row, GTK_WIDGET(m_style));

    for (const auto& group : FormatTools::groups()) {
        gtk_box_append(m_row, groupDivider());
        for (const auto& tool : group) {
            auto* button = GTK_BUTTON(gtk_button_new_from_icon_name(toolIconName(tool.symbol).c_str()));
            gtk_button_set_has_frame(button, FALSE);
            gtk_widget_set_size_request(GTK_WIDGET(button), 24, 24);
            gtk_widget_set_tooltip_text(GTK_WIDGET(button), tool.title.c_str());
            gtk_widget_set_name(GTK_WIDGET(button), ("formatBar." + tool.id).c_str());
            gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, tool.title.c_str(), -1);
            gtk_box_append(m_row, GTK_WIDGET(button));
            m_buttons.emplace_back(tool.id, button);
            m_clicks.push_back(connectSignal(button, "clicked", [this, command = tool.command] {
                if (m_perform)
                    m_perform(command);
            }));
        }
    }

    // The row at its natural size when it fits, else scrolled sideways without scroll bars.
    auto* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_EXTERNAL, GTK_POLICY_NEVER);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(m_row));
    gtk_widget_set_size_request(scroller, -1, 40);
    gtk_widget_add_css_class(scroller, "osd");
    gtk_widget_add_css_class(scroller, "toolbar");
    gtk_widget_set_halign(scroller, GTK_ALIGN_CENTER);
    gtk_widget_set_hexpand(scroller, TRUE);
    gtk_widget_set_name(scroller, "formatBar.capsule");
    gtk_box_append(m_root.get(), scroller);
}

FormatBarView::~FormatBarView() = default;

GtkButton* FormatBarView::button(const std::string& id) const
{
    for (const auto& [toolID, button] : m_buttons) {
        if (toolID == id)
            return button;
    }
    return nullptr;
}

std::vector<std::string> FormatBarView::layout() const
{
    std::vector<std::string> items;
    for (auto* child = gtk_widget_get_first_child(GTK_WIDGET(m_row)); child; child = gtk_widget_get_next_sibling(child)) {
        std::string name = gtk_widget_get_name(child);
        if (name == "formatBar.style")
            items.push_back("style");
        else if (name == "formatBar.divider.group")
            items.push_back("divider");
        else
            items.push_back(name.substr(std::string("formatBar.").size()));
    }
    return items;
}

}
