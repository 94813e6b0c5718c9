#pragma once

#include <EditorKit/MarkdownCommand.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace ostrel {

// The floating strip of formatting buttons over a document being edited: the Style menu and the
// five groups of the format catalogue. Every button hands its command to `perform`; the bar knows
// nothing of the editor. A window too narrow for the row scrolls it sideways, without scroll bars.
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

private:
    Perform m_perform;
    GObjectPtr<GtkBox> m_root;
    GtkBox* m_row = nullptr;
    GtkMenuButton* m_style = nullptr;
    std::vector<GtkButton*> m_styleItems;
    std::vector<std::pair<std::string, GtkButton*>> m_buttons;
    std::vector<SignalConnection> m_clicks;
};

}
