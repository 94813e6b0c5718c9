/*
 * Drives the GTK views for moved and missing files against a real model, store and disk, by
 * emitting button clicks and reading labels. Each test starts the model, removes files with
 * outside programs, runs a reconcile pass and then builds the view it needs. Searches and relinks
 * finish through the main loop, so most steps wait for a condition before they look at widgets.
 * What counts in the end is the path the model holds for a pointer, and how often the closing
 * callback ran. Searches of the whole computer are replaced by stubs, some of which answer when
 * the test's clock is advanced.
 */
#include "MissingLibraryFixture.h"

#include <MovedAndMissing/LocateAllSheetView.h>
#include <MovedAndMissing/LocateSheetPresenter.h>
#include <MovedAndMissing/LocateSheetView.h>
#include <MovedAndMissing/PathLinkView.h>
#include <MovedAndMissing/MovedAndMissingSectionView.h>
#include <MovedAndMissing/SidebarPrompts.h>

#include <PlatformKit/UndoManager.h>

#include <PlatformKit/GObjectPtr.h>

#include <adwaita.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every label text below a widget, in tree order.
void collectTexts(GtkWidget* widget, std::vector<std::string>& texts)
{
    // Visibility isn't asked about, so the texts of hidden widgets are collected too.
    if (GTK_IS_LABEL(widget))
        texts.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collectTexts(child, texts);
}
bool shows(GtkWidget* widget, const std::string& text)
{
    std::vector<std::string> texts;
    collectTexts(widget, texts);
    // Compares whole labels: “a.md” is not found in a label that reads “a.md is gone”.
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}
std::vector<GtkButton*> rowButtons(GtkListBox* list)
{
    std::vector<GtkButton*> buttons;
    for (GtkWidget* row = gtk_widget_get_first_child(GTK_WIDGET(list)); row; row = gtk_widget_get_next_sibling(row)) {
        GtkWidget* child = gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(row));
        // Rows whose child is something else, such as a heading or a progress line, are left out,
        // so the count of buttons is the count of matches that can be clicked.
        if (GTK_IS_BUTTON(child))
            buttons.push_back(GTK_BUTTON(child));
    }
    return buttons;
}

class SheetViewTest : public testing::MissingLibraryTest {
protected:
    void SetUp() override
    {
        MissingLibraryTest::SetUp();
        fs::create_directories(services.folder / "cache");
        adw_init();
        // GTK keeps its own reference to a toplevel window until gtk_window_destroy, so letting go
        // of this pointer would not close it; TearDown destroys it explicitly.
        window = refGObject(GTK_WINDOW(gtk_window_new()));
        gtk_window_present(window.get());
    }
    void TearDown() override
    {
        // The window goes first and the loop then runs what its destruction queued, while the
        // model and the store are still there. The base class takes those down last.
        gtk_window_destroy(window.get());
        MainLoop::runPending();
        MissingLibraryTest::TearDown();
    }
    // The Archive folder holds a copy of a.md; a.md and b.md are gone from docs.
    void loseBothFiles()
    {
        archive = services.folder.path() / "Archive";
        fs::create_directories(archive);
        // Archive becomes a root of the library, so a search through the library's folders reaches
        // the copy.
        store->addRoot(archive);
        // The copy has to be made before the originals are removed. Nothing copies b.md, so it
        // stays without a match unless a test writes one. After the pass both pointers still hold
        // their paths in docs, which the tests compare against.
        run({ "cp", (docs / "a.md").string(), (archive / "a.md").string() });
        run({ "rm", (docs / "a.md").string(), (docs / "b.md").string() });
        reconcileAll();
        drainPool();
        MainLoop::runPending();
    }

    GObjectPtr<GtkWindow> window;
    fs::path archive;
    int closed = 0;
};

TEST_F(SheetViewTest, LocateAllShowsTheSureMatchAndRelinksIt)
{
    startModel();
    loseBothFiles();
    LocateAllSheetView view(window.get(), *missing, services.clock, [&] { ++closed; });
    // Checked before the main loop turns, so no result has come in: nothing is counted and there
    // is nothing to relink.
    EXPECT_STREQ(gtk_button_get_label(view.relinkButton()), "Relink 0 Files");
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(view.relinkButton())));
    ASSERT_TRUE(MainLoop::runUntil([&] { return !view.model().searching(); }));
    // Of the two lost files a.md has one copy with the same content, in Archive, and b.md has
    // none: one file to relink and one under “Not found”.
    EXPECT_STREQ(gtk_button_get_label(view.relinkButton()), "Relink 1 File");
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(view.relinkButton())));
    EXPECT_TRUE(shows(GTK_WIDGET(view.list()), "Found with the same content"));
    EXPECT_TRUE(shows(GTK_WIDGET(view.list()), "a.md"));
    EXPECT_TRUE(shows(GTK_WIDGET(view.list()), "Not found"));
    // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
    // the footer begins with this text.
    EXPECT_EQ(std::string(gtk_label_get_text(view.footer())).rfind("A file whose content", 0), 0u);

    g_signal_emit_by_name(view.relinkButton(), "clicked");
    ASSERT_TRUE(MainLoop::runUntil([&] { return closed == 1; }));
    EXPECT_EQ(model->paths.get().at(a), (archive / "a.md").string());
}

TEST_F(SheetViewTest, LocateAllCancelClosesWithoutRelinking)
{
    startModel();
    loseBothFiles();
    {
        // The inner scope destroys the view before the pool is drained below. An answer of the
        // search that comes in after that must neither reach the dead view nor relink a.md.
        LocateAllSheetView view(window.get(), *missing, services.clock, [&] { ++closed; });
        EXPECT_TRUE(shows(GTK_WIDGET(view.list()), "Searching…"));
        g_signal_emit_by_name(view.cancelButton(), "clicked");
        ASSERT_TRUE(MainLoop::runUntil([&] { return closed == 1; }));
    }
    drainPool();
    MainLoop::runPending();
    EXPECT_EQ(model->paths.get().at(a), (docs / "a.md").string());
}

TEST_F(SheetViewTest, LocateListsCandidatesAndRelinksTheClickedOne)
{
    startModel();
    loseBothFiles();
    // Written after the pass, so the model doesn't know of this file; the sheet's own search has
    // to find it. It has the text that b.md was marked read with, hence “Same content” below.
    auto copy = services.folder.write("docs/Kept/b.md", "beta");
    // Stands in for the search of the whole computer and finds nothing, so the one match can't
    // have come from there.
    LocateSheetModel::FindByName none = [](std::string, std::chrono::milliseconds) -> Task<std::vector<std::string>> {
        co_return std::vector<std::string> {};
    };
    LocateSheetView view(window.get(), *model, *edits, LocateRequest { b, "b.md" }, none, [&] { ++closed; });
    EXPECT_STREQ(gtk_window_get_title(view.window()), "Locate “b.md”");
    ASSERT_TRUE(MainLoop::runUntil([&] { return view.model().searched(); }));
    auto buttons = rowButtons(view.list());
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_TRUE(shows(GTK_WIDGET(buttons[0]), "Same content"));
    g_signal_emit_by_name(buttons[0], "clicked");
    ASSERT_TRUE(MainLoop::runUntil([&] { return closed == 1; }));
    EXPECT_EQ(model->paths.get().at(b), copy.string());
}

// The list changes at every poll of a search; a match's button stays the one under the pointer,
// or a click on it while another search ran (or as it ended) went nowhere.
TEST_F(SheetViewTest, LocateKeepsAMatchsButtonWhileAnotherSearchRunsAndEnds)
{
    startModel();
    loseBothFiles();
    auto copy = services.folder.write("docs/Kept/b.md", "beta");
    // The outer lambda is not a coroutine; it calls an inner one that captures nothing and takes
    // the clock as a parameter. Captures live in the lambda object and would be lost if it were
    // destroyed during the sleep, while parameters are kept in the coroutine's own frame.
    LocateSheetModel::FindByName late = [&](std::string, std::chrono::milliseconds) -> Task<std::vector<std::string>> {
        return [](Clock& clock) -> Task<std::vector<std::string>> {
            // This is the test's clock: the search stays open until advance(3s) is called, however
            // long the test really takes.
            co_await sleepFor(clock, 3s);
            co_return std::vector<std::string> {};
        }(services.clock);
    };
    LocateSheetView view(window.get(), *model, *edits, LocateRequest { b, "b.md" }, late, [&] { ++closed; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return view.model().searched(); }));
    // Kept to compare addresses: equal vectors later mean the very same widgets, not new ones with
    // the same text.
    auto before = rowButtons(view.list());
    ASSERT_EQ(before.size(), 1u);

    g_signal_emit_by_name(view.searchComputerButton(), "clicked");
    // The click's handler has run when the emit call returns, so the progress row is there without
    // turning the loop.
    EXPECT_TRUE(shows(GTK_WIDGET(view.list()), "Searching “this computer”…"));
    EXPECT_EQ(rowButtons(view.list()), before);
    services.clock.advance(3s);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !view.model().searching(); }));
    EXPECT_FALSE(shows(GTK_WIDGET(view.list()), "Searching “this computer”…"));
    EXPECT_EQ(rowButtons(view.list()), before);

    // Clicks the button taken before the second search began; the relink shows that it is still
    // connected.
    g_signal_emit_by_name(before[0], "clicked");
    ASSERT_TRUE(MainLoop::runUntil([&] { return closed == 1; }));
    EXPECT_EQ(model->paths.get().at(b), copy.string());
}

TEST_F(SheetViewTest, PresenterShowsOneLocateSheetAndTellsWhenItHasGone)
{
    startModel();
    loseBothFiles();
    auto copy = services.folder.write("docs/Kept/b.md", "beta");
    auto presenter = std::make_unique<LocateSheetPresenter>(window.get(), *model, services.pool);
    // The callbacks add different amounts so that the sum tells which of them ran: 1 means this
    // one alone, 11 would mean a refused request had reported back as well.
    presenter->present(LocateRequest { b, "b.md" }, [&] { ++closed; });
    ASSERT_TRUE(presenter->isShown());
    auto* shown = presenter->sheet();
    // A second request while the sheet is up is not stacked over it.
    presenter->present(LocateRequest { a, "a.md" }, [&] { closed += 10; });
    EXPECT_EQ(presenter->sheet(), shown);
    EXPECT_STREQ(gtk_window_get_title(shown->window()), "Locate “b.md”");

    ASSERT_TRUE(MainLoop::runUntil([&] { return shown->model().searched(); }));
    auto buttons = rowButtons(shown->list());
    ASSERT_EQ(buttons.size(), 1u);
    g_signal_emit_by_name(buttons[0], "clicked");
    ASSERT_TRUE(MainLoop::runUntil([&] { return closed > 0; }));
    // Turns the loop once more, so that whatever the closing left queued is done before the
    // presenter is asked whether a sheet is shown.
    MainLoop::runPending();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(presenter->isShown());
    EXPECT_EQ(model->paths.get().at(b), copy.string());

    // Gone with the window's sheets: a sheet still up never reports back.
    presenter->present(LocateRequest { a, "a.md" }, [&] { closed += 10; });
    ASSERT_TRUE(presenter->isShown());
    // Destroyed with its second sheet still open. The sum has to stay 1; 11 would mean that the
    // sheet reported back on its way out.
    presenter.reset();
    MainLoop::runPending();
    EXPECT_EQ(closed, 1);
}

TEST_F(SheetViewTest, LocateSaysWhenNothingIsFoundAndOffersThePanels)
{
    startModel();
    loseBothFiles();
    // With no copy of b.md written in this test and nothing from the computer search, the list has
    // no match to offer.
    LocateSheetModel::FindByName none = [](std::string, std::chrono::milliseconds) -> Task<std::vector<std::string>> {
        co_return std::vector<std::string> {};
    };
    LocateSheetView view(window.get(), *model, *edits, LocateRequest { b, "b.md" }, none, [&] { ++closed; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return view.model().searched(); }));
    EXPECT_TRUE(shows(GTK_WIDGET(view.list()), "No match in the folders searched."));

    // The starting folder for the picker arrives separately from the search result, so it needs a
    // wait of its own. It is docs, which still exists although b.md is gone from it.
    ASSERT_TRUE(MainLoop::runUntil([&] { return view.model().folder().has_value(); }));
    g_signal_emit_by_name(view.chooseFileButton(), "clicked");
    ASSERT_NE(view.picker(), nullptr);
    EXPECT_EQ(view.picker()->folder(), std::optional<fs::path>(docs));
    // The chosen file has neither the name nor the text of b.md. What the user picks is taken as
    // it is, without the checks that a search applies.
    view.picker()->answer(std::vector<fs::path> { archive / "a.md" });
    ASSERT_TRUE(MainLoop::runUntil([&] { return closed == 1; }));
    EXPECT_EQ(model->paths.get().at(b), (archive / "a.md").string());
}

TEST_F(SheetViewTest, LocateDoneDuringTheComputerSearchClosesAndIgnoresItsAnswer)
{
    startModel();
    loseBothFiles();
    auto hit = services.folder.write("docs/Late/b.md", "other").string();
    LocateSheetModel::FindByName late = [&](std::string, std::chrono::milliseconds) -> Task<std::vector<std::string>> {
        // The path is taken by value, so the coroutine holds its own copy in its frame and can
        // return it after the view is gone.
        return [](Clock& clock, std::string path) -> Task<std::vector<std::string>> {
            co_await sleepFor(clock, 3s);
            co_return std::vector<std::string> { path };
        }(services.clock, hit);
    };
    // On the heap so that the test can destroy the view while the search is still asleep.
    auto view = std::make_unique<LocateSheetView>(window.get(), *model, *edits, LocateRequest { b, "b.md" }, late,
        [&] { ++closed; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return view->model().searched(); }));
    g_signal_emit_by_name(view->searchComputerButton(), "clicked");
    EXPECT_TRUE(shows(GTK_WIDGET(view->list()), "Searching “this computer”…"));
    g_signal_emit_by_name(view->doneButton(), "clicked");
    ASSERT_TRUE(MainLoop::runUntil([&] { return closed == 1; }));
    view.reset();
    // Wakes the search after its view has been destroyed. Its answer names a real file called
    // b.md, yet the pointer must not move to it.
    services.clock.advance(3s);
    MainLoop::runPending();
    EXPECT_NE(model->paths.get().at(b), hit);
}

// Builds the document by hand, so a test chooses the state itself. The location is the name of the
// parent folder: docs/a.md gives “docs”.
LibraryDocument documentAt(const Uuid& pointer, const fs::path& path, PointerState state)
{
    LibraryDocument document;
    document.target = LibraryDocument::Target::pointer(pointer);
    document.location = path.parent_path().filename().string();
    document.path = path.string();
    document.state = state;
    return document;
}

TEST_F(SheetViewTest, PathLinkRevealsOrRelinks)
{
    startModel();
    std::optional<std::string> revealed;
    // The state is current, so a click reveals the file; the relink callback is left empty because
    // it isn't needed here.
    PathLinkView reveal(documentAt(a, docs / "a.md", PointerState::current), *model, {},
        [&](const std::string& path) { revealed = path; });
    EXPECT_STREQ(gtk_widget_get_tooltip_text(reveal.widget()), ("Show in Files: " + (docs / "a.md").string()).c_str());
    g_signal_emit_by_name(reveal.widget(), "clicked");
    EXPECT_EQ(revealed, std::optional<std::string>((docs / "a.md").string()));

    // Removes the whole folder this time, so the link has to report both the file and its folder
    // as gone.
    run({ "rm", "-r", docs.string() });
    reconcileAll();
    std::optional<MissingFolder> relinkedFrom;
    PathLinkView relink(documentAt(a, docs / "a.md", PointerState::missing), *model,
        [&](const LibraryDocument&, const MissingFolder& folder) { relinkedFrom = folder; });
    // The folder is inspected in the background. Until the answer is there, a click would have no
    // MissingFolder to pass on, so the link stays disabled.
    EXPECT_FALSE(gtk_widget_get_sensitive(relink.widget()));
    ASSERT_TRUE(MainLoop::runUntil([&] { return relink.folder().has_value(); }));
    EXPECT_TRUE(gtk_widget_get_sensitive(relink.widget()));
    EXPECT_FALSE(relink.folder()->exists);
    EXPECT_EQ(std::string(gtk_widget_get_tooltip_text(relink.widget())).rfind("The folder ", 0), 0u);
    g_signal_emit_by_name(relink.widget(), "clicked");
    ASSERT_TRUE(relinkedFrom);
    // docs itself is gone, and the temporary folder that held it is the first directory above that
    // still exists.
    EXPECT_EQ(relinkedFrom->nearest, std::optional<fs::path>(services.folder.path()));

    // Does its own inspection, independent of the link above, and has to be waited for in the same
    // way.
    MissingFolderRowView row(a, *model, [](const fs::path&) {});
    ASSERT_TRUE(MainLoop::runUntil([&] { return row.folder().has_value(); }));
    EXPECT_TRUE(shows(row.widget(), "Its folder, " + docs.string() + ", is gone too."));
}

TEST_F(SheetViewTest, MissingFolderRowOffersTheFolderStillThere)
{
    startModel();
    // a.md is left in place and docs still exists, so the row can offer that folder itself instead
    // of one above it.
    run({ "rm", (docs / "b.md").string() });
    reconcileAll();
    std::optional<fs::path> chosen;
    MissingFolderRowView row(b, *model, [&](const fs::path& folder) { chosen = folder; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return row.folder().has_value(); }));
    GtkWidget* button = gtk_widget_get_first_child(row.widget());
    ASSERT_TRUE(GTK_IS_BUTTON(button));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), "Choose from “docs”…");
    g_signal_emit_by_name(button, "clicked");
    EXPECT_EQ(chosen, std::optional<fs::path>(docs));
}

std::vector<std::string> labelsOf(const std::vector<GtkButton*>& buttons)
{
    std::vector<std::string> labels;
    for (auto* button : buttons)
        labels.emplace_back(gtk_button_get_label(button));
    return labels;
}

TEST_F(SheetViewTest, SectionListsNoticesAndActsOnThem)
{
    startModel();
    SidebarPrompts prompts;
    MovedAndMissingSection section(*model, *missing, *edits, prompts);
    UndoManager undo;
    MovedAndMissingSectionView view(*model, section, &undo);
    // Without notices the whole section is hidden, not shown with a count of 0.
    EXPECT_FALSE(gtk_widget_get_visible(view.widget()));

    run({ "rm", (docs / "a.md").string(), (docs / "b.md").string() });
    reconcileAll();
    EXPECT_TRUE(gtk_widget_get_visible(view.widget()));
    EXPECT_STREQ(gtk_label_get_text(view.countLabel()), "2");
    EXPECT_TRUE(shows(GTK_WIDGET(view.list()), "a.md"));
    // Read by the section's name, each row by its notice.
    char* wrong = gtk_test_accessible_check_property(GTK_ACCESSIBLE(view.list()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Moved and Missing");
    EXPECT_EQ(wrong, nullptr) << wrong;
    g_free(wrong);
    for (int index = 0; index < 2; ++index) {
        // The row's name, message and time, as its first lines show them (its menu's follow).
        GtkWidget* row = GTK_WIDGET(gtk_list_box_get_row_at_index(view.list(), index));
        std::vector<std::string> lines;
        collectTexts(row, lines);
        ASSERT_GE(lines.size(), 3u);
        std::string label = lines[0] + ". " + lines[1] + ". " + lines[2];
        wrong = gtk_test_accessible_check_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str());
        EXPECT_EQ(wrong, nullptr) << wrong;
        g_free(wrong);
    }
    EXPECT_EQ(labelsOf(view.optionButtons()), (std::vector<std::string> { "Locate All…", "Remove All Missing…", "Clear All" }));
    // Both files are in the project “Notes” and in no other, so there is one entry to remove them
    // from a project.
    EXPECT_EQ(labelsOf(view.rowMenuButtons(0)),
        (std::vector<std::string> { "Locate…", "Remove from “Notes”", "Remove from Library…", "Clear" }));

    g_signal_emit_by_name(view.rowMenuButtons(0).front(), "clicked");
    ASSERT_TRUE(MainLoop::runUntil([&] { return prompts.locating().has_value(); }));
    EXPECT_EQ(prompts.locating()->name, model->notices.get().front().name);

    // The row of the notice that stays is the same row, its menu the same menu.
    GtkListBoxRow* staying = gtk_list_box_get_row_at_index(view.list(), 0);
    // Taken before the other notice is cleared, so that the same addresses afterwards prove that
    // the row and its menu were kept.
    auto stayingMenu = view.rowMenuButtons(0);
    // The last entry of a row's menu is “Clear”; used on row 1, it leaves row 0 as the notice that
    // stays.
    g_signal_emit_by_name(view.rowMenuButtons(1).back(), "clicked");
    ASSERT_TRUE(MainLoop::runUntil([&] { return model->notices.get().size() == 1; }));
    EXPECT_STREQ(gtk_label_get_text(view.countLabel()), "1");
    EXPECT_EQ(gtk_list_box_get_row_at_index(view.list(), 0), staying);
    EXPECT_EQ(gtk_list_box_get_row_at_index(view.list(), 1), nullptr);
    EXPECT_EQ(view.rowMenuButtons(0), stayingMenu);

    // The second option, “Remove All Missing…”, raises the question and removes nothing yet.
    g_signal_emit_by_name(view.optionButtons()[1], "clicked");
    ASSERT_TRUE(MainLoop::runUntil([&] { return prompts.removingAllMissing(); }));
    // Both files are still gone from the disk, yet the title counts 1: clearing a notice also
    // takes its file out of missingPointerIDs.
    EXPECT_EQ(SidebarPrompts::removeAllMissingTitle(missing->missingPointerIDs().size()),
        "Remove 1 missing file from the library?");
    // Does directly what a yes to the question would lead to. With the last notice gone, the
    // section hides again.
    missing->removeAllMissing(&undo);
    EXPECT_FALSE(gtk_widget_get_visible(view.widget()));
}

}
}
