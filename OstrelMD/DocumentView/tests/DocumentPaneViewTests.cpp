#include "DocumentViewTestSupport.h"

#include <DocumentView/DocumentPaneView.h>

#include <adwaita.h>

namespace ostrel {
namespace {

using namespace testing;

class DocumentPaneViewTest : public PaneTest {
protected:
    DocumentPaneViewTest()
    {
        adw_init();
        window = refGObject(GTK_WINDOW(gtk_window_new()));
        makePane();
        DocumentPaneView::Actions actions;
        actions.openFile = [this] { ++openFileRuns; };
        actions.addFolder = [this] { ++addFolderRuns; };
        view = std::make_unique<DocumentPaneView>(window.get(), *pane, actions);
        gtk_window_set_child(window.get(), view->widget());
        gtk_window_present(window.get());
    }
    ~DocumentPaneViewTest() override
    {
        view.reset();
        gtk_window_destroy(window.get());
        MainLoop::runPending();
    }
    void click(GtkButton* button)
    {
        ASSERT_NE(button, nullptr);
        g_signal_emit_by_name(button, "clicked");
        MainLoop::runPending();
    }

    GObjectPtr<GtkWindow> window;
    std::unique_ptr<DocumentPaneView> view;
    int openFileRuns = 0;
    int addFolderRuns = 0;
};

TEST_F(DocumentPaneViewTest, NothingSelectedOffersToOpenOrAdd)
{
    idle();
    EXPECT_EQ(view->visiblePage(), "empty");
    EXPECT_EQ(view->message(), "Drop a markdown file or folder, or open one.");
    click(view->button("Open File"));
    click(view->button("Add Folder"));
    EXPECT_EQ(openFileRuns, 1);
    EXPECT_EQ(addFolderRuns, 1);
    EXPECT_FALSE(view->banner().isShown());
}

TEST_F(DocumentPaneViewTest, EachStateHasItsPage)
{
    auto a = addFile("a.md", "A\n");
    pane->select(a);
    ASSERT_TRUE(settleLoaded(a));
    EXPECT_EQ(view->visiblePage(), "loaded");

    pane->select(Uuid::random());
    ASSERT_TRUE(settle([&] { return view->visiblePage() == "failed"; }));
    EXPECT_EQ(view->message(), "This file could not be read.");

    auto gone = addFile("gone.md", "G\n");
    fs::remove(root / "gone.md");
    SearchMatch match;
    match.path = (root / "elsewhere" / "gone.md").string();
    library.found[gone] = { match };
    pane->select(gone);
    ASSERT_TRUE(settle([&] { return view->visiblePage() == "missing"; }));
    EXPECT_EQ(view->message(), "The file is no longer where it was.");
    ASSERT_NE(view->button("Relink"), nullptr);
    ASSERT_NE(view->button("Locate…"), nullptr);
    click(view->button("Show All"));
    ASSERT_TRUE(pane->findRequest.get());
    EXPECT_EQ(pane->findRequest.get()->name, "gone.md");
    click(view->button("Remove from Library"));
    EXPECT_EQ(library.removed, (std::vector<std::set<Uuid>> { { gone } }));
    EXPECT_EQ(navigated, std::vector<Uuid> { homeID });
}

TEST_F(DocumentPaneViewTest, TheBannerShowsItsTextAndButtons)
{
    auto a = addFile("a.md", "A\n");
    pane->select(a);
    ASSERT_TRUE(settleLoaded(a));
    session.raise(Banner::changedOnDisk());
    EXPECT_TRUE(view->banner().isShown());
    EXPECT_STREQ(view->banner().text(), "This file changed on disk.");
    ASSERT_EQ(view->banner().buttons().size(), 2u);
    EXPECT_STREQ(gtk_button_get_label(view->banner().buttons()[1]), "Dismiss");
    click(view->banner().buttons()[1]);
    EXPECT_FALSE(view->banner().isShown());
    EXPECT_EQ(session.banner().get(), std::nullopt);
}

TEST_F(DocumentPaneViewTest, CancelInTheUnsavedEditsAlertKeepsTheText)
{
    settings.setBool(DocumentDetail::autosaveKey, false);
    auto a = addFile("a.md", "A\n");
    auto b = addFile("b.md", "B\n");
    pane->select(a);
    ASSERT_TRUE(settleLoaded(a));
    pane->mode.set(WindowState::Mode::edit);
    ASSERT_TRUE(settle([&] { return pane->editor.get() != nullptr; }));
    editors.back()->edit("mine\n");
    ASSERT_TRUE(settle([&] { return pane->editor.get()->hasUnsavedWork(); }));

    pane->select(b);
    ASSERT_NE(view->closeDialog(), nullptr);
    EXPECT_STREQ(adw_message_dialog_get_heading(view->closeDialog()), "Save changes to “a.md”?");
    adw_message_dialog_response(view->closeDialog(), "cancel");
    MainLoop::runPending();
    idle();
    EXPECT_EQ(view->closeDialog(), nullptr);
    EXPECT_EQ(pane->documentID.get(), a);
    EXPECT_EQ(pane->editor.get()->currentText(), "mine\n");
    pane->answerClosePrompt(EditorSession::CloseChoice::dontSave);
}

}
}
