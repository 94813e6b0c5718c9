/*
 * Runs the model's library edits against a store on disk: adding files, removing nodes and
 * projects, relinking documents, and taking edits back through an undo manager. A test of undo
 * takes a snapshot with libraryRows(), makes the edit, calls endEvent() to close the step, and
 * compares the rows again after undo() or redo(). Refused edits are recognised by the captured log
 * together with what must not move, such as treeRevision, the rows or the undo stack.
 */
#include "LibraryEditTestSupport.h"

#include <AppModel/MarkdownFile.h>
#include <FileAccessKit/ScopeManager.h>

namespace ostrel {
namespace {

using testing::LibraryEditTest;

class LibraryEditsTest : public LibraryEditTest {
protected:
    // Made directly in the store, which the base class has already opened; the model learns of it
    // when SetUp() reloads the projects.
    Uuid project = store->createProject("Notes");

    void SetUp() override { model.reloadProjects(); }
};

TEST(MarkdownFileTest, TakesMarkdownAndTextFilesOnly)
{
    struct Case {
        const char* path;
        bool taken;
    };
    // The ending is matched without regard to case, and the path has to be absolute. A trailing
    // slash marks a folder, so "folder.md/" is refused in spite of its ending.
    const Case cases[] = {
        { "/notes/a.md", true },
        { "/notes/README.MD", true },
        { "/notes/b.Markdown", true },
        { "/notes/c.mdown", true },
        { "/notes/d.mkd", true },
        { "/notes/e.mdwn", true },
        { "/notes/f.mmd", true },
        { "/notes/plain.txt", true },
        { "/notes/picture.png", false },
        { "/notes/archive.zip", false },
        { "/notes/no-extension", false },
        { "/notes/folder.md/", false },
        { "notes/relative.md", false },
        { "https://example.org/a.md", false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.path);
        EXPECT_EQ(isMarkdownFile(testCase.path), testCase.taken);
    }
}

TEST_F(LibraryEditsTest, AddingFilesSkipsFoldersAndOtherSchemesAndNamesTheStep)
{
    auto folder = files.path() / "folder";
    std::filesystem::create_directories(folder);
    // The folder and the web address are dropped and the two files are taken, which gives the
    // count of 2 below.
    const std::vector<AppModel::FileEntry> entries {
        { folder.string() + "/", std::nullopt },
        { "https://example.org/a.md", std::nullopt },
        { file("notes.txt"), std::nullopt },
        { file("README.MD"), std::nullopt },
    };
    const auto folders = model.foldersRevision;
    EXPECT_EQ(model.addFiles(entries, project, std::nullopt, &undo), 2);
    EXPECT_EQ(titles(project), (std::vector<std::string> { "notes.txt", "README.MD" }));
    EXPECT_EQ(model.paths.get().size(), 2u);
    EXPECT_GT(model.foldersRevision, folders);
    EXPECT_EQ(undo.undoActionName(), "Add Files");
}

TEST_F(LibraryEditsTest, AFileAlreadyInTheGroupIsSkippedAndTheAdditionIsUndoneButNotRedone)
{
    auto group = this->group("Drafts", project);
    auto first = file("first.md");
    // Added without an undo manager, so the undo further down can only take back the second call
    // and leaves first.md in place.
    ASSERT_EQ(model.addFiles({ { first, std::nullopt } }, project, group, nullptr), 1);
    const auto before = libraryRows();

    EXPECT_EQ(model.addFiles({ { first, std::nullopt }, { file("second.md"), std::nullopt } }, project, group, &undo), 1);
    EXPECT_TRUE(log.contains("Skipped a file already in the group"));
    // The name follows the number of files really added: two entries were passed but one was
    // skipped, so it is singular.
    EXPECT_EQ(undo.undoActionName(), "Add File");
    endEvent();

    undo.undo();
    EXPECT_EQ(titles(project, group), (std::vector<std::string> { "first.md" }));
    EXPECT_FALSE(undo.canRedo());
    // The document stays in the library; only its place in the group is taken back.
    auto rows = libraryRows();
    EXPECT_EQ(rows["NodeRecord"], before.at("NodeRecord"));
}

TEST_F(LibraryEditsTest, AddingNothingChangesNothing)
{
    const auto revision = model.treeRevision.get();
    // Two ways to add nothing: an ending that is not taken, and a good ending with no file behind
    // it. A call that adds 0 must neither announce a new tree nor leave an empty step for the user
    // to undo.
    EXPECT_EQ(model.addFiles({ { files.path() / "picture.png", std::nullopt }, { "/nowhere/gone.md", std::nullopt } },
                  project, std::nullopt, &undo),
        0);
    EXPECT_TRUE(log.contains("Could not add a file: "));
    EXPECT_EQ(model.treeRevision.get(), revision);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(LibraryEditsTest, RemovingAGroupIsUndoneWithItsSubtreeAndRedoneAlternately)
{
    auto top = group("Top", project);
    auto inner = group("Inner", project, top);
    ASSERT_TRUE(model.addToProject(document("deep.md"), project, inner, nullptr));
    // A later sibling makes the position visible: after the undo Top has to stand before After
    // again, not at the end.
    group("After", project);
    const auto before = libraryRows();

    model.removeFromProject(top, &undo);
    endEvent();
    const auto removed = libraryRows();
    EXPECT_EQ(titles(project), (std::vector<std::string> { "After" }));
    EXPECT_EQ(undo.undoActionName(), "Remove from Project");

    // Each undo has to register the redo and each redo the next undo. One round would not show
    // that a step made by a redo works as well as the first one; the second round starts from it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        undo.undo();
        EXPECT_EQ(libraryRows(), before);
        EXPECT_EQ(titles(project), (std::vector<std::string> { "Top", "After" }));
        ASSERT_TRUE(undo.canRedo());
        EXPECT_EQ(undo.redoActionName(), "Remove from Project");
        undo.redo();
        EXPECT_EQ(libraryRows(), removed);
        ASSERT_TRUE(undo.canUndo());
    }
}

TEST_F(LibraryEditsTest, AStoreThatCannotRestoreLogsAndOffersNoRedo)
{
    auto top = group("Top", project);
    model.removeFromProject(top, &undo);
    endEvent();
    // The trigger aborts inserts into NodeRecord, so putting the group back fails while reading
    // still works. It is created after the removal, which therefore goes through as usual.
    testing::executeOn(portableFile(),
        "CREATE TRIGGER refuse BEFORE INSERT ON NodeRecord BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Taken after the removal, so that an equal value later shows that the failed undo announced
    // no change.
    const auto revision = model.treeRevision.get();
    undo.undo();
    EXPECT_TRUE(log.contains("Library change failed: "));
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(model.treeRevision.get(), revision);
    EXPECT_TRUE(titles(project).empty());
}

TEST_F(LibraryEditsTest, ARefusedRemovalLeavesModelAndUndoStackAlone)
{
    const auto revision = model.treeRevision.get();
    // Random ids name no node and no project. Each refused call logs one message, hence exactly 2.
    model.removeFromProject(Uuid::random(), &undo);
    model.removeProject(Uuid::random(), &undo);
    EXPECT_EQ(log.messages().size(), 2u);
    EXPECT_TRUE(log.contains("Library change failed: "));
    EXPECT_EQ(model.treeRevision.get(), revision);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(LibraryEditsTest, RemovingAProjectIsUndoneWithEveryNodeInPlaceAndTheSameIDs)
{
    // Gives the project record more than a title to lose, so a restore that forgot the icon or
    // colour would show up in the rows.
    store->setProjectIcon(project, std::string("book"), std::string("blue"));
    auto a = group("A", project);
    group("A1", project, a);
    ASSERT_TRUE(model.addToProject(document("loose.md"), project, std::nullopt, nullptr));
    auto other = store->createProject("Other");
    model.reloadProjects();
    const auto before = libraryRows();
    // The rows show what is on disk; this list shows that the model's own projects, with their
    // order, are brought back too.
    const auto listed = model.projects.get();

    model.removeProject(project, &undo);
    endEvent();
    ASSERT_EQ(model.projects.get().size(), 1u);
    EXPECT_EQ(model.projects.get()[0].id, other);
    EXPECT_EQ(undo.undoActionName(), "Remove Project");

    undo.undo();
    EXPECT_EQ(libraryRows(), before);
    EXPECT_EQ(model.projects.get(), listed);
    // Removing again and undoing once more shows that the redo left a full way back, with the same
    // ids as at first.
    undo.redo();
    EXPECT_EQ(model.projects.get().size(), 1u);
    undo.undo();
    EXPECT_EQ(libraryRows(), before);
}

TEST_F(LibraryEditsTest, TakingBackAddedNodesGoesOnPastARefusedOne)
{
    auto a = group("A", project);
    auto b = group("B", project);
    // The unknown id stands in the middle, so b is gone only if the loop carries on after the
    // failure. No undo manager is passed, which is why nothing can be undone.
    model.removeAddedNodes({ a, Uuid::random(), b });
    EXPECT_TRUE(log.contains("Library change failed: "));
    EXPECT_TRUE(titles(project).empty());
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(LibraryEditsTest, ListingAFolderTakesTextFilesOnlyWhenTheSettingSaysSo)
{
    files.write("box/a.md", "a");
    files.write("box/b.txt", "b");
    EXPECT_EQ(model.markdownFiles(files.path() / "box"), (std::vector<std::string> { "a.md" }));
    // Has to take effect on a model that is already running; the next listing includes b.txt.
    services.settings.setBool("files.watchTextFiles", true);
    EXPECT_EQ(model.markdownFiles(files.path() / "box"), (std::vector<std::string> { "a.md", "b.txt" }));
}

TEST_F(LibraryEditsTest, RelinkingPointsTheDocumentAtTheNewFileAndDropsItsSuggestions)
{
    auto pointer = document("old.md");
    ASSERT_TRUE(model.addToProject(pointer, project, std::nullopt, nullptr));
    // The second entry belongs to an unrelated id, so a size of 1 afterwards shows that only the
    // relinked document lost its suggestions.
    model.suggestions.set({ { pointer, {} }, { Uuid::random(), {} } });
    auto moved = file("moved/new.md");

    model.relink(pointer, moved, std::nullopt);
    EXPECT_EQ(model.suggestions.get().size(), 1u);
    EXPECT_FALSE(model.suggestions.get().contains(pointer));
    EXPECT_EQ(store->paths().at(pointer), moved.string());
    // The tree keeps the name the user knew the document by.
    EXPECT_EQ(titles(project), (std::vector<std::string> { "old.md" }));
    EXPECT_EQ(model.paths.get().count(pointer), 1u);
    EXPECT_FALSE(undo.canUndo());

    const auto before = libraryRows();
    model.relink(Uuid::random(), moved, std::nullopt);
    EXPECT_TRUE(log.contains("Relink failed: "));
    EXPECT_EQ(libraryRows(), before);
    EXPECT_EQ(model.suggestions.get().size(), 1u);
}

// Two documents on one file would be one document: a file another document has is refused,
// however it is named, with a message naming that document, and the library stays as it was.
TEST_F(LibraryEditsTest, RelinkingToAFileAnotherDocumentHasIsRefused)
{
    auto kept = document("A/Archive/draft.md");
    auto missing = document("B/draft.md");
    const auto keptPath = store->paths().at(kept);
    const auto missingPath = store->paths().at(missing);
    std::filesystem::remove(missingPath);
    // Gives the kept file another spelling that differs from its stored path from the link onward.
    std::filesystem::create_directory_symlink(files.path() / "A", files.path() / "link");
    const SearchMatch match { .path = keptPath, .reason = SearchMatch::Reason::sameName, .modified = {}, .size = {} };
    model.suggestions.set({ { missing, { match } } });
    const auto before = libraryRows();
    struct Case {
        const char* name;
        std::filesystem::path target;
    };
    // All three name the same file. Comparing the given text with the stored paths would catch
    // only the first, so dots and links have to be resolved before the check.
    const Case cases[] = {
        { "its own path", keptPath },
        { "a path with dots", files.path() / "A/Archive/../Archive/draft.md" },
        { "a path through a link", files.path() / "link/Archive/draft.md" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto refusal = model.relink(missing, testCase.target, std::nullopt);
        ASSERT_TRUE(refusal.has_value());
        // The message gives the path as the library has it, even when the target was spelled with
        // dots or through the link.
        EXPECT_EQ(*refusal, "\u201cdraft.md\u201d was not relinked, because " + keptPath
                + " is already another document in your library, \u201cdraft.md\u201d. Choose a different file.");
        EXPECT_EQ(libraryRows(), before);
        EXPECT_EQ(store->paths().at(missing), missingPath);
        EXPECT_EQ(model.suggestions.get().count(missing), 1u);
    }
    // A document's own file is not another's, and a file no document has is taken.
    EXPECT_EQ(model.relink(kept, keptPath, std::nullopt), std::nullopt);
    // Shares its folder name and file name with the kept document but is a different file, so only
    // the whole path may decide.
    auto free = file("B/Archive/draft.md");
    EXPECT_EQ(model.relink(missing, free, std::nullopt), std::nullopt);
    EXPECT_EQ(store->paths().at(missing), free.string());
    EXPECT_EQ(store->paths().at(kept), keptPath);
}

// Once a file is one document's, the other documents' suggestions no longer offer it.
TEST_F(LibraryEditsTest, ARelinkedFileLeavesTheOtherDocumentsSuggestions)
{
    auto first = document("one/draft.md");
    auto second = document("two/draft.md");
    auto third = document("three/draft.md");
    auto found = file("found/draft.md");
    auto other = file("else/draft.md");
    auto at = [](const std::filesystem::path& path) {
        return SearchMatch { .path = path.string(), .reason = SearchMatch::Reason::sameName, .modified = {}, .size = {} };
    };
    // Relinking `first` to `found` leaves `second` with one match of its two. `third` had no other
    // match, so its entry goes altogether and is not kept as an empty list.
    model.suggestions.set({ { first, { at(found) } }, { second, { at(found), at(other) } }, { third, { at(found) } } });

    ASSERT_EQ(model.relink(first, found, std::nullopt), std::nullopt);
    const auto& left = model.suggestions.get();
    EXPECT_FALSE(left.contains(first));
    EXPECT_FALSE(left.contains(third));
    ASSERT_TRUE(left.contains(second));
    ASSERT_EQ(left.at(second).size(), 1u);
    EXPECT_EQ(left.at(second).front().path, other.string());
}

// The store call runs under the scope of the grant that covers the new file, else of the file
// itself, and the lease is given back at once.
TEST_F(LibraryEditsTest, RelinkingHoldsTheCoveringGrantsScopeOnlyForTheStoreCall)
{
    // The pool is shared by the whole process, so the counts of open scopes are compared with a
    // starting value and not with fixed numbers.
    auto& pool = ScopeManager::shared();
    auto granted = files.path() / "granted";
    auto inside = file("granted/sub/inside.md");
    auto outside = file("loose/outside.md");
    store->addRoot(granted);
    auto pointer = document("old.md");
    struct Case {
        const char* name;
        std::filesystem::path target;
        std::filesystem::path scope;
    };
    const Case cases[] = {
        { "inside a granted folder", inside, granted },
        { "outside every grant", outside, outside },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A scope still open from before could be reused, and the relink would then not raise the
        // count by one.
        pool.closeIdleScopes();
        const int open = pool.openCount();
        model.relink(pointer, testCase.target, std::nullopt);
        // Nothing is held, yet one more scope is open: the lease has ended, and the scope stays in
        // the pool as idle.
        EXPECT_EQ(pool.heldCount(), 0);
        ASSERT_EQ(pool.openCount(), open + 1);
        // The scope left open is the expected one: taking it again opens nothing new.
        auto lease = pool.acquire(testCase.scope);
        EXPECT_EQ(pool.openCount(), open + 1);
        lease.end();
    }
    EXPECT_EQ(store->paths().at(pointer), outside.string());
}

TEST_F(LibraryEditsTest, AnUndoLeftBehindByAModelThatIsGoneDoesNothing)
{
    auto top = group("Top", project);
    {
        // This model shares the fixture's store, so its removal is real, and its undo step
        // outlives it in the fixture's undo manager. The undo must notice that its model is gone;
        // the fixture's own model does not step in, and Top stays removed.
        AppModel other(services.services(), { .store = store, .history = nullptr, .github = nullptr, .makeStore = nullptr });
        other.removeFromProject(top, &undo);
        endEvent();
    }
    undo.undo();
    EXPECT_TRUE(titles(project).empty());
}

}
}
