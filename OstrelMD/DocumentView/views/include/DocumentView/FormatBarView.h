#pragma once

#include <EditorKit/MarkdownCommand.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace ostrel {

// The strip of formatting buttons above a document being edited: the Style menu and the five
// groups of the format catalogue. Every button hands its command to `perform`; the bar knows
// nothing of the editor. The tools that do not fit the bar's width move, from the last, into the
// overflow menu at its end.
class FormatBarView {
public:
    using Perform = std::function<void(const MarkdownCommand&)>;

    explicit FormatBarView(Perform perform);
    ~FormatBarView();
    FormatBarView(const FormatBarView&) = delete;
    FormatBarView& operator=(const FormatBarView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(m_root.get()); }

    // The tool button named "formatBar.<id>", or null.
    GtkButton* button(const std::string& id) const;
    GtkMenuButton* styleMenu() const { return m_style; }
    // The Style menu's items, in order ("Body", "Heading 1", ...).
    const std::vector<GtkButton*>& styleItems() const { return m_styleItems; }
    // The row's children in order: "style", "divider", then tool ids.
    std::vector<std::string> layout() const;
    GtkMenuButton* moreMenu() const { return m_more; }
    // How many tools, from the first, stand in the bar; the overflow menu holds the rest.
    std::size_t shownTools() const { return m_shownTools; }
    // Whether the window's keyboard is on one of the bar's controls or in one of its menus.
    bool holdsKeyboard() const;

private:
    struct Tool {
        std::string title;
        std::string icon;
        MarkdownCommand command;
        GtkButton* button;
        // The divider before the tool's group, for the first tool of a group.
        GtkWidget* divider;
    };

    void measureTools();
    void fit(int width);
    void removeOverflowItems();
    void addOverflowItem(const Tool& tool);

    Perform m_perform;
    GObjectPtr<GtkBox> m_root;
    GtkBox* m_row = nullptr;
    GtkMenuButton* m_style = nullptr;
    std::vector<GtkButton*> m_styleItems;
    std::vector<std::pair<std::string, GtkButton*>> m_buttons;
    std::vector<SignalConnection> m_clicks;
    GtkMenuButton* m_more = nullptr;
    GtkBox* m_moreMenu = nullptr;
    std::vector<Tool> m_tools;
    std::vector<double> m_toolWidths;
    double m_fixedWidth = 0;
    double m_moreWidth = 0;
    std::size_t m_shownTools = static_cast<std::size_t>(-1);
    std::vector<SignalConnection> m_overflowClicks;
};

}
