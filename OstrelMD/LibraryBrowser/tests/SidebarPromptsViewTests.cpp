/*
 * Drives the sidebar's removal and locate prompts through GTK windows over a small library on
 * disk. A test sets a request on the shared prompts object, the view opens its dialog or sheet at
 * once, and the answer clears the request and, if confirmed, changes the library. startModel()
 * must come before makeView(), which builds on the model. The checks then read the model, the
 * dialog headings and the labels shown in the sidebar.
 */
#include "SidebarLibraryFixture.h"

#include "../views/src/SidebarPromptsView.h"

#include <LibraryBrowser/LibrarySidebarView.h>

#include <MovedAndMissing/LibraryEdits.h>
#include <MovedAndMissing/LocateSheetView.h>
#include <MovedAndMissing/MissingFiles.h>
#include <MovedAndMissing/SidebarPrompts.h>

#include <adwaita.h>

namespace ostrel {
namespace {

// Searches depth first for a label whose whole text equals `text`. gtk_widget_is_visible also
// looks at the parents, so a label inside a hidden section does not count.
bool showsText(GtkWidget* widget, const std::string& text)
{
    if (GTK_IS_LABEL(widget) && gtk_widget_is_visible(widget) && text == gtk_label_get_text(GTK_LABEL(widget)))
        return true;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (showsText(child, text))
            return true;
    }
    return false;
}

// A list of exactly one pointer names the file; zero takes the plural wording just as two does.
TEST(RemovalPrompt, TitleAndMessageFollowTheCount)
{
    Uuid one = Uuid::random();
    struct Case {
        std::vector<Uuid> pointers;
        const char* title;
        bool singular;
    } cases[] = {
        { { one }, "Remove \u201Cnotes.md\u201D from the library?", true },
        { { one, Uuid::random() }, "Remove 2 files from the library?", false },
        { {}, "Remove 0 files from the library?", false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.title);
        LibraryRemoval removal { Uuid::random(), testCase.pointers, "notes.md" };
        EXPECT_EQ(removalTitle(removal), testCase.title);
        EXPECT_EQ(removalMessage(removal).starts_with(testCase.singular ? "It leaves" : "They leave"), true);
    }
}

class SidebarPromptsTest : public testing::SidebarLibraryTest {
protected:
    void SetUp() override
    {
        SidebarLibraryTest::SetUp();
        std::filesystem::create_directories(services.folder / "cache");
        adw_init();
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_present(window);
    }
    // Goes against the order of makeView(): the view is dropped before the objects it was given,
    // and the base class drops the model after them.
    void TearDown() override
    {
        view.reset();
        missing.reset();
        edits.reset();
        gtk_window_destroy(window);
        MainLoop::runPending();
        SidebarLibraryTest::TearDown();
    }
    void makeView()
    {
        edits = std::make_unique<StoreLibraryEdits>(*model);
        missing = std::make_unique<MissingFiles>(*model, *edits);
        view = std::make_unique<SidebarPromptsView>(window, *model, services.services(), *edits, *missing, prompts, &undo);
    }
    void reconcileAll()
    {
        // Read before the pass is asked for, so that a pass finishing at any point afterwards
        // raises the count past this value.
        auto before = model->completedReconcilePasses();
        model->reconcile(std::nullopt);
        ASSERT_TRUE(MainLoop::runUntil([&] { return model->completedReconcilePasses() > before; }));
    }
    void answer(const char* response)
    {
        ASSERT_TRUE(view->confirmation());
        // Emits the dialog's response as a click on that button would; running the main loop then
        // lets the work that follows it happen.
        adw_message_dialog_response(ADW_MESSAGE_DIALOG(view->confirmation()), response);
        MainLoop::runPending();
    }

    GtkWindow* window = nullptr;
    SidebarPrompts prompts;
    std::unique_ptr<StoreLibraryEdits> edits;
    std::unique_ptr<MissingFiles> missing;
    std::unique_ptr<SidebarPromptsView> view;
};

TEST_F(SidebarPromptsTest, RemovalsAreConfirmedFirst)
{
    startModel();
    makeView();
    // The same pointer twice still makes the heading say 2 files: it counts entries, not distinct
    // documents.
    prompts.setRemovingFromLibrary(LibraryRemoval { Uuid::random(), { work, work }, "notes.md" });
    ASSERT_TRUE(view->confirmation());
    EXPECT_STREQ(adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(view->confirmation())), "Remove 2 files from the library?");
    answer("cancel");
    EXPECT_FALSE(prompts.removingFromLibrary());
    // The two children are the pointer to work's notes.md and the empty group "Drafts".
    EXPECT_EQ(model->children(std::nullopt, project).size(), 2u) << "nothing removed";

    prompts.setRemovingFromLibrary(LibraryRemoval { Uuid::random(), { work }, "notes.md" });
    EXPECT_STREQ(adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(view->confirmation())), "Remove \u201Cnotes.md\u201D from the library?");
    answer("confirm");
    EXPECT_FALSE(prompts.removingFromLibrary());
    EXPECT_FALSE(view->confirmation());
    auto left = model->children(std::nullopt, project);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, drafts);
    // The view was given this undo manager, so one undo brings the removed pointer back.
    undo.undo();
    EXPECT_EQ(model->children(std::nullopt, project).size(), 2u);
}

TEST_F(SidebarPromptsTest, TheMissingDocumentsSectionAndItsSheets)
{
    startModel();
    Observable<std::optional<Uuid>> selection;
    LibrarySidebarActions actions;
    actions.undoManager = &undo;
    LibrarySidebarView sidebar(window, *model, services.services(), selection, actions);
    gtk_window_set_child(window, sidebar.widget());
    EXPECT_FALSE(showsText(sidebar.widget(), "Moved and Missing"));

    // The file goes but its library entry stays, so after the reconcile pass it counts as missing.
    std::filesystem::remove(docs / "Work" / "notes.md");
    reconcileAll();
    ASSERT_FALSE(model->notices.get().empty());
    EXPECT_TRUE(showsText(sidebar.widget(), "Moved and Missing"));

    makeView();
    prompts.setRemovingAllMissing(true);
    ASSERT_TRUE(view->confirmation());
    EXPECT_STREQ(adw_message_dialog_get_heading(ADW_MESSAGE_DIALOG(view->confirmation())), "Remove 1 missing file from the library?");
    answer("cancel");
    EXPECT_FALSE(prompts.removingAllMissing());
    EXPECT_EQ(missing->missingPointerIDs().size(), 1u);

    prompts.setLocating(LocateRequest { work, "notes.md" });
    ASSERT_TRUE(view->locateSheet());
    // Closing the sheet from its own window must also clear the request, which may take later
    // main-loop turns.
    gtk_window_close(view->locateSheet()->window());
    ASSERT_TRUE(MainLoop::runUntil([&] { return !prompts.locating() && !view->locateSheet(); }));

    prompts.setLocatingAll(true);
    ASSERT_TRUE(view->locateAllSheet());
    // The other direction: clearing the request closes the sheet.
    prompts.setLocatingAll(false);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !view->locateAllSheet(); }));

    prompts.setRemovingAllMissing(true);
    answer("confirm");
    EXPECT_TRUE(missing->missingPointerIDs().empty());
    EXPECT_FALSE(showsText(sidebar.widget(), "Moved and Missing"));
}

}
}
