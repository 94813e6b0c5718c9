/*
 * Checks how the model keeps up with watched folders: a change on disk leads to a new listing
 * after a quiet period, and later to one pass over the documents concerned. The tests change real
 * files in a temporary folder, run the main loop to receive the notices, and move a virtual clock
 * to let the waits end. Folders have to be registered before the model starts, and changes have to
 * settle before the clock is moved on to the pass. Exact counts of listing writes and passes show
 * that bursts are gathered and not handled file by file.
 */
#include "LibrarySyncTestSupport.h"
#include "../../../PlatformKit/tests/FilePermissionsTestSupport.h"

#include <AppModel/AppModel.h>
#include <FileAccessKit/FolderWatcher.h>
#include <ProjectKit/FolderListing.h>
#include <PlatformKitTesting/RunProgram.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include <sys/mount.h>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The step by which settle moves the clock. One call makes three steps, 450 ms, and a settle
// followed by expectListingWrites makes six, 900 ms, which stays under the second that a check
// waits for. A longer step could let the check start early.
constexpr Duration kWatcherQuiet = 150ms;

class WatchedFolderTest : public testing::LibrarySyncTest {
protected:
    void SetUp() override
    {
        LibrarySyncTest::SetUp();
        addProject();
        // The write returns the file's path, so its parent is the folder. The file is there before
        // any watcher, so the first scan finds it.
        watched = services.folder.write("watched/one.md", "one").parent_path();
    }

    // Takes the ID from the end of the store's list, and so relies on the newest folder coming
    // last. Tests with two folders depend on this.
    Uuid watch(const fs::path& folder)
    {
        store->addWatchedFolder(folder, *project, std::nullopt);
        auto all = store->watchedFolderPointers();
        return all.back();
    }
    // Starts the model and lets its first pass and first scans finish.
    AppModel& startWatching()
    {
        auto& model = startModel();
        // The number is the total since the model started, so a test that sets off one more pass
        // expects 2.
        expectPasses(1);
        waitForListings();
        for (const auto& id : store->watchedFolderPointers()) {
            if (auto* watcher = model.folderWatcher(id)) {
                // EXPECT and not ASSERT, because a fatal assertion needs a function that returns
                // void and this one returns the model.
                EXPECT_TRUE(MainLoop::runUntil([&] { return !watcher->isWalking(); }));
            }
        }
        // Reset and observed only now, so that the count covers the test's own changes and not the
        // first scans.
        listingWrites = 0;
        subscription = model.listings.observe([this](const auto&) { ++listingWrites; });
        return model;
    }
    void waitForListings()
    {
        // Waits for an entry in the map, not for files in it, so a folder listed as empty counts
        // as done.
        ASSERT_TRUE(MainLoop::runUntil([&] {
            for (const auto& id : store->watchedFolderPointers()) {
                if (!model->listings.get().contains(id))
                    return false;
            }
            return true;
        }));
    }
    // Delivers the kernel's notices, lets each watcher finish looking and its quiet period pass,
    // then lets the scans it started finish.
    void settle()
    {
        // Repeats because moving the clock can set off work that only the next round's loop run
        // sees through.
        for (int round = 0; round < 3; ++round) {
            MainLoop::runPending();
            for (const auto& id : store->watchedFolderPointers()) {
                if (auto* watcher = model->folderWatcher(id)) {
                    ASSERT_TRUE(MainLoop::runUntil([&] { return !watcher->isWalking(); }));
                }
            }
            services.clock.advance(kWatcherQuiet);
        }
        // The pool is emptied before the last loop run, so that results the workers posted are
        // delivered before this returns.
        drainPool();
        MainLoop::runPending();
    }
    // The scans list on the store's own workers: waits for `count` listings, then for stragglers.
    void expectListingWrites(int count)
    {
        // Waits for at least the count, then settles and compares exactly, so a surplus listing
        // fails the test instead of going unnoticed.
        ASSERT_TRUE(MainLoop::runUntil([&] { return listingWrites >= count; }));
        settle();
        EXPECT_EQ(listingWrites, count);
    }
    std::vector<std::string> listingOf(const Uuid& folder)
    {
        // A folder without an entry yields an empty list, so asking about an unknown folder is not
        // an error and listed answers false.
        auto found = model->listings.get().find(folder);
        return found == model->listings.get().end() ? std::vector<std::string> {} : found->second;
    }
    bool listed(const Uuid& folder, const std::string& path)
    {
        auto listing = listingOf(folder);
        return std::find(listing.begin(), listing.end(), path) != listing.end();
    }

    fs::path watched;
    int listingWrites = 0;
    Subscription subscription;
};

// Permissions hold for the test's workers too, which the fixture starts after them.
class UnreadableWatchedFolderTest : public ObeyingFilePermissions, public WatchedFolderTest { };

TEST_F(UnreadableWatchedFolderTest, AFolderThatCannotBeReadKeepsItsFilesAndRaisesNothing)
{
    if (!obeys())
        GTEST_SKIP() << "file permissions do not bind this user";
    services.folder.write("watched/private/secret.md", "secret");
    auto folder = watch(watched);
    auto& model = startWatching();
    const std::vector<std::string> both { "one.md", "private/secret.md" };
    ASSERT_EQ(listingOf(folder), both);
    // Changes the permissions and waits for at least one new listing. The exact number does not
    // matter here, only that a scan ran after the change.
    auto rescanned = [&](fs::perms permissions, const fs::path& where) {
        const int before = listingWrites;
        fs::permissions(where, permissions);
        settle();
        ASSERT_TRUE(MainLoop::runUntil([&] { return listingWrites > before; }));
        settle();
    };
    // Locks the subfolder first and then the watched folder itself. Each is opened again before
    // the next turn, as a locked folder could not be entered by later steps. Files that cannot be
    // reached must stay listed and not count as deleted.
    for (const auto& locked : { watched / "private", watched }) {
        SCOPED_TRACE(locked);
        rescanned(fs::perms::none, locked);
        EXPECT_EQ(listingOf(folder), both);
        rescanned(fs::perms::owner_all, locked);
        EXPECT_EQ(listingOf(folder), both);
    }
    EXPECT_TRUE(model.notices.get().empty());
}

TEST_F(WatchedFolderTest, WatchingTwiceMakesOneWatcherPerFolder)
{
    auto folder = watch(watched);
    auto& model = startWatching();
    ASSERT_TRUE(model.folderWatcher(folder));
    const auto* first = model.folderWatcher(folder);
    model.watchFolders();
    EXPECT_EQ(model.folderWatcherCount(), 1u);
    // The same object, not merely an equal one: a second call must leave a running watcher alone.
    EXPECT_EQ(model.folderWatcher(folder), first);
    EXPECT_TRUE(listed(folder, "one.md"));

    // Stopping removes the watchers but keeps the last listings.
    model.stopWatchingFolders();
    EXPECT_EQ(model.folderWatcherCount(), 0u);
    EXPECT_TRUE(listed(folder, "one.md"));
}

TEST_F(WatchedFolderTest, FolderReachedThroughALinkIsWatchedWhereItIs)
{
    fs::create_directory_symlink(watched, services.folder / "link");
    auto folder = watch(services.folder / "link");
    auto& model = startWatching();
    ASSERT_TRUE(model.folderWatcher(folder));
    // The watcher works on the resolved path, while the store was given the link. Changes made
    // under the real path still have to reach the folder's listing.
    EXPECT_EQ(model.folderWatcher(folder)->url(), fs::canonical(watched));
    services.folder.write("watched/two.md", "two");
    settle();
    expectListingWrites(1);
    EXPECT_TRUE(listed(folder, "two.md"));
}

TEST_F(WatchedFolderTest, NewFileGivesOneListingAndOneCheckASecondLater)
{
    auto folder = watch(watched);
    auto& model = startWatching();
    services.folder.write("watched/two.md", "two");
    settle();
    expectListingWrites(1);
    EXPECT_TRUE(listed(folder, "two.md"));
    // The listing is already written, but the check is still waiting: settling has moved the clock
    // by at most 900 ms.
    EXPECT_FALSE(model.changedFolders().empty());
    services.clock.advance(1s);
    EXPECT_TRUE(model.changedFolders().empty());
    expectPasses(2);
}

TEST_F(WatchedFolderTest, PlainTextFilesAreListedOnlyWhenAskedFor)
{
    auto folder = watch(watched);
    services.folder.write("watched/notes.txt", "text");
    auto& model = startWatching();
    EXPECT_FALSE(listed(folder, "notes.txt"));
    services.settings.setBool("files.watchTextFiles", true);
    // The changed setting touches no file in the folder, so the scan is asked for here.
    model.rescanFolders();
    ASSERT_TRUE(MainLoop::runUntil([&] { return listingWrites == 1; }));
    EXPECT_TRUE(listed(folder, "notes.txt"));
}

TEST_F(WatchedFolderTest, MoveBetweenFoldersRescansBothAndChecksOnce)
{
    auto first = watch(watched);
    auto otherFolder = services.folder.write("other/keep.md", "keep").parent_path();
    auto second = watch(otherFolder);
    auto& model = startWatching();
    fs::rename(watched / "one.md", otherFolder / "one.md");
    settle();
    // One rename touches two watched folders, so each is listed again, yet both wait together and
    // are checked in a single pass.
    expectListingWrites(2);
    EXPECT_FALSE(listed(first, "one.md"));
    EXPECT_TRUE(listed(second, "one.md"));
    EXPECT_EQ(model.changedFolders().size(), 2u);
    services.clock.advance(1s);
    expectPasses(2);
}

TEST_F(WatchedFolderTest, RenameInsideTheFolderKeepsTheDocument)
{
    auto folder = watch(watched);
    // The pointer is taken under the old name, before the model starts. Afterwards the same
    // pointer has to lead to the new path.
    auto document = store->pointerID(watched / "one.md");
    auto& model = startWatching();
    fs::rename(watched / "one.md", watched / "renamed.md");
    settle();
    expectListingWrites(1);
    EXPECT_TRUE(listed(folder, "renamed.md"));
    services.clock.advance(1s);
    expectPasses(2);
    EXPECT_NE(stateOf(document), PointerState::missing);
    EXPECT_EQ(model.paths.get().at(document), (watched / "renamed.md").string());
}

// A rename the watcher saw lets the store follow a file it could not otherwise recognise (here
// a new file under the new name); one into the folder from outside is a plain arrival.
TEST_F(WatchedFolderTest, RenamesInsideTheFolderReachTheReview)
{
    struct Case {
        const char* name;
        std::string from;
        bool followed;
    };
    const auto path = fs::canonical(watched).string();
    // Both rows make the same change on disk, and only the reported origin differs. With the
    // origin inside the folder the store follows the file and no missing notice appears; with one
    // outside, one.md is reported missing.
    const Case cases[] = {
        { "inside the folder", path + "/one.md", true },
        { "from another folder", fs::canonical(services.folder.path()).string() + "/outside/one.md", false },
    };
    auto folder = watch(watched);
    auto& model = startWatching();
    // With the watchers stopped, the changes handed in by the test are the only cause of scans,
    // which keeps the counts exact.
    model.stopWatchingFolders();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The rows use the same file names, so a notice left from the row before would be taken
        // for a new one.
        store->clearNotices();
        services.folder.write("watched/one.md", "one");
        // An empty change still rescans the folder, which gets one.md known before it disappears.
        model.handleFolderEvents(FolderChange {}, folder, path);
        // The target is worked out before the call, so it means one write more than there are at
        // this point.
        expectListingWrites(listingWrites + 1);

        fs::remove(watched / "one.md");
        services.folder.write("watched/two.md", "one");
        FolderChange change;
        change.paths = { path + "/one.md", path + "/two.md" };
        change.renames = { { testCase.from, path + "/two.md" } };
        model.handleFolderEvents(change, folder, path);
        expectListingWrites(listingWrites + 1);
        const bool missingNotice = std::any_of(model.notices.get().begin(), model.notices.get().end(),
            [](const Notice& notice) { return notice.kind == Notice::Kind::missing && notice.name == "one.md"; });
        EXPECT_EQ(missingNotice, !testCase.followed);
        fs::remove(watched / "two.md");
    }
}

// A file of a watched folder that is also a library document of its own vanishes: the folder's
// review and the document's pass both learn of it, in either order, and the file is listed once,
// by the document's notice (which offers to locate or remove it).
TEST_F(WatchedFolderTest, AWatchedFileThatIsAlsoADocumentIsReportedOnce)
{
    struct Case {
        const char* name;
        bool passFirst;
        bool movedAway;
        Notice::Kind kind;
    };
    const Case cases[] = {
        { "deleted, review first", false, false, Notice::Kind::missing },
        { "deleted, pass first", true, false, Notice::Kind::missing },
        { "moved away, review first", false, true, Notice::Kind::moved },
        { "moved away, pass first", true, true, Notice::Kind::moved },
    };
    const auto path = fs::canonical(watched).string();
    const auto elsewhere = services.folder.write("elsewhere/keep.md", "keep").parent_path();
    auto folder = watch(watched);
    auto& model = startWatching();
    model.stopWatchingFolders();
    // Each pass waits for one more than this running total, which starts from the passes already
    // done.
    std::int64_t passes = model.completedReconcilePasses();
    int number = 0;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new name for each row, because the notices of earlier rows stay in the list and are
        // told apart by name.
        const auto name = "note" + std::to_string(++number) + ".md";
        services.folder.write("watched/" + name, name);
        auto document = store->pointerID(watched / name);
        auto review = [&] {
            model.handleFolderEvents(FolderChange {}, folder, path);
            expectListingWrites(listingWrites + 1);
        };
        auto pass = [&] {
            model.reconcile(std::set<Uuid> { document });
            // A request soon after another waits for the burst to settle.
            services.clock.advance(250ms);
            waitForPasses(++passes);
        };
        // Gets the file known to both sides first: the folder's listing holds it and the document
        // is current before it disappears.
        review();
        pass();
        ASSERT_EQ(stateOf(document), PointerState::current);

        // The target lies outside the watched folder but on the same file system, so the file
        // itself survives and the document can be reported as moved.
        if (testCase.movedAway)
            fs::rename(watched / name, elsewhere / name);
        else
            fs::remove(watched / name);
        if (testCase.passFirst) {
            pass();
            review();
        } else {
            review();
            pass();
        }
        std::vector<Notice> shown;
        std::copy_if(model.notices.get().begin(), model.notices.get().end(), std::back_inserter(shown),
            [&](const Notice& notice) { return notice.name == name; });
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown.front().pointerID, document);
        EXPECT_EQ(shown.front().kind, testCase.kind);
        // The folder's own count must have no entry, or the same file would be shown twice.
        EXPECT_EQ(model.folderNoticeCounts.get().contains(folder), false);
    }
}

// Thousands of files arriving at once, as a checkout or a copy tool makes them: one settled
// listing and one pass, not one per file.
TEST_F(WatchedFolderTest, CheckoutOfTwoThousandFilesGivesOneListingAndOnePass)
{
    // Puts the program, the folder and a fixed identity before the arguments, so that commits work
    // on a machine where git has no user set up and are never signed.
    auto git = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(),
            { "git", "-C", watched.string(), "-c", "user.name=t", "-c", "user.email=t@example.org", "-c",
                "commit.gpgsign=false" });
        auto result = testing::runProgram(services.folder.path(), arguments);
        ASSERT_EQ(result.status, 0) << result.errors;
    };
    git({ "init", "-q", "-b", "main" });
    git({ "add", "one.md" });
    git({ "commit", "-q", "-m", "one" });
    git({ "checkout", "-q", "-b", "many" });
    // Makes 20 × 100 = 2000 notes, which with one.md is 2001 files on the branch.
    for (int folder = 0; folder < 20; ++folder) {
        for (int file = 0; file < 100; ++file)
            services.folder.write("watched/part" + std::to_string(folder) + "/note" + std::to_string(file) + ".md", "n");
    }
    git({ "add", "." });
    git({ "commit", "-q", "-m", "many" });
    // Going back to main takes the notes off the disk again, so the later checkout makes them all
    // appear at once under a running watcher.
    git({ "checkout", "-q", "main" });
    ASSERT_FALSE(fs::exists(watched / "part0"));

    auto folder = watch(watched);
    auto& model = startWatching();
    git({ "checkout", "-q", "many" });
    settle();
    expectListingWrites(1);
    // A listing holds at most the store's limit of files.
    EXPECT_EQ(listingOf(folder).size(), FolderListing::limit);
    services.clock.advance(1s);
    expectPasses(2);
    (void)model;
}

TEST_F(WatchedFolderTest, CopyThroughTemporaryNamesGivesOneListingAndOnePass)
{
    auto folder = watch(watched);
    startWatching();
    // What a copy tool does: write a hidden temporary file, then rename it into place.
    for (int file = 0; file < 500; ++file) {
        auto name = "copied" + std::to_string(file) + ".md";
        services.folder.write("watched/." + name + ".tmp" + std::to_string(file), "c");
        fs::rename(watched / ("." + name + ".tmp" + std::to_string(file)), watched / name);
    }
    settle();
    expectListingWrites(1);
    // The 500 copied files and one.md; none of the temporary names may remain in the listing.
    EXPECT_EQ(listingOf(folder).size(), 501u);
    services.clock.advance(1s);
    expectPasses(2);
}

TEST_F(WatchedFolderTest, ChangesKeepPostponingTheCheck)
{
    auto& model = startModel();
    expectPasses(1);
    // Each change starts the one-second wait again. The changes fall at 0, 500, 1000 and 1500 ms
    // and the loop ends at 2000, so 499 ms more makes 999 since the last change and the check
    // still waits; one more millisecond starts it.
    for (int i = 0; i < 4; ++i) {
        model.noteFolderChange(docs.string());
        services.clock.advance(500ms);
    }
    EXPECT_FALSE(model.changedFolders().empty());
    services.clock.advance(499ms);
    EXPECT_FALSE(model.changedFolders().empty());
    services.clock.advance(1ms);
    EXPECT_TRUE(model.changedFolders().empty());
    expectPasses(2);
}

TEST_F(WatchedFolderTest, CheckCoversSubfoldersButNotSiblingsOrMissingDocuments)
{
    auto nested = store->pointerID(services.folder.write("docs/sub/n.md", "n"));
    // The folder docs2 begins with the same letters as docs, so comparing paths as plain text
    // would wrongly count this file as inside docs.
    auto sibling = store->pointerID(services.folder.write("docs2/s.md", "s"));
    store->markRead(nested, testing::bytesOf("n"));
    store->markRead(sibling, testing::bytesOf("s"));
    auto& model = startModel();
    expectPasses(1);
    fs::remove(docs / "a.md");
    // Marks the document as missing before the file is put back, to see below whether a folder
    // check picks it up again.
    model.reconcile(std::set<Uuid> { a });
    expectPasses(2);
    ASSERT_EQ(stateOf(a), PointerState::missing);

    services.folder.write("docs/a.md", "alpha");
    fs::remove(docs / "sub/n.md");
    fs::remove(services.folder / "docs2/s.md");
    // Only docs is noted as changed, although the file in docs2 is gone as well. The sibling's
    // loss must therefore go unseen by this pass.
    model.noteFolderChange(docs.string());
    services.clock.advance(1s);
    expectPasses(3);
    EXPECT_EQ(stateOf(nested), PointerState::missing);
    EXPECT_NE(stateOf(sibling), PointerState::missing);
    // The file is back on disk, but a folder check leaves out documents already missing, so the
    // state does not change.
    EXPECT_EQ(stateOf(a), PointerState::missing);
}

TEST_F(WatchedFolderTest, MountChangeRestartsTheWatchersAndChecksEverything)
{
    auto folder = watch(watched);
    auto& model = startWatching();
    const auto* before = model.folderWatcher(folder);
    // Only tells that there was a watcher. The change of mounts replaces it, so this pointer must
    // not be followed afterwards.
    ASSERT_TRUE(before);
    model.mountsChanged();
    // Asked before the loop runs again, while the full pass is still under way.
    EXPECT_TRUE(model.reconcilingAll());
    ASSERT_TRUE(model.folderWatcher(folder));
    EXPECT_TRUE(model.folderWatcher(folder)->isWatching());
    expectPasses(2);
    ASSERT_TRUE(MainLoop::runUntil([&] { return listingWrites == 1; }));
}

// A small file system mounted somewhere on the machine for as long as it lives.
class ScratchMount {
public:
    explicit ScratchMount(const fs::path& point)
        : m_point(point)
    {
        fs::create_directories(m_point);
        // Mounting usually needs special rights. A failure is only remembered, so that the test
        // can skip itself.
        m_mounted = ::mount("tmpfs", m_point.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~ScratchMount()
    {
        if (m_mounted)
            ::umount(m_point.c_str());
    }
    // A copy would unmount the same point a second time.
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    explicit operator bool() const { return m_mounted; }

private:
    fs::path m_point;
    bool m_mounted = false;
};

// Another program (or another test) mounting a file system changes the machine's table, not the
// one the model's services name: its watchers stay and no pass starts.
TEST_F(WatchedFolderTest, MountsElsewhereOnTheMachineLeaveTheModelAlone)
{
    auto folder = watch(watched);
    auto& model = startWatching();
    const auto* before = model.folderWatcher(folder);
    // Lies beside the watched folder and not in it, so creating the mount point gives the watcher
    // nothing to report. As a local it is unmounted before the fixture's temporary folder goes.
    ScratchMount mount(services.folder / "volume");
    if (!mount)
        GTEST_SKIP() << "this machine does not let the test mount a tmpfs";
    // Gives a wrong reaction time to show itself before the counts are compared.
    settle();
    EXPECT_EQ(model.folderWatcher(folder), before);
    EXPECT_FALSE(model.reconcilingAll());
    expectPasses(1);
    EXPECT_EQ(listingWrites, 0);
}

}
}
