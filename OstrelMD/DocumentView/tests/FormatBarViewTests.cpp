/*
 * Drives a FormatBarView as a user would and checks what it hands back. The fixture's bar appends
 * every command it emits to one vector, so a test clicks a widget and compares the whole vector,
 * which catches a missing, doubled or misordered command. Two window widths exercise the layout: a
 * wide one where all tools fit, and a narrow one where some move to the overflow menu. Layout
 * settles over main loop turns, so the width tests poll until the shown tool count is right.
 */
#include "ReaderToolsViewTestSupport.h"

#include <DocumentView/FormatBarView.h>

#include <EditorKit/FormatTools.h>

namespace ostrel {
namespace {

using namespace testing;

// Counts tools only. The style menu and the separators are not in the groups, so the result
// compares directly with shownTools().
std::size_t toolCount()
{
    std::size_t count = 0;
    for (const auto& group : FormatTools::groups())
        count += group.size();
    return count;
}

class FormatBarViewTest : public ::testing::Test {
protected:
    void click(GtkButton* button)
    {
        // A failed assertion here returns from click() alone; the calling test carries on, and its
        // own checks on the performed commands then fail.
        ASSERT_NE(button, nullptr);
        // Emitting the signal directly needs no pointer event, so even a button in an unopened
        // menu can be clicked.
        g_signal_emit_by_name(button, "clicked");
        MainLoop::runPending();
    }

    // Order matters: the toolkit is constructed before the bar's widgets and destroyed after them,
    // and the vector outlives the bar whose callback writes to it.
    Toolkit toolkit;
    std::vector<MarkdownCommand> performed;
    FormatBarView bar { [this](const MarkdownCommand& command) { performed.push_back(command); } };
};

TEST_F(FormatBarViewTest, EveryButtonHandsItsCommandOn)
{
    ToolWindow window(bar.widget(), 900, 80);
    struct Case {
        const char* id;
        MarkdownCommand command;
    };
    const Case cases[] = {
        { "divider", MarkdownCommand::Kind::horizontalRule },
        { "table", MarkdownCommand::Kind::insertTable },
        { "list", MarkdownCommand::Kind::bulletedList },
        { "bold", MarkdownCommand::Kind::bold },
        { "codeBlock", MarkdownCommand::Kind::codeBlock },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.id);
        performed.clear();
        click(bar.button(item.id));
        // Comparing against a vector of exactly one command also fails when a click reports twice.
        EXPECT_EQ(performed, (std::vector<MarkdownCommand> { item.command }));
        EXPECT_STREQ(gtk_widget_get_name(GTK_WIDGET(bar.button(item.id))), (std::string("formatBar.") + item.id).c_str());
    }
    EXPECT_STREQ(gtk_widget_get_tooltip_text(GTK_WIDGET(bar.button("numbered"))), "Numbered List");
    // A wide window holds every tool, and the overflow menu is not shown.
    ASSERT_TRUE(MainLoop::runUntil([&] { ToolWindow::settle(); return bar.shownTools() == toolCount(); }));
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(bar.moreMenu())));
    ToolWindow::save(bar.widget(), "format-bar");
}

TEST_F(FormatBarViewTest, TheStyleMenuChoosesBodyOrAHeading)
{
    // Index 0 is body text and index n is heading n, so seven items cover body and levels 1 to 6.
    ASSERT_EQ(bar.styleItems().size(), 7u);
    EXPECT_STREQ(gtk_button_get_label(bar.styleItems()[3]), "Heading 3");
    click(bar.styleItems()[3]);
    click(bar.styleItems()[0]);
    EXPECT_EQ(performed, (std::vector<MarkdownCommand> { MarkdownCommand::heading(3), MarkdownCommand::Kind::paragraph }));
    EXPECT_STREQ(gtk_widget_get_tooltip_text(GTK_WIDGET(bar.styleMenu())), "Text style: body or a heading");
}

TEST_F(FormatBarViewTest, DividersSeparateTheStyleMenuAndEachGroup)
{
    // These 21 entries are the style menu, 15 tools and 5 separators.
    const std::vector<std::string> expected { "style", "divider", "bold", "italic", "strikethrough", "code", "divider", "link",
        "image", "divider", "list", "numbered", "task", "quote", "codeBlock", "divider", "table", "divider", "divider",
        "outdent", "indent" };
    auto layout = bar.layout();
    // The fourth group holds the table and the divider tool, whose id is "divider" too.
    ASSERT_EQ(layout.size(), expected.size());
    EXPECT_EQ(layout, expected);
}

// Searches depth first, the widget itself before its children, and returns the first match or
// null. The pointer is borrowed from the widget tree, so callers must not unref it.
GtkWidget* descendantNamed(GtkWidget* widget, const std::string& name)
{
    if (!widget)
        return nullptr;
    if (name == gtk_widget_get_name(widget))
        return widget;
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* found = descendantNamed(child, name))
            return found;
    }
    return nullptr;
}

TEST_F(FormatBarViewTest, WhatANarrowWindowCannotHoldIsInTheOverflowMenu)
{
    ToolWindow narrow(bar.widget(), 240, 80);
    ASSERT_TRUE(MainLoop::runUntil([&] { ToolWindow::settle(); return bar.shownTools() < toolCount(); }));
    EXPECT_LE(gtk_widget_get_width(bar.widget()), 240);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(bar.moreMenu())));
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(bar.styleMenu())));
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(bar.button("indent"))));
    // Every tool is either in the bar or in the menu, once.
    auto* menu = GTK_WIDGET(gtk_menu_button_get_popover(bar.moreMenu()));
    for (const char* id : { "bold", "link", "list", "table", "outdent", "indent" }) {
        SCOPED_TRACE(id);
        bool inBar = gtk_widget_get_visible(GTK_WIDGET(bar.button(id)));
        bool inMenu = descendantNamed(menu, std::string("formatBar.") + id + ".more") != nullptr;
        // Comparing the two flags for inequality is an exclusive or: it fails for a tool found in
        // both places and for one found in neither. For indent the bar gives false and the menu
        // true.
        EXPECT_NE(inBar, inMenu);
    }
    auto* indent = descendantNamed(menu, "formatBar.indent.more");
    ASSERT_NE(indent, nullptr);
    click(GTK_BUTTON(indent));
    // The menu's copy of a tool must emit the same command as its button in the bar.
    EXPECT_EQ(performed, (std::vector<MarkdownCommand> { MarkdownCommand::Kind::indent }));
    ToolWindow::save(bar.widget(), "format-bar-narrow");
}

}
}
