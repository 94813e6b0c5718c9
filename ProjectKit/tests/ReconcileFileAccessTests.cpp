/*
 * Runs whole reconcile passes over files that mv, rm and the trash programs have changed outside
 * the store. A test registers its documents, in most cases runs a first pass, changes the disk,
 * then passes again and compares states, paths and notices. Further passes check that a settled
 * change is not reported twice. The last test does the same with random changes on trees and
 * stores of its own, keeping a record of what should have become of each document.
 */
#include "LibraryTestSupport.h"
#include "ReconcileTestSupport.h"

#include <random>

// Real moves, trashes and deletions, then a pass through the application's own bookmarks (the
// file-access layer's): each ends in the state, path and notice the library must show.
namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::Fate;
using testing::installed;
using testing::run;
using testing::bytesOf;
using testing::runTask;
using testing::TemporaryFolder;

class ReconcileFileAccess : public testing::ReconcileDisk {
protected:
    // Each test gets a new fixture object, so each starts with its own store, opened on the
    // standard bookmark service.
    ReconcileFileAccess() { open(BookmarkService::standard()); }
};

TEST_F(ReconcileFileAccess, RenameInsideTheRootFollowsTheFile)
{
    auto [a, b] = notesFolder();
    // mv does not create the target's folder, so it has to exist first.
    fs::create_directories(disk / "notes/sub");
    ASSERT_EQ(run({ "mv", (disk / "notes/a.md").string(), (disk / "notes/sub/renamed.md").string() }), 0);

    auto states = pass();
    EXPECT_EQ(states.at(a), PointerState::moved);
    EXPECT_EQ(states.at(b), PointerState::current);
    auto newPath = normalisedPath(disk / "notes/sub/renamed.md");
    EXPECT_EQ(store->paths().at(a), newPath);
    // The file is still inside its root, so only its path below the root changes.
    EXPECT_EQ(store->pointer(a)->relativePath, "sub/renamed.md");
    auto notices = noticesOf(a);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "moved");
    EXPECT_EQ(notices[0].second, newPath);

    // The bookmark made at the new place is good: the next pass changes nothing.
    auto changes = store->reconcileChanges();
    // "moved" is not cleared by a pass; it stays until the document is read. The unchanged
    // reconcileChanges() value shows that this pass recorded nothing new.
    EXPECT_EQ(pass().at(a), PointerState::moved);
    EXPECT_EQ(store->reconcileChanges(), changes);
    // Reading the document is what settles the move: the state goes back to current and the notice
    // goes away.
    store->markRead(a, bytesOf("alpha"));
    EXPECT_EQ(pass().at(a), PointerState::current);
    EXPECT_TRUE(noticesOf(a).empty());
}

TEST_F(ReconcileFileAccess, MovedFolderRootUpdatesItsGrant)
{
    auto [a, b] = notesFolder();
    auto root = store->pointer(a)->rootId;
    ASSERT_EQ(run({ "mv", (disk / "notes").string(), (disk / "renamed").string() }), 0);

    auto states = pass();
    // Neither file was touched by itself, but both changed place with the folder, so both are
    // reported as moved.
    EXPECT_EQ(states.at(a), PointerState::moved);
    EXPECT_EQ(states.at(b), PointerState::moved);
    EXPECT_EQ(store->grant(root)->lastKnownPath, normalisedPath(disk / "renamed"));
    EXPECT_EQ(store->paths().at(b), normalisedPath(disk / "renamed/b.md"));

    // The grant's new bookmark leads to the new place; a file added there joins the root.
    auto changes = store->reconcileChanges();
    pass();
    EXPECT_EQ(store->reconcileChanges(), changes);
    // The file did not exist when the folder was renamed. That it lands in the old root shows that
    // the grant now covers the new place.
    auto c = store->pointerID(disk.write("renamed/c.md", "gamma"));
    EXPECT_EQ(store->pointer(c)->rootId, root);
    EXPECT_EQ(pass().at(c), PointerState::current);
}

TEST_F(ReconcileFileAccess, SingleFileFollowsItsMovedFolder)
{
    auto file = disk.write("single/doc.md", "text");
    auto pointer = store->pointerID(file);
    // A file outside any added folder has a root of its own, and that root's grant names the file
    // itself. After the move the document's path and the grant's path must therefore be the same.
    auto root = store->pointer(pointer)->rootId;
    pass();
    ASSERT_EQ(run({ "mv", (disk / "single").string(), (disk / "elsewhere").string() }), 0);

    EXPECT_EQ(pass().at(pointer), PointerState::moved);
    auto newPath = normalisedPath(disk / "elsewhere/doc.md");
    EXPECT_EQ(store->paths().at(pointer), newPath);
    EXPECT_EQ(store->grant(root)->lastKnownPath, newPath);
    ASSERT_EQ(noticesOf(pointer).size(), 1u);
    EXPECT_EQ(noticesOf(pointer)[0].second, newPath);
}

// A file moved between sibling folders of its root, or out of its root, is found through its own
// bookmark: the first stays in the root, the second becomes a root of its own.
TEST_F(ReconcileFileAccess, FilesMovedToOtherFoldersAreFound)
{
    disk.write("notes/x/a.md", "alpha");
    disk.write("notes/x/b.md", "beta");
    store->addRoot(disk / "notes");
    auto a = store->pointerID(disk / "notes/x/a.md");
    auto b = store->pointerID(disk / "notes/x/b.md");
    auto root = store->pointer(a)->rootId;
    pass();
    // The target folders are made after the first pass, so the store has not seen them when the
    // files arrive there.
    fs::create_directories(disk / "notes/y");
    fs::create_directories(disk / "elsewhere");
    ASSERT_EQ(run({ "mv", (disk / "notes/x/a.md").string(), (disk / "notes/y/a.md").string() }), 0);
    ASSERT_EQ(run({ "mv", (disk / "notes/x/b.md").string(), (disk / "elsewhere/b.md").string() }), 0);

    auto states = pass();
    EXPECT_EQ(states.at(a), PointerState::moved);
    EXPECT_EQ(store->paths().at(a), normalisedPath(disk / "notes/y/a.md"));
    EXPECT_EQ(store->pointer(a)->rootId, root);
    EXPECT_EQ(store->pointer(a)->relativePath, "y/a.md");
    EXPECT_EQ(states.at(b), PointerState::moved);
    EXPECT_EQ(store->paths().at(b), normalisedPath(disk / "elsewhere/b.md"));
    EXPECT_NE(store->pointer(b)->rootId, root);
    // The relative path is empty because the new root is the file itself, not the folder it lies
    // in.
    EXPECT_EQ(store->pointer(b)->relativePath, "");
}

TEST_F(ReconcileFileAccess, TrashedFilesAreInTrash)
{
    struct Case {
        const char* program;
        std::vector<std::string> command;
    };
    const Case cases[] = {
        { "gio", { "gio", "trash" } },
        { "trash-put", { "trash-put" } },
    };
    auto [a, b] = notesFolder();
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        // A trash program that is not installed counts as a failure, not a skip, and the loop
        // still tries the other one.
        if (!installed(c.program)) {
            ADD_FAILURE() << c.program << " is not installed (scripts/setup installs it)";
            continue;
        }
        // One document of the folder root and one single file, each trashed.
        auto inFolder = disk.write("notes/" + std::string(c.program) + ".md", "in the folder");
        auto folderDocument = store->pointerID(inFolder);
        // The counter gives each round its own folder, loose1 and then loose2, so the second round
        // registers a new document instead of meeting the path of the first.
        auto single = disk.write("loose" + std::to_string(++round) + "/doc.md", "alone");
        auto singleDocument = store->pointerID(single);
        pass();
        for (const auto& file : { inFolder, single }) {
            // The command is copied because the file name is added to it and the same case is used
            // for both files.
            auto command = c.command;
            command.push_back(file.string());
            ASSERT_EQ(run(command), 0);
        }
        auto states = pass();
        for (const auto& pointer : { folderDocument, singleDocument }) {
            EXPECT_EQ(states.at(pointer), PointerState::inTrash);
            auto notices = noticesOf(pointer);
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].first, "inTrash");
        }
        EXPECT_EQ(pass().at(folderDocument), PointerState::inTrash);
        // The document is still in the trash on the second pass, and that must not add a second
        // notice.
        EXPECT_EQ(noticesOf(folderDocument).size(), 1u);
    }
    EXPECT_EQ(store->states().at(a), PointerState::current);
}

TEST_F(ReconcileFileAccess, DeletedFilesAreMissingWithOneNotice)
{
    auto [a, b] = notesFolder();
    auto single = store->pointerID(disk.write("loose/doc.md", "alone"));
    pass();
    ASSERT_EQ(run({ "rm", (disk / "notes/b.md").string(), (disk / "loose/doc.md").string() }), 0);
    // The second round repeats the pass with nothing changed on disk: the state must hold, and the
    // notices counted below must not double.
    for (int i = 0; i < 2; ++i) {
        auto states = pass();
        EXPECT_EQ(states.at(b), PointerState::missing);
        EXPECT_EQ(states.at(single), PointerState::missing);
    }
    for (const auto& pointer : { b, single }) {
        auto notices = noticesOf(pointer);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].first, "missing");
        // A missing document has no new place to name, so its notice comes without a path, unlike
        // the one for a move.
        EXPECT_FALSE(notices[0].second);
    }
    EXPECT_EQ(store->states().at(a), PointerState::current);
}

// Random renames within a folder, trashes and deletions over a generated tree, all of which the
// bookmarks can follow: after a pass every document's state and path say what the disk says.
TEST_F(ReconcileFileAccess, StatesMatchTheDiskAfterRandomChanges)
{
    // The seeds are fixed and std::mt19937 gives the same sequence everywhere, so a failure can be
    // repeated with the seed that the trace prints.
    for (unsigned seed : { 3u, 11u, 29u }) {
        SCOPED_TRACE(seed);
        TemporaryFolder tree;
        LocalProjectStore::Options options;
        options.bookmarks = &BookmarkService::standard();
        LocalProjectStore library(std::nullopt, options);
        std::mt19937 random(seed);
        fs::create_directories(tree / "root/d0");
        fs::create_directories(tree / "root/d1");
        library.addRoot(tree / "root");

        std::vector<testing::TrackedDocument> documents;
        for (int i = 0; i < 12; ++i) {
            // Even numbers go to d0 and odd ones to d1, six files each. This folder is kept as the
            // base for later renames.
            auto folder = tree / "root" / ("d" + std::to_string(i % 2));
            auto file = tree.write("root/d" + std::to_string(i % 2) + "/f" + std::to_string(i) + ".md", std::to_string(i));
            documents.push_back({ library.pointerID(file), file, Fate::stays, folder });
        }
        // This pass sees the untouched tree, before any of the changes.
        runTask(library.reconcile(std::nullopt));

        for (int step = 0; step < 24; ++step) {
            auto& document = documents[random() % documents.size()];
            // A file that has been trashed or deleted cannot be changed again, so the step is
            // dropped. Fewer than 24 changes may therefore take place.
            if (document.fate == Fate::trashed || document.fate == Fate::deleted)
                continue;
            // Of five values, two move, two trash and one deletes. A document can be moved several
            // times before it is trashed or deleted, and the store sees only the end result.
            switch (random() % 5) {
            case 0:
            case 1: {
                // Renamed in its folder, or into a new folder inside it.
                auto target = random() % 2 ? document.folder / ("m" + std::to_string(step) + ".md")
                                           : document.folder / ("s" + std::to_string(step)) / "m.md";
                // Needed for the new subfolder; for a rename in the folder itself the call does
                // nothing. The step number in the target keeps six files sharing a folder from
                // overwriting one another.
                fs::create_directories(target.parent_path());
                ASSERT_EQ(run({ "mv", document.where.string(), target.string() }), 0);
                document.where = target;
                document.fate = Fate::moved;
                break;
            }
            case 2:
            case 3: {
                // The file is moved into the trash folder by mv alone, with no trash program
                // involved. All three seeds share this folder, so the name needs both seed and
                // step to be unique.
                auto target = data / "Trash" / "files" / (std::to_string(seed) + "-" + std::to_string(step) + ".md");
                ASSERT_EQ(run({ "mv", document.where.string(), target.string() }), 0);
                document.where = target;
                document.fate = Fate::trashed;
                break;
            }
            default:
                ASSERT_EQ(run({ "rm", document.where.string() }), 0);
                // `where` keeps the last path, which no longer exists; from here on the fate says
                // what to expect.
                document.fate = Fate::deleted;
            }
        }

        // One pass has to take in all the changes at once, including files that were renamed more
        // than once.
        auto states = runTask(library.reconcile(std::nullopt));
        testing::expectPassMatchesFates(documents, states, library.paths());
    }
}

}
}
