/*
 * Moves, trashes, deletes and unmounts real files, then runs a pass and checks the state, path,
 * root and notice of each affected document. The tests share one sequence: create files, obtain
 * their pointer ids, run a pass so that there is something to compare with, change the disk
 * outside the store, and run another pass. Files are found again through bookmarks, which are a
 * searching test service except where the desktop's own are needed. The access test instead calls
 * checkFile directly in a child process, and the last test replays seeded random changes against a
 * record of what was done.
 */
#include "LibraryTestSupport.h"
#include "ReconcileTestSupport.h"

#include <ProjectKit/Reconciler.h>

#include <PlatformKit/Uuid.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Real moves made by the commands a user runs, then a pass: each ends in the state and notice
// the library must show.
namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::Fate;
using testing::installed;
using testing::run;
using testing::runTask;
using testing::TemporaryFolder;

class ReconcileMoves : public testing::ReconcileDisk {
protected:
    // The bookmarks member is already constructed when this body runs, so the store gets a pointer
    // to a finished service.
    ReconcileMoves() { open(bookmarks); }

    // The data folder is searched too, because the Trash lies in it; without it a trashed file
    // could not be told from a deleted one.
    testing::FollowingBookmarks bookmarks { { disk.path(), data.path() } };
};

TEST_F(ReconcileMoves, RenameInsideTheRootFollowsTheFile)
{
    auto [a, b] = notesFolder();
    fs::create_directories(disk / "notes/sub");
    // A move within one file system is a rename and keeps the file's identity. The bookmark's
    // recorded path no longer matches, so resolve walks the searched folders until it meets that
    // identity.
    ASSERT_EQ(run({ "mv", (disk / "notes/a.md").string(), (disk / "notes/sub/renamed.md").string() }), 0);

    auto states = pass();
    EXPECT_EQ(states.at(a), PointerState::moved);
    EXPECT_EQ(states.at(b), PointerState::current);
    auto newPath = normalisedPath(disk / "notes/sub/renamed.md");
    EXPECT_EQ(store->paths().at(a), newPath);
    // The file is still below notes, so it keeps its root and only the path relative to that root
    // changes.
    EXPECT_EQ(store->pointer(a)->relativePath, "sub/renamed.md");
    auto notices = noticesOf(a);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "moved");
    EXPECT_EQ(notices[0].second, newPath);

    // It stays moved, with one notice, until it is read again.
    EXPECT_EQ(pass().at(a), PointerState::moved);
    EXPECT_EQ(noticesOf(a).size(), 1u);
    // The same bytes as on disk, so after this read neither the place nor the content differs and
    // the next pass can say current.
    std::string alpha = "alpha";
    store->markRead(a, std::span(reinterpret_cast<const std::uint8_t*>(alpha.data()), alpha.size()));
    EXPECT_TRUE(noticesOf(a).empty());
    EXPECT_EQ(pass().at(a), PointerState::current);
}

// A watched folder follows its files' renames without a word; a file leaving it is still told.
TEST_F(ReconcileMoves, RenameInsideAWatchedFolderIsFollowedWithoutANotice)
{
    disk.write("notes/a.md", "alpha");
    disk.write("notes/b.md", "beta");
    store->addWatchedFolder(disk / "notes", store->createProject("P"), std::nullopt);
    auto a = store->pointerID(disk / "notes/a.md");
    auto b = store->pointerID(disk / "notes/b.md");
    pass();
    store->markRead(a, testing::bytesOf("alpha"));
    fs::create_directories(disk / "notes/sub");
    ASSERT_EQ(run({ "mv", (disk / "notes/a.md").string(), (disk / "notes/sub/renamed.md").string() }), 0);

    EXPECT_EQ(pass().at(a), PointerState::current);
    EXPECT_EQ(store->paths().at(a), normalisedPath(disk / "notes/sub/renamed.md"));
    EXPECT_EQ(store->pointer(a)->relativePath, "sub/renamed.md");
    EXPECT_TRUE(noticesOf(a).empty());
    EXPECT_EQ(pass().at(a), PointerState::current);

    fs::create_directories(disk / "elsewhere");
    // The target is outside the watched folder but still below disk, so the bookmark can find it
    // and the result is moved, not missing.
    ASSERT_EQ(run({ "mv", (disk / "notes/b.md").string(), (disk / "elsewhere/b.md").string() }), 0);
    EXPECT_EQ(pass().at(b), PointerState::moved);
    auto notices = noticesOf(b);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "moved");
    EXPECT_EQ(notices[0].second, normalisedPath(disk / "elsewhere/b.md"));
}

TEST_F(ReconcileMoves, MoveOutOfTheRootMakesASingleFileRoot)
{
    auto [a, b] = notesFolder();
    auto oldRoot = store->pointer(a)->rootId;
    fs::create_directories(disk / "elsewhere");
    ASSERT_EQ(run({ "mv", (disk / "notes/a.md").string(), (disk / "elsewhere/a.md").string() }), 0);

    EXPECT_EQ(pass().at(a), PointerState::moved);
    auto record = store->pointer(a);
    EXPECT_NE(record->rootId, oldRoot);
    // In a root that is a single file the root's own path is the document's path, so nothing is
    // left for the relative part.
    EXPECT_EQ(record->relativePath, "");
    EXPECT_EQ(store->root(record->rootId)->displayName, "a.md");
    EXPECT_EQ(store->paths().at(a), normalisedPath(disk / "elsewhere/a.md"));
    EXPECT_EQ(store->pointer(b)->rootId, oldRoot);
}

TEST_F(ReconcileMoves, MovedFolderRootUpdatesItsGrant)
{
    auto [a, b] = notesFolder();
    auto root = store->pointer(a)->rootId;
    // One rename of the folder moves both documents, although their paths relative to the root
    // stay the same. The new place is therefore recorded once, in the root's grant, and the paths
    // of a and b follow from it.
    ASSERT_EQ(run({ "mv", (disk / "notes").string(), (disk / "renamed").string() }), 0);

    auto states = pass();
    EXPECT_EQ(states.at(a), PointerState::moved);
    EXPECT_EQ(states.at(b), PointerState::moved);
    EXPECT_EQ(store->grant(root)->lastKnownPath, normalisedPath(disk / "renamed"));
    EXPECT_EQ(store->paths().at(b), normalisedPath(disk / "renamed/b.md"));
}

TEST_F(ReconcileMoves, TrashedFilesAreInTrash)
{
    struct Case {
        const char* program;
        std::vector<std::string> command;
    };
    const Case cases[] = {
        { "gio", { "gio", "trash" } },
        { "trash-put", { "trash-put" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        if (!installed(c.program)) {
            // A missing program fails the test instead of skipping it, and the loop goes on so
            // that the other program is still tried.
            ADD_FAILURE() << c.program << " is not installed (scripts/setup installs it)";
            continue;
        }
        auto file = disk.write(std::string(c.program) + "/doc.md", "text");
        auto pointer = store->pointerID(file);
        // Records the file in its first place, so that the pass after the command has a bookmark
        // to follow.
        pass();
        auto command = c.command;
        command.push_back(file.string());
        ASSERT_EQ(run(command), 0);
        EXPECT_EQ(pass().at(pointer), PointerState::inTrash);
        auto notices = noticesOf(pointer);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].first, "inTrash");
    }
}

TEST_F(ReconcileMoves, DeletedFileIsMissingWithOneNotice)
{
    auto [a, b] = notesFolder();
    ASSERT_EQ(run({ "rm", (disk / "notes/b.md").string() }), 0);
    EXPECT_EQ(pass().at(b), PointerState::missing);
    // The second pass finds the same absence and must not add another notice.
    EXPECT_EQ(pass().at(b), PointerState::missing);
    auto notices = noticesOf(b);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "missing");
    // A missing file has no new place, so the notice's newPath is NULL and reads as an empty
    // optional.
    EXPECT_FALSE(notices[0].second);
    EXPECT_EQ(store->states().at(a), PointerState::current);
}

TEST_F(ReconcileMoves, UnreadableFolderNeedsAccessForAnUnprivilegedUser)
{
    auto file = disk.write("locked/a.md", "x");
    ReconcileRoot::Pointer pointer;
    pointer.id = Uuid::random();
    pointer.relativePath = "a.md";
    // Others need the execute bit to pass through the disk folder. Without it the child could be
    // stopped there, and the test would not show that the locked folder is the cause.
    fs::permissions(disk.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    fs::permissions(disk / "locked", fs::perms::none);
    // Permissions do not bind the superuser, so the check runs in a child that gave them up.
    pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first, since a process that has given up the superuser's id may no
        // longer change its group. Run by an ordinary user, the test skips both calls. Status 100
        // reports a failed change, so it must not equal any PointerState value.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(100);
        // The state travels back as the exit status, which carries only eight bits. Leaving
        // through _exit runs no destructors or exit handlers, so the child does not remove
        // temporary folders the parent still uses.
        auto result = checkFile(file, pointer, false, bookmarks);
        ::_exit(static_cast<int>(result.state));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Restored before the checks below, which may end the test early, so that the folder can be
    // entered and removed afterwards.
    fs::permissions(disk / "locked", fs::perms::owner_all);
    // WEXITSTATUS has a meaning only for a child that exited normally, not for one killed by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 100) << "could not become an unprivileged user";
    EXPECT_EQ(static_cast<PointerState>(WEXITSTATUS(status)), PointerState::accessNeeded);
}

// With the desktop's bookmarks, which record the volume an item is on: a document on a volume
// that is unmounted waits for it, and one in an ordinary folder under /mnt that vanished is missing.
TEST_F(ReconcileMoves, OnlyAnUnmountedVolumeNeedsAccess)
{
    // Replaces the store opened by the fixture, whose searching bookmarks record only an identity
    // and a path, not a volume.
    open(BookmarkService::standard());
    auto mountPoint = fs::path("/mnt") / ("ostrel-test-" + Uuid::random().toString());
    auto plainFolder = fs::path("/mnt") / ("ostrel-test-" + Uuid::random().toString());
    std::error_code error;
    // Mounting usually needs the superuser, so a refusal skips the test. The plain folder is
    // created only after this point, so a skip has just the mount point to remove.
    if (!fs::create_directories(mountPoint, error) || ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
        fs::remove(mountPoint, error);
        GTEST_SKIP() << "this machine does not let the test mount a tmpfs under /mnt";
    }
    fs::create_directories(plainFolder);
    {
        // Each stream is a temporary that closes at the end of its statement, so no open file
        // keeps the volume busy when it is unmounted.
        std::ofstream(mountPoint / "a.md") << "on the stick";
        std::ofstream(plainFolder / "b.md") << "in a folder";
    }
    auto onVolume = store->pointerID(mountPoint / "a.md");
    auto inFolder = store->pointerID(plainFolder / "b.md");
    auto states = pass();
    EXPECT_EQ(states.at(onVolume), PointerState::current);
    EXPECT_EQ(states.at(inFolder), PointerState::current);

    // Leaves an empty folder at the mount point. Both files are now simply absent from their
    // paths, and only the recorded volume tells the two cases apart.
    ASSERT_EQ(::umount(mountPoint.c_str()), 0);
    fs::remove_all(plainFolder);
    states = pass();
    fs::remove_all(mountPoint, error);
    EXPECT_EQ(states.at(onVolume), PointerState::accessNeeded);
    EXPECT_TRUE(noticesOf(onVolume).empty());
    EXPECT_EQ(states.at(inFolder), PointerState::missing);
}

// Random moves, trashes and deletions over a generated tree: after a pass every document's state
// and path say what the disk says.
TEST_F(ReconcileMoves, StatesMatchTheDiskAfterRandomChanges)
{
    // The generator gives the same sequence for the same seed everywhere, so a failure can be
    // repeated from the seed in the trace.
    for (unsigned seed : { 1u, 7u, 42u }) {
        SCOPED_TRACE(seed);
        TemporaryFolder tree;
        testing::FollowingBookmarks following { { tree.path(), data.path() } };
        LocalProjectStore::Options options;
        options.bookmarks = &following;
        LocalProjectStore library(std::nullopt, options);
        std::mt19937 random(seed);
        fs::create_directories(tree / "root/d0");
        fs::create_directories(tree / "root/d1");
        library.addRoot(tree / "root");

        std::vector<testing::TrackedDocument> documents;
        for (int i = 0; i < 12; ++i) {
            // Files alternate between the folders by i % 2: f0.md goes to d0, f1.md to d1, six in
            // each.
            auto file = tree.write("root/d" + std::to_string(i % 2) + "/f" + std::to_string(i) + ".md", std::to_string(i));
            documents.push_back({ library.pointerID(file), file });
        }
        runTask(library.reconcile(std::nullopt));

        for (int step = 0; step < 20; ++step) {
            auto& document = documents[random() % documents.size()];
            // Such a document has no file left to change, so the step is spent without effect and
            // fewer than 20 changes may be made.
            if (document.fate == Fate::trashed || document.fate == Fate::deleted)
                continue;
            // Two of the four values move the file, so about half the changes are moves and a
            // quarter each are trashes and deletions.
            switch (random() % 4) {
            case 0:
            case 1: {
                // The step number makes the name unique within a seed, so a rename never
                // overwrites another document. A file may move several times; only its last place
                // is kept in where.
                auto target = tree / "root" / ("d" + std::to_string(random() % 2)) / ("m" + std::to_string(step) + ".md");
                fs::rename(document.where, target);
                document.where = target;
                document.fate = Fate::moved;
                break;
            }
            case 2: {
                // All seeds share the Trash under data, so the seed is part of the name: step 3 of
                // seed 7 gives 7-3.md.
                auto target = data / "Trash" / "files" / (std::to_string(seed) + "-" + std::to_string(step) + ".md");
                fs::rename(document.where, target);
                document.where = target;
                document.fate = Fate::trashed;
                break;
            }
            default:
                fs::remove(document.where);
                document.fate = Fate::deleted;
            }
        }

        // One pass sees only the sum of the changes: a document moved twice and then deleted must
        // simply be missing.
        auto states = runTask(library.reconcile(std::nullopt));
        testing::expectPassMatchesFates(documents, states, library.paths());
    }
}

}
}
