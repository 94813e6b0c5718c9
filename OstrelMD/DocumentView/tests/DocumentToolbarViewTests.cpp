/*
 * Drives a real DocumentToolbar over a pane from PaneTest and checks what its widgets, overflow
 * menu and actions show and do. Each test selects a document and waits until it is loaded, then
 * presses buttons, activates actions or calls fit() with a width. Effects are read back from the
 * pane, from the fake library's records or from the widgets, so a button and its menu item can be
 * seen to lead to the same state.
 */
#include "DocumentViewTestSupport.h"

#include <DocumentView/DocumentToolbar.h>

#include <adwaita.h>

namespace ostrel {
namespace {

using namespace testing;
using Mode = WindowState::Mode;

// The toolbar is built over the pane and must go before it. This destructor runs ahead of
// PaneTest's, which resets the pane.
class DocumentToolbarViewTest : public PaneTest {
protected:
    DocumentToolbarViewTest()
    {
        // Initialises GTK and libadwaita, which has to happen before the toolbar creates widgets.
        adw_init();
        makePane();
        DocumentToolbar::Actions actions;
        // The outline is just a flag of the fixture. The toolbar flips it through one callback and
        // reads it through the other, so the button's wording can be checked without a real
        // outline.
        actions.showOutline = [this] { outlineShown = !outlineShown; };
        actions.outlineShown = [this] { return outlineShown; };
        toolbar = std::make_unique<DocumentToolbar>(*pane, actions);
    }
    ~DocumentToolbarViewTest() override { toolbar.reset(); }

    bool visible(GtkWidget* widget) { return gtk_widget_get_visible(widget); }

    bool outlineShown = false;
    std::unique_ptr<DocumentToolbar> toolbar;
};

TEST_F(DocumentToolbarViewTest, ShowsOnlyForALoadedDocumentAndPicksTheMode)
{
    // Nothing is selected yet, so the whole toolbar is hidden.
    EXPECT_FALSE(visible(toolbar->widget()));
    auto a = addFile("Plan.md", "P\n");
    pane->select(a);
    ASSERT_TRUE(settleLoaded(a));
    EXPECT_TRUE(visible(toolbar->widget()));
    EXPECT_TRUE(gtk_toggle_button_get_active(toolbar->modeButton(Mode::read)));
    EXPECT_FALSE(visible(toolbar->downloadButton()));

    // Setting the toggle stands for a click: the pane's mode must follow, and the Read button must
    // let go.
    gtk_toggle_button_set_active(toolbar->modeButton(Mode::split), TRUE);
    EXPECT_EQ(pane->mode.get(), Mode::split);
    EXPECT_FALSE(gtk_toggle_button_get_active(toolbar->modeButton(Mode::read)));
    EXPECT_TRUE(visible(toolbar->focusButton()));

    // The outline button's help follows the outline.
    EXPECT_STREQ(gtk_widget_get_tooltip_text(toolbar->outlineButton()), "Show Outline");
    g_signal_emit_by_name(toolbar->outlineButton(), "clicked");
    EXPECT_STREQ(gtk_widget_get_tooltip_text(toolbar->outlineButton()), "Hide Outline");
}

TEST_F(DocumentToolbarViewTest, WhatTheHeaderHasNoRoomForIsInTheOverflowMenu)
{
    auto a = addFile("Plan.md", "P\n");
    pane->select(a);
    ASSERT_TRUE(settleLoaded(a));
    // Split mode brings the focus button, which the list below expects to see at full width.
    gtk_toggle_button_set_active(toolbar->modeButton(Mode::split), TRUE);
    std::vector<GtkWidget*> items { toolbar->focusButton(), toolbar->shareButton(), toolbar->outlineButton() };

    toolbar->fit(2000);
    for (auto* item : items)
        EXPECT_TRUE(visible(item));
    EXPECT_FALSE(visible(toolbar->moreButton()));
    EXPECT_TRUE(toolbar->overflowItems().empty());

    // No room: every command is in the menu, in the toolbar's order, the modes first.
    toolbar->fit(0);
    for (auto* item : items)
        EXPECT_FALSE(visible(item));
    EXPECT_TRUE(visible(toolbar->moreButton()));
    // The mode buttons share a parent, the picker. It is the picker that gets hidden, so its
    // visibility is asked rather than that of a single button.
    EXPECT_FALSE(visible(gtk_widget_get_parent(GTK_WIDGET(toolbar->modeButton(Mode::read)))));
    // A local file has no download, so Download is absent here. The outline entry reads "Show
    // Outline" because the flag is still false.
    EXPECT_EQ(toolbar->overflowItems(), (std::vector<std::string> { "Read", "Edit", "Split", "Focus",
        "Open in the Zivodav Eror", "Add to Project", "Share", "Show Outline" }));
    // The menu's modes are the picker's: chosen there, the mode follows, and the menu shows it.
    g_action_group_activate_action(toolbar->actions(), "mode", g_variant_new_string("edit"));
    EXPECT_EQ(pane->mode.get(), Mode::edit);
    // The state comes back with a reference of its own, which has to be released after the check.
    // The string made for the activation above is floating and is taken over by the call.
    GVariant* modeState = g_action_group_get_action_state(toolbar->actions(), "mode");
    EXPECT_STREQ(g_variant_get_string(modeState, nullptr), "edit");
    g_variant_unref(modeState);
    EXPECT_TRUE(gtk_toggle_button_get_active(toolbar->modeButton(Mode::edit)));
    g_action_group_activate_action(toolbar->actions(), "mode", g_variant_new_string("split"));

    // The menu's commands are the buttons': Focus shows its state, the outline item its action.
    g_action_group_activate_action(toolbar->actions(), "focus", nullptr);
    GVariant* focusState = g_action_group_get_action_state(toolbar->actions(), "focus");
    EXPECT_TRUE(g_variant_get_boolean(focusState));
    g_variant_unref(focusState);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toolbar->focusButton())));
    g_action_group_activate_action(toolbar->actions(), "outline", nullptr);
    EXPECT_TRUE(outlineShown);
    // The items are asked for again after the action, so the wording must come from the current
    // outline state and not from the time fit() was called.
    EXPECT_EQ(toolbar->overflowItems().back(), "Hide Outline");
    // Still out of room after the change, and back once there is room.
    EXPECT_FALSE(visible(toolbar->focusButton()));
    toolbar->fit(2000);
    for (auto* item : items)
        EXPECT_TRUE(visible(item));
    EXPECT_FALSE(visible(toolbar->moreButton()));
}

TEST_F(DocumentToolbarViewTest, NarrowingTheModePickerShowsItsSymbolsBeforeAnyToolLeaves)
{
    auto a = addFile("Plan.md", "P\n");
    pane->select(a);
    ASSERT_TRUE(settleLoaded(a));
    gtk_toggle_button_set_active(toolbar->modeButton(Mode::split), TRUE);
    auto* picker = gtk_widget_get_parent(GTK_WIDGET(toolbar->modeButton(Mode::read)));
    auto* split = GTK_WIDGET(toolbar->modeButton(Mode::split));
    // From wide to nothing: the titles, then the symbols alone with every tool standing, then the
    // tools leave, the picker last. The symbols say what they are when pointed at.
    enum class Stage { titles, symbols, toolsLeaving, pickerGone };
    // Holds a stage only when it differs from the one before, so a long run of widths leaves one
    // entry. A stage that came back while narrowing would add another entry and fail the
    // comparison.
    std::vector<Stage> seen;
    for (int width = 1000; width >= 0; width -= 5) {
        SCOPED_TRACE(width);
        toolbar->fit(width);
        const char* help = gtk_widget_get_tooltip_text(split);
        // The order of the questions matters: a hidden picker settles it first, then a missing
        // tooltip means the titles are still shown. Only with symbols does the overflow button
        // tell whether tools have begun to leave.
        Stage now = !visible(picker) ? Stage::pickerGone
            : !help ? Stage::titles
            : visible(toolbar->moreButton()) ? Stage::toolsLeaving : Stage::symbols;
        if (help) {
            EXPECT_STREQ(help, "Split");
        }
        if (seen.empty() || seen.back() != now)
            seen.push_back(now);
    }
    EXPECT_EQ(seen, (std::vector<Stage> { Stage::titles, Stage::symbols, Stage::toolsLeaving, Stage::pickerGone }));
}

TEST_F(DocumentToolbarViewTest, AddToProjectListsTheProjectsThenNewProject)
{
    auto a = addFile("Plan.md", "P\n");
    pane->select(a);
    ASSERT_TRUE(settleLoaded(a));
    // With no projects in the library, creating one is the only choice.
    EXPECT_EQ(toolbar->addToProjectItems(), std::vector<std::string> { "New Project…" });

    ProjectSummary work;
    work.id = Uuid::random();
    work.name = "Work";
    ProjectSummary home;
    home.id = Uuid::random();
    home.name = "Home";
    library.projectList = { work, home };
    // The projects keep the library's order, Work before Home, and are not sorted by name.
    EXPECT_EQ(toolbar->addToProjectItems(), (std::vector<std::string> { "Work", "Home", "", "New Project…" }));

    // The action carries the project's id as text. Choosing the second project shows that the id
    // decides, not the position.
    g_action_group_activate_action(toolbar->actions(), "add-to-project", g_variant_new_string(home.id.toString().c_str()));
    ASSERT_EQ(library.added.size(), 1u);
    EXPECT_EQ(library.added[0], std::make_pair(a, home.id));
    g_action_group_activate_action(toolbar->actions(), "new-project", nullptr);
    ASSERT_TRUE(pane->newProject.get());
    // The suggested name is the file's name without its extension: "Plan.md" gives "Plan".
    EXPECT_EQ(pane->newProject.get()->suggestedName, "Plan");
    // Activated without a parameter, the export asks for a PDF.
    g_action_group_activate_action(toolbar->actions(), "export", nullptr);
    ASSERT_TRUE(pane->exportRequest.get());
    EXPECT_EQ(pane->exportRequest.get()->format, DocumentDetail::ExportFormat::pdf);
}

TEST_F(DocumentToolbarViewTest, AGitHubDocumentReadsOnlyAndOffersADownload)
{
    RepoFile file { "octo", "notes", "main", "README.md", std::nullopt, std::nullopt };
    auto pointer = store->registerRemoteFile(file);
    // This is what the fake library's fetch will hand out, so it is set before the document is
    // selected.
    library.remote.value = "# Remote\n";
    pane->select(pointer);
    ASSERT_TRUE(settleLoaded(pointer));
    EXPECT_TRUE(visible(toolbar->downloadButton()));
    EXPECT_TRUE(gtk_widget_get_sensitive(toolbar->downloadButton()));
    EXPECT_FALSE(visible(GTK_WIDGET(toolbar->modeButton(Mode::edit))));
    EXPECT_FALSE(visible(GTK_WIDGET(toolbar->modeButton(Mode::split))));
    EXPECT_FALSE(visible(toolbar->focusButton()));
    g_signal_emit_by_name(toolbar->downloadButton(), "clicked");
    // The click is checked only as far as the pane reporting a download under way; no copy on disk
    // is looked for.
    EXPECT_TRUE(pane->downloadingCopy.get());
}

}
}
