/*
 * Takes documents through going missing and coming back, with real files: shell commands move or
 * delete them, a reconcile pass notices, and the tests then relink, remove or undo. The order
 * matters, because a change on disk reaches the paths, states and notices through a pass. The
 * project starts with two documents, a and b, and most checks compare the set of pointers left in
 * it or the list of missing ones.
 */
#include "MissingLibraryFixture.h"

#include <MovedAndMissing/MissingFolder.h>

#include <PlatformKit/Logger.h>
#include <PlatformKit/UndoManager.h>

#include <algorithm>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using MissingFilesTest = testing::MissingLibraryTest;

// Looks at the kind alone, whichever document the notice is about.
bool hasMissingNotice(const AppModel& model)
{
    const auto& notices = model.notices.get();
    return std::any_of(notices.begin(), notices.end(),
        [](const Notice& notice) { return notice.kind == Notice::Kind::missing; });
}

// Moved with mv inside the granted folders: the pass follows it and says so under Moved and Missing.
TEST_F(MissingFilesTest, MovedFileIsFollowed)
{
    auto& model = startModel();
    auto archive = services.folder.path() / "Archive";
    fs::create_directories(archive);
    // The new folder has to be a root before the pass runs, since a move is followed only inside
    // the granted folders.
    store->addRoot(archive);
    run({ "mv", (docs / "a.md").string(), (archive / "a.md").string() });
    reconcileAll();
    ASSERT_EQ(model.notices.get().size(), 1u);
    EXPECT_EQ(model.notices.get()[0].kind, Notice::Kind::moved);
    EXPECT_EQ(model.paths.get().at(a), (archive / "a.md").string());
    EXPECT_TRUE(missing->missingPointerIDs().empty());
}

// Moved to another disk, mv copies and deletes: the file is a new one and the document goes
// missing; Locate All finds it by content and relinks it.
TEST_F(MissingFilesTest, FileMovedAcrossDisksIsFoundAndRelinked)
{
    auto& model = startModel();
    auto archive = services.folder.path() / "Archive";
    fs::create_directories(archive);
    store->addRoot(archive);
    run({ "cp", (docs / "a.md").string(), (archive / "a.md").string() });
    // Copied first and then deleted, as mv does between disks. The copy is a separate file, so its
    // content is what ties it to the old one.
    run({ "rm", (docs / "a.md").string() });
    reconcileAll();
    EXPECT_EQ(missing->missingPointerIDs(), std::vector<Uuid> { a });

    auto report = std::make_shared<SearchProgressReport>();
    auto outcome = await(missing->locateAll(report));
    ASSERT_TRUE(outcome.hasValue());
    const auto& result = outcome.value();
    ASSERT_EQ(result.relinks.size(), 1u);
    EXPECT_EQ(result.relinks[0], (LocateAllResult::Relink { a, "a.md", (archive / "a.md").string() }));
    // The one missing document was relinked, so nothing is left over for the other groups.
    EXPECT_EQ(result.copies + result.nameOnly + result.notFound, 0);
    EXPECT_GT(report->value().checked, 0);

    // Read before relinkAll(), so the wait below covers a pass that completes after it. The path
    // changes at once, but the state is checked only after that pass.
    auto passes = model.completedReconcilePasses();
    missing->relinkAll(result.relinks);
    EXPECT_EQ(model.paths.get().at(a), (archive / "a.md").string());
    waitForPasses(passes + 1);
    EXPECT_EQ(model.states.get().at(a), PointerState::current);
    EXPECT_TRUE(missing->missingPointerIDs().empty());
}

// A deleted file: Remove All Missing takes it out of the project, undo puts it back.
TEST_F(MissingFilesTest, RemoveAllMissingAndUndo)
{
    auto& model = startModel();
    run({ "rm", (docs / "b.md").string() });
    reconcileAll();
    ASSERT_EQ(missing->missingPointerIDs(), std::vector<Uuid> { b });
    ASSERT_EQ(projectPointers(), (std::set<Uuid> { a, b }));

    UndoManager undo;
    missing->removeAllMissing(&undo);
    EXPECT_EQ(projectPointers(), std::set<Uuid> { a });
    EXPECT_FALSE(hasMissingNotice(model));
    // The main loop gets a turn before the undo step is looked for.
    MainLoop::runPending();
    ASSERT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoActionName(), "Remove All Missing");

    undo.undo();
    EXPECT_EQ(projectPointers(), (std::set<Uuid> { a, b }));
    EXPECT_FALSE(undo.canRedo());
    // The notices stay dismissed.
    EXPECT_FALSE(hasMissingNotice(model));
}

TEST_F(MissingFilesTest, NothingMissingRemovesAndRegistersNothing)
{
    startModel();
    UndoManager undo;
    missing->removeAllMissing(&undo);
    // Gives a registration that arrives with the main loop the chance to show up; without this
    // turn the check could pass too early.
    MainLoop::runPending();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(projectPointers(), (std::set<Uuid> { a, b }));
}

// Every node of the pointer goes, in nested groups and other projects; undo restores them all.
TEST_F(MissingFilesTest, RemovalFromLibraryReachesEveryPlace)
{
    // With the nodes added here, a stands in three places: the project from the fixture, a group
    // inside it and a second project. A removal that stopped at the first node would leave the
    // others behind.
    auto group = store->addNode(TreeNode::Kind::group, std::string("Plans"), std::nullopt, project, std::nullopt, std::nullopt);
    store->addNode(TreeNode::Kind::filePointer, std::nullopt, a, project, group, std::nullopt);
    auto other = store->createProject("Other");
    store->addNode(TreeNode::Kind::filePointer, std::nullopt, a, other, std::nullopt, std::nullopt);
    // Puts a among the recent files so that its removal can be seen there. The assertion on a
    // non-empty list below keeps the later none_of from passing on an empty one.
    store->noteOpened(a, LibraryDate {});
    auto& model = startModel();
    model.loadRecents();
    ASSERT_FALSE(model.recents.get().empty());

    UndoManager undo;
    edits->removeFromLibrary({ a }, &undo);
    EXPECT_EQ(projectPointers(), std::set<Uuid> { b });
    EXPECT_TRUE(store->children(group, project).empty());
    EXPECT_TRUE(store->children(std::nullopt, other).empty());
    EXPECT_TRUE(std::none_of(model.recents.get().begin(), model.recents.get().end(),
        [&](const RecentFile& recent) { return recent.pointerID == a; }));
    MainLoop::runPending();
    EXPECT_EQ(undo.undoActionName(), "Remove from Library");

    undo.undo();
    EXPECT_EQ(projectPointers(), (std::set<Uuid> { a, b }));
    // The children are counted place by place, so a node restored under the wrong parent would be
    // noticed.
    EXPECT_EQ(store->children(group, project).size(), 1u);
    EXPECT_EQ(store->children(std::nullopt, other).size(), 1u);
}

TEST_F(MissingFilesTest, MissingPointersAreListedOnceNewestFirst)
{
    auto& model = startModel();
    auto notice = [](Notice::Kind kind, std::optional<Uuid> pointer) {
        return Notice { .id = Uuid::random(), .kind = kind, .name = "x.md", .pointerID = pointer, .rootID = {},
            .newPath = {}, .fileCount = {}, .at = {} };
    };
    // Five notices give two ids: b comes first, the moved notice and the one without a pointer are
    // skipped, a follows, and the second b is dropped because b is already listed.
    model.notices.set({ notice(Notice::Kind::missing, b), notice(Notice::Kind::moved, a),
        notice(Notice::Kind::missing, std::nullopt), notice(Notice::Kind::missing, a),
        notice(Notice::Kind::missing, b) });
    EXPECT_EQ(missing->missingPointerIDs(), (std::vector<Uuid> { b, a }));
}

TEST_F(MissingFilesTest, WithoutSearchFoldersEveryTargetIsNotFound)
{
    auto& model = startModel();
    // The granted folder itself is gone: there is nowhere left to search.
    run({ "rm", "-r", docs.string() });
    reconcileAll();
    ASSERT_TRUE(store->searchFolders().empty());
    auto outcome = await(missing->locateAll(std::make_shared<SearchProgressReport>()));
    ASSERT_TRUE(outcome.hasValue());
    // Both documents lay in the deleted folder, so there are two targets. Having nowhere to search
    // is a normal result with counts, not a failure.
    EXPECT_EQ(outcome.value().notFound, 2);
    EXPECT_TRUE(outcome.value().relinks.empty());
    (void)model;
}

TEST_F(MissingFilesTest, FailingRelinkIsLoggedAndTheOthersStillRun)
{
    auto& model = startModel();
    auto c = store->pointerID(services.folder.write("docs/c.md", "gamma"));
    // The content of each new file is its own name, so these relinks rest on the path they are
    // given and not on matching content.
    auto moved = [&](const char* name) { return services.folder.write(std::string("docs/new/") + name, name); };
    LogCapture log;
    auto passes = model.completedReconcilePasses();
    // The middle entry has a random id the library does not know, so the failure falls between two
    // relinks that have to succeed.
    missing->relinkAll({ { a, "a.md", moved("a.md").string() }, { Uuid::random(), "x.md", moved("x.md").string() },
        { c, "c.md", moved("c.md").string() } });
    EXPECT_EQ(model.paths.get().at(a), (docs / "new/a.md").string());
    EXPECT_EQ(model.paths.get().at(c), (docs / "new/c.md").string());
    auto lines = log.messages();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                  [](const std::string& line) { return line.starts_with("Relink failed: "); }),
        1);
    // The relinks set off a pass; waiting for it lets it end before the test does.
    waitForPasses(passes + 1);
}

TEST_F(MissingFilesTest, FolderOfAMissingDocument)
{
    auto& model = startModel();
    // An id the library does not know is no error: the task succeeds and holds no folder.
    auto unknown = await(MissingFolder::of(Uuid::random(), model));
    ASSERT_TRUE(unknown.hasValue());
    EXPECT_FALSE(unknown.value());

    run({ "rm", (docs / "b.md").string() });
    reconcileAll();
    auto found = await(MissingFolder::of(b, model));
    ASSERT_TRUE(found.hasValue());
    ASSERT_TRUE(found.value());
    // The file is deleted but its folder remains, so the second field is true.
    EXPECT_EQ(*found.value(), (MissingFolder { docs, true, docs }));
}

}
}
