/*
 * Drives the sheet that locates one missing document, from opening it to relinking, with real
 * files in a temporary folder, a fake search by name and a virtual clock. The tests start the
 * model, delete b.md and then make a sheet for it. Folder searches finish asynchronously, so a
 * test runs the main loop until the sheet reports that it has searched. What a pick does depends
 * on the request made before it: choose a file, choose a folder to search, or grant access. Two
 * counters record the sheet's close and change callbacks.
 */
#include "MissingLibraryFixture.h"

#include <MovedAndMissing/LocateSheetModel.h>

#include <PlatformKit/Task.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LocateSheetTest : public testing::MissingLibraryTest {
protected:
    // Answers a search by name after `computerDelay` on the virtual clock.
    LocateSheetModel::FindByName fakeFind()
    {
        // The delay and the hits are read when the search starts, so a test can set them after
        // making the sheet.
        return [this](std::string, std::chrono::milliseconds) -> Task<std::vector<std::string>> {
            return answerLater(services.clock, computerDelay, computerHits);
        };
    }
    // Static, with its own copy of the hits: it may resume after the sheet is gone and then
    // touches nothing but its own frame and the clock, which has to outlive it.
    static Task<std::vector<std::string>> answerLater(Clock& clock, Duration delay, std::vector<std::string> hits)
    {
        co_await sleepFor(clock, delay);
        co_return hits;
    }
    std::unique_ptr<LocateSheetModel> makeSheet(const Uuid& pointer, std::string name)
    {
        auto sheet = std::make_unique<LocateSheetModel>(*model, *edits, LocateRequest { pointer, std::move(name) },
            [this] { ++closed; }, fakeFind());
        sheet->setOnChange([this] { ++changes; });
        return sheet;
    }
    // Needs startModel() first. The pool is drained and the main loop run so that the automatic
    // search is over before a test writes new copies, which could otherwise turn up as
    // suggestions.
    void deleteB()
    {
        run({ "rm", (docs / "b.md").string() });
        reconcileAll();
        // The automatic search finds nothing; its suggestions stay empty.
        drainPool();
        MainLoop::runPending();
    }

    Duration computerDelay = 5s;
    std::vector<std::string> computerHits;
    int closed = 0;
    int changes = 0;
};

TEST_F(LocateSheetTest, KnownCandidatesAreShownWithoutSearching)
{
    startModel();
    deleteB();
    SearchMatch known { .path = "/elsewhere/b.md", .reason = SearchMatch::Reason::sameContent, .modified = {}, .size = {} };
    // With suggestions for b in the model, start() has rows to show at once. The test never writes
    // that path to disk, so the row cannot come from a search.
    model->suggestions.set({ { b, { known } } });
    auto sheet = makeSheet(b, "b.md");
    sheet->start();
    EXPECT_EQ(sheet->matches(), std::vector<SearchMatch> { known });
    EXPECT_TRUE(sheet->searched());
    EXPECT_FALSE(sheet->searching());
    EXPECT_FALSE(sheet->showsNoMatch());
    EXPECT_EQ(sheet->run(), 0);
}

TEST_F(LocateSheetTest, FolderSearchFindsTheFileAndRelinks)
{
    startModel();
    deleteB();
    // Written after deleteB() has finished, so it is no suggestion and start() has to search for
    // it.
    auto copy = services.folder.write("docs/Kept/b.md", "beta");
    auto sheet = makeSheet(b, "b.md");
    sheet->start();
    EXPECT_EQ(sheet->searching(), std::optional<std::string>("docs"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->searched(); }));
    ASSERT_EQ(sheet->matches().size(), 1u);
    EXPECT_EQ(sheet->matches()[0].path, copy.string());
    EXPECT_FALSE(sheet->searching());
    // The folder lookup is answered apart from the search, so it needs a wait of its own.
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->folder().has_value(); }));
    EXPECT_TRUE(sheet->folder()->exists);
    EXPECT_EQ(sheet->pickerDirectory(), std::optional<fs::path>(docs));

    sheet->relink(copy.string());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(model->paths.get().at(b), copy.string());
}

// A file chosen by hand that another document has is refused: the sheet stays open and says
// why, and the next choice is taken as usual.
TEST_F(LocateSheetTest, AChosenFileAnotherDocumentHasKeepsTheSheetOpenWithWhy)
{
    startModel();
    deleteB();
    // The recorded path outlives the deleted file, so there is still a value to compare with after
    // the refusal.
    const auto before = model->paths.get().at(b);
    auto sheet = makeSheet(b, "b.md");
    sheet->chooseFile();
    sheet->didPick({ docs / "a.md" });
    EXPECT_EQ(closed, 0);
    ASSERT_TRUE(sheet->refusal().has_value());
    EXPECT_NE(sheet->refusal()->find("is already another document in your library, \u201ca.md\u201d"), std::string::npos);
    EXPECT_EQ(model->paths.get().at(b), before);

    auto copy = services.folder.write("docs/Kept/b.md", "beta");
    sheet->chooseFile();
    sheet->didPick({ copy });
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(sheet->refusal().has_value());
    EXPECT_EQ(model->paths.get().at(b), copy.string());
}

TEST_F(LocateSheetTest, NewerSearchCancelsTheOlderAndKeepsItsRows)
{
    startModel();
    deleteB();
    auto first = services.folder.write("one/b.md", "beta");
    services.folder.write("two/b.md", "beta");
    auto sheet = makeSheet(b, "b.md");
    sheet->start();
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->searched(); }));
    // The main loop does not turn between these three calls, so the first two cannot deliver
    // before the third replaces them.
    sheet->search({ services.folder / "one" });
    sheet->search({ services.folder / "one" });
    sheet->search({ services.folder / "two" });
    EXPECT_EQ(sheet->searching(), std::optional<std::string>("two"));
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->searched(); }));
    // Lets leftover work finish, so that a cancelled search that still delivered would show up in
    // the rows checked next.
    drainPool();
    MainLoop::runPending();
    // Only the last search's result arrived: the one-folder searches before it were cancelled.
    ASSERT_EQ(sheet->matches().size(), 1u);
    EXPECT_EQ(sheet->matches()[0].path, (services.folder / "two/b.md").string());
    sheet->search({ services.folder / "two" });
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->searched(); }));
    // The same file found again is listed once.
    EXPECT_EQ(sheet->matches().size(), 1u);
    (void)first;
}

TEST_F(LocateSheetTest, ComputerSearchSplitsGrantedAndOutsideHits)
{
    startModel();
    deleteB();
    auto sheet = makeSheet(b, "b.md");
    sheet->start();
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->searched(); }));
    // Written after the folder search, so only the computer search lists them.
    auto inside = services.folder.write("docs/Sub/b.md", "other").string();
    // "loose" is not a granted folder, so its file is listed apart from the matches until access
    // is given.
    auto outside = services.folder.write("loose/b.md", "other").string();
    computerHits = { inside, outside };
    auto before = sheet->matches().size();
    sheet->searchThisComputer();
    EXPECT_EQ(sheet->searching(), std::optional<std::string>("this computer"));
    // The fake search answers when the virtual clock has moved by its 5 seconds; the test itself
    // does not wait that long.
    services.clock.advance(5s);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !sheet->searching(); }));
    ASSERT_EQ(sheet->matches().size(), before + 1);
    EXPECT_EQ(sheet->matches().back().path, inside);
    EXPECT_EQ(sheet->matches().back().reason, SearchMatch::Reason::sameName);
    EXPECT_EQ(sheet->outside(), std::vector<std::string> { outside });

    sheet->grantAccess(outside);
    EXPECT_EQ(sheet->pickerDirectory(), std::optional<fs::path>(services.folder / "loose"));
    // One pick does three things: it grants the folder, relinks b to the file inside it and closes
    // the sheet.
    sheet->didPick({ services.folder / "loose" });
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(model->paths.get().at(b), outside);
    EXPECT_TRUE(store->hasGrant(outside));
}

// The computer search may answer long after the sheet is done: nothing is applied then, and
// nothing is written once the sheet is gone.
TEST_F(LocateSheetTest, ComputerSearchAnsweringAfterTheSheetIsDoneChangesNothing)
{
    startModel();
    deleteB();
    auto sheet = makeSheet(b, "b.md");
    sheet->start();
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->searched(); }));
    computerHits = { services.folder.write("docs/Sub/b.md", "other").string() };
    auto rows = sheet->matches().size();
    sheet->searchThisComputer();
    sheet->done();
    EXPECT_EQ(closed, 1);
    // Read after done(), so that a change reported by done() itself is not mistaken for one caused
    // by the late answer.
    auto changesAtDone = changes;
    services.clock.advance(5s);
    MainLoop::runPending();
    EXPECT_EQ(sheet->matches().size(), rows);
    EXPECT_EQ(changes, changesAtDone);

    // Destroyed while the search runs: the late answer finds no sheet.
    auto second = makeSheet(b, "b.md");
    second->searchThisComputer();
    second.reset();
    // Nothing is compared here: the step holds if the late answer runs without touching the
    // destroyed sheet.
    services.clock.advance(5s);
    MainLoop::runPending();
}

TEST_F(LocateSheetTest, PickedFolderIsGrantedOnlyForFilesBelowIt)
{
    startModel();
    deleteB();
    auto chosen = services.folder.path() / "Notes";
    // "NotesOld" starts with "Notes" but lies beside it, so comparing the paths as plain text
    // would grant too much.
    auto sibling = services.folder.write("NotesOld/b.md", "beta");
    fs::create_directories(chosen);
    // The case without a grant goes first: both share one store, and a grant left by the other
    // case would still be there when hasGrant() is asked.
    for (const auto& [path, granted] : { std::pair { sibling.string(), false }, std::pair { (chosen / "b.md").string(), true } }) {
        SCOPED_TRACE(path);
        // write() is given paths relative to the temporary folder, so the absolute path is turned
        // back into one.
        services.folder.write(fs::relative(path, services.folder.path()).string(), "beta");
        auto sheet = makeSheet(b, "b.md");
        sheet->chooseFolderToSearch();
        ASSERT_TRUE(sheet->picking());
        sheet->didPick({ chosen });
        EXPECT_EQ(sheet->pickedFolder(), std::optional<fs::path>(chosen));
        sheet->relink(path);
        EXPECT_EQ(store->hasGrant(chosen / "b.md"), granted);
    }
}

TEST_F(LocateSheetTest, NothingFoundSaysSo)
{
    startModel();
    deleteB();
    // No copy of b.md was written after the deletion, so the search ends with no rows.
    auto sheet = makeSheet(b, "b.md");
    sheet->start();
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->searched(); }));
    EXPECT_TRUE(sheet->showsNoMatch());
    EXPECT_EQ(sheet->title(), "Locate “b.md”");
}

}
}
