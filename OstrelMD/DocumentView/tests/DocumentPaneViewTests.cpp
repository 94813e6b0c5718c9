/*
 * Drives the document pane's widgets in a real GTK window, with the pane model from the shared
 * fixture behind them. Tests select documents or change the pane and session, click buttons by
 * emitting their signals, and then compare the visible page, banner, dialogs and sheets with the
 * model's state. Much of the work lands later on the main loop, so a settle or idle usually stands
 * between an action and its check.
 */
#include "DocumentViewTestSupport.h"

#include <DocumentView/DocumentPaneView.h>

#include <adwaita.h>

namespace ostrel {
namespace {

using namespace testing;

// Holds the window and the view on top of the pane. The pane is made before the view, which is
// built on it, and adw_init comes before any widget.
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
        // The view goes first, while its window and pane still exist. GTK keeps its own reference
        // to a toplevel, so dropping ours would not close the window: it has to be destroyed, and
        // the pending run lets that finish.
        view.reset();
        gtk_window_destroy(window.get());
        MainLoop::runPending();
    }
    void click(GtkButton* button)
    {
        // A failed assertion here leaves only this helper: the calling test is marked as failed
        // but goes on.
        ASSERT_NE(button, nullptr);
        g_signal_emit_by_name(button, "clicked");
        MainLoop::runPending();
    }

    // Matches the whole label and gives null when no button has it, which click then reports as a
    // failure.
    GtkButton* bannerButton(const std::string& label)
    {
        for (auto* button : view->banner().buttons()) {
            if (label == gtk_button_get_label(button))
                return button;
        }
        return nullptr;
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

    // An id the store has never seen gives the failed page; the file deleted below gives the
    // missing page, because its pointer is known.
    pane->select(Uuid::random());
    ASSERT_TRUE(settle([&] { return view->visiblePage() == "failed"; }));
    EXPECT_EQ(view->message(), "This file could not be read.");

    auto gone = addFile("gone.md", "G\n");
    fs::remove(root / "gone.md");
    SearchMatch match;
    match.path = (root / "elsewhere" / "gone.md").string();
    // The match has to be in place before the selection, as the page offers Relink for what the
    // search has found.
    library.found[gone] = { match };
    pane->select(gone);
    ASSERT_TRUE(settle([&] { return view->visiblePage() == "missing"; }));
    EXPECT_EQ(view->message(), "The file is no longer where it was.");
    ASSERT_NE(view->button("Relink"), nullptr);
    ASSERT_NE(view->button("Locate…"), nullptr);
    click(view->button("Show All"));
    ASSERT_TRUE(pane->findRequest.get());
    EXPECT_EQ(pane->findRequest.get()->name, "gone.md");
    // Removing the shown document also leads the pane away from it, to the home document.
    click(view->button("Remove from Library"));
    EXPECT_EQ(library.removed, (std::vector<std::set<Uuid>> { { gone } }));
    EXPECT_EQ(navigated, std::vector<Uuid> { homeID });
}

TEST_F(DocumentPaneViewTest, TheMissingPageShowsItsFolderRowAndWhatTheSearchFindsWhileItIsUp)
{
    // Stands for the background search's news. Only the change counts: observers are told to look
    // again and the number itself is dropped.
    Observable<int> finds { 0 };
    int rowsMade = 0;
    GtkWidget* row = nullptr;
    DocumentPaneView::Actions actions;
    actions.missingFolderRow = [&](const Uuid&, std::function<void(const std::filesystem::path&)> choose) {
        ++rowsMade;
        // The shared owner holds a reference to the button, so the row lives as long as the
        // embedded view keeps its owner.
        auto owner = std::make_shared<GObjectPtr<GtkWidget>>(refGObject(gtk_button_new_with_label("Choose")));
        row = owner->get();
        // The handler's function lives on the heap and is deleted by the closure's destroy notify,
        // once the signal connection is gone. The plus signs turn the captureless lambdas into the
        // plain function pointers that GObject takes.
        g_signal_connect_data(row, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
        }), new std::function<void()>([this, choose] { choose(root); }),
            +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags(0));
        return EmbeddedView { row, owner };
    };
    actions.observeSuggestions = [&](std::function<void()> changed) {
        return finds.observe([changed = std::move(changed)](int) { changed(); });
    };
    // The fixture's view is dropped before the new one is built, so two views never follow the
    // same pane.
    view.reset();
    view = std::make_unique<DocumentPaneView>(window.get(), *pane, actions);
    gtk_window_set_child(window.get(), view->widget());

    auto gone = addFile("gone.md", "G\n");
    fs::remove(root / "gone.md");
    pane->select(gone);
    ASSERT_TRUE(settle([&] { return view->visiblePage() == "missing"; }));
    // Nothing has been found yet, so there is no Relink, while the folder row is already there.
    EXPECT_EQ(view->button("Relink"), nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(gtk_widget_is_ancestor(row, view->widget()));

    // The background search finds the file while the page is up: it is offered at once, and the
    // folder row is the same one, its lookup not started again.
    SearchMatch match;
    match.path = (root / "elsewhere" / "gone.md").string();
    library.found[gone] = { match };
    // Set after the match is stored, because the page looks the match up when it is told of the
    // change.
    finds.set(1);
    EXPECT_NE(view->button("Relink"), nullptr);
    EXPECT_EQ(rowsMade, 1);
    EXPECT_TRUE(gtk_widget_is_ancestor(row, view->widget()));

    // Choosing from the folder asks the pane's picker to open there (the picker takes the request
    // as it opens).
    std::optional<std::filesystem::path> pickerFolder;
    auto asked = pane->relinkRequest.observe([&](const std::optional<Uuid>& pointer) {
        // The comparison lets through only the request for this document and passes over the empty
        // value the request has when it is cleared.
        if (pointer == gone)
            pickerFolder = pane->relinkFolder.get();
    });
    g_signal_emit_by_name(row, "clicked");
    MainLoop::runPending();
    EXPECT_EQ(pickerFolder, root);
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
    // Dismiss must clear the session's banner too, not just hide the widget.
    click(view->banner().buttons()[1]);
    EXPECT_FALSE(view->banner().isShown());
    EXPECT_EQ(session.banner().get(), std::nullopt);
}

TEST_F(DocumentPaneViewTest, CancelInTheUnsavedEditsAlertKeepsTheText)
{
    // With autosave on the edit could be written by itself; off, it stays unsaved and leaving the
    // document has to ask.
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
    EXPECT_STREQ(adw_message_dialog_get_heading(view->closeDialog()), "Save Changes?");
    EXPECT_STREQ(adw_message_dialog_get_body(view->closeDialog()), "“a.md” contains unsaved changes. Changes which are not saved will be permanently lost.");
    adw_message_dialog_response(view->closeDialog(), "cancel");
    MainLoop::runPending();
    idle();
    EXPECT_EQ(view->closeDialog(), nullptr);
    // The selection of b was held back by the question, so after Cancel the pane is still on a,
    // with the typed text intact.
    EXPECT_EQ(pane->documentID.get(), a);
    EXPECT_EQ(pane->editor.get()->currentText(), "mine\n");
    pane->answerClosePrompt(EditorSession::CloseChoice::dontSave);
}

TEST_F(DocumentPaneViewTest, AConflictIsResolvedThroughTheReviewSheet)
{
    // Autosave is off so that the edit is still unsaved when the file changes on disk. Base,
    // editor and disk then differ in the second line: A, mine, theirs.
    settings.setBool(DocumentDetail::autosaveKey, false);
    auto a = addFile("a.md", "same\nA\n");
    pane->select(a);
    ASSERT_TRUE(settleLoaded(a));
    reader.show(pane->state.get().document);
    pane->mode.set(WindowState::Mode::split);
    ASSERT_TRUE(settle([&] { return pane->editor.get() != nullptr; }));
    editors.back()->edit("same\nmine\n");
    ASSERT_TRUE(settle([&] { return pane->editor.get()->hasUnsavedWork(); }));
    write("a.md", "same\ntheirs\n");
    // The change is noticed by watching the file, which takes real time, hence the allowance of
    // two seconds.
    ASSERT_TRUE(clock.runUntil([&] { return session.banner().get() == Banner::conflict(); }, 2s));

    click(bannerButton("Review"));
    auto* sheet = view->sheets().review();
    ASSERT_NE(sheet, nullptr);
    EXPECT_STREQ(gtk_window_get_title(sheet->window()), "Review Changes");
    // A row is its marker, the separator \x1f and the line's text. "same\nmine\n" gives three
    // rows, the last one empty because of the final newline. A hex escape takes in every hex digit
    // after it, so a text starting with a to f would need its literal split.
    EXPECT_EQ(ConflictReviewSheet::rows(pane->review.get()->mine, true),
        (std::vector<std::string> { " \x1fsame", "\u2212\x1fmine", " \x1f" }));
    EXPECT_EQ(ConflictReviewSheet::rows(pane->review.get()->theirs, false),
        (std::vector<std::string> { " \x1fsame", "+\x1ftheirs", " \x1f" }));

    // Close keeps the conflict.
    click(sheet->button("Close"));
    idle();
    EXPECT_EQ(view->sheets().review(), nullptr);
    EXPECT_EQ(session.banner().get(), Banner::conflict());

    click(bannerButton("Review"));
    ASSERT_NE(view->sheets().review(), nullptr);
    click(view->sheets().review()->button("Keep Mine"));
    EXPECT_EQ(view->sheets().review(), nullptr);
    // The banner goes once the conflict is settled; only then is the file read, which must hold
    // the editor's text and not "theirs".
    ASSERT_TRUE(settle([&] { return !session.banner().get(); }));
    std::ifstream in(root / "a.md");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "same\nmine\n");
}

TEST_F(DocumentPaneViewTest, TheNamePromptOpensEmptyAndSavesTheName)
{
    auto a = addFile("a.md", "A\n");
    pane->select(a);
    ASSERT_TRUE(settleLoaded(a));
    pane->startNamingVersion();
    auto* prompt = view->sheets().namePrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_STREQ(adw_message_dialog_get_heading(prompt), "Name Current Version");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(view->sheets().nameEntry())), "");
    gtk_editable_set_text(GTK_EDITABLE(view->sheets().nameEntry()), "Draft");
    adw_message_dialog_response(prompt, "save");
    idle();
    // The prompt closes at once and the failure arrives later as an alert of its own, so the two
    // are checked separately.
    EXPECT_EQ(view->sheets().namePrompt(), nullptr);
    EXPECT_FALSE(pane->namingCurrent.get());
    // No history here: naming fails and says so, until OK.
    ASSERT_TRUE(settle([&] { return view->sheets().failureAlert() != nullptr; }));
    EXPECT_STREQ(adw_message_dialog_get_heading(view->sheets().failureAlert()), "The version could not be named.");
    adw_message_dialog_response(view->sheets().failureAlert(), "ok");
    idle();
    EXPECT_EQ(pane->nameFailure.get(), std::nullopt);
    EXPECT_EQ(view->sheets().failureAlert(), nullptr);
}

// Grant Access… pressed again while its panel is open (through the accessibility action, which a
// modal panel does not hold back) leaves that panel alone, and the button opens a panel again
// once it has closed.
TEST_F(DocumentPaneViewTest, GrantAccessPressedWhileItsPanelIsOpenKeepsWorkingAfterwards)
{
    const auto url = root / "a.md";
    pane->grantAccess(url);
    idle();
    auto* panel = view->sheets().picker();
    ASSERT_NE(panel, nullptr);
    // The url names a file, and the panel opens in the folder that holds it: root for root/a.md.
    // The file need not exist for this.
    EXPECT_EQ(panel->folder(), std::optional<fs::path>(root));
    EXPECT_EQ(panel->selected(), std::nullopt) << "a folder that may be listed is opened itself";
    for (int press = 0; press < 2; ++press) {
        pane->grantAccess(url);
        idle();
        EXPECT_EQ(view->sheets().picker(), panel) << "the open panel stays the one";
    }
    // Answering with nothing closes the panel without a choice, which must also free the pane for
    // the next request.
    panel->answer(std::nullopt);
    idle();
    ASSERT_EQ(view->sheets().picker(), nullptr);
    pane->grantAccess(url);
    idle();
    auto* again = view->sheets().picker();
    ASSERT_NE(again, nullptr) << "the next press opens a panel again";
    again->answer(std::nullopt);
    idle();
}

}
}
