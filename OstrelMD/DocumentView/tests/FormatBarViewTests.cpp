#include "ReaderToolsViewTestSupport.h"

#include <DocumentView/FormatBarView.h>

namespace ostrel {
namespace {

using namespace testing;

class FormatBarViewTest : public ::testing::Test {
protected:
    void click(GtkButton* button)
    {
        ASSERT_NE(button, nullptr);
        g_signal_emit_by_name(button, "clicked");
        MainLoop::runPending();
    }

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
        EXPECT_EQ(performed, (std::vector<MarkdownCommand> { item.command }));
        EXPECT_STREQ(gtk_widget_get_name(GTK_WIDGET(bar.button(item.id))), (std::string("formatBar.") + item.id).c_str());
    }
    EXPECT_STREQ(gtk_widget_get_tooltip_text(GTK_WIDGET(bar.button("numbered"))), "Numbered List");
    ToolWindow::save(bar.widget(), "format-bar");
}

TEST_F(FormatBarViewTest, TheStyleMenuChoosesBodyOrAHeading)
{
    ASSERT_EQ(bar.styleItems().size(), 7u);
    EXPECT_STREQ(gtk_button_get_label(bar.styleItems()[3]), "Heading 3");
    click(bar.styleItems()[3]);
    click(bar.styleItems()[0]);
    EXPECT_EQ(performed, (std::vector<MarkdownCommand> { MarkdownCommand::heading(3), MarkdownCommand::Kind::paragraph }));
    EXPECT_STREQ(gtk_widget_get_tooltip_text(GTK_WIDGET(bar.styleMenu())), "Text style: body or a heading");
}

TEST_F(FormatBarViewTest, DividersSeparateTheStyleMenuAndEachGroup)
{
    const std::vector<std::string> expected { "style", "divider", "bold", "italic", "strikethrough", "code", "divider", "link",
        "image", "divider", "list", "numbered", "task", "quote", "codeBlock", "divider", "table", "divider", "divider",
        "outdent", "indent" };
    auto layout = bar.layout();
    // The fourth group holds the table and the divider tool, whose id is "divider" too.
    ASSERT_EQ(layout.size(), expected.size());
    EXPECT_EQ(layout, expected);
}

TEST_F(FormatBarViewTest, ANarrowWindowScrollsTheSameButtons)
{
    ToolWindow narrow(bar.widget(), 240, 80);
    ToolWindow::settle();
    EXPECT_LE(gtk_widget_get_width(bar.widget()), 240);
    auto* capsule = gtk_widget_get_first_child(bar.widget());
    ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(capsule));
    GtkPolicyType horizontal;
    GtkPolicyType vertical;
    gtk_scrolled_window_get_policy(GTK_SCROLLED_WINDOW(capsule), &horizontal, &vertical);
    EXPECT_EQ(horizontal, GTK_POLICY_EXTERNAL);
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(bar.button("indent"))));
    ToolWindow::save(bar.widget(), "format-bar-narrow");
}

}
}
