/*
 * Changes a real folder tree and checks the paths and renames that a FolderWatcher reports. The
 * kernel's notices arrive through the main loop, folders that are new to the watcher are walked on
 * a worker pool, and a report is made once the walks are done and a quiet period has passed on the
 * virtual clock. A test therefore makes its change, calls settle() to go through these stages in
 * order, and takes the one report that results. Where the order of the stages is itself under
 * test, they are driven one by one, if need be with the worker held back.
 */
#include <FileAccessKit/FolderWatcher.h>

#include <PlatformKit/Logger.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKit/WorkerPool.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include "WatcherTestSupport.h"
#include "../../PlatformKit/tests/FilePermissionsTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::watcherDebounce;

// The watched tree holds a.md and sub/b.md. `outside` lies beside it in the same temporary folder,
// so files can be moved in and out by a plain rename.
class FolderWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = m_folder / "tree";
        fs::create_directories(m_root / "sub");
        fs::create_directories(m_folder / "outside");
        write(m_root / "a.md", "a");
        write(m_root / "sub/b.md", "b");
    }

    // The root is read from m_root when this is called, so a test that changes m_root has to do so
    // before it makes the watcher.
    std::unique_ptr<FolderWatcher> makeWatcher(WorkerPool& pool = WorkerPool::shared())
    {
        return std::make_unique<FolderWatcher>(
            m_root, m_root, watcherDebounce, [this](const FolderChange& change) { m_changes.push_back(change); }, m_clock,
            pool);
    }
    std::unique_ptr<FolderWatcher> startWatcher()
    {
        auto watcher = makeWatcher();
        watcher->start();
        // Until the first walk is through, the folders below the root are not sure to be watched,
        // and a change made there could go unnoticed.
        waitForWalks(*watcher);
        return watcher;
    }
    // Until what the watcher looks through on workers has come back.
    static void waitForWalks(const FolderWatcher& watcher)
    {
        ASSERT_TRUE(MainLoop::runUntil([&] { return !watcher.isWalking(); }));
    }
    // Delivers the kernel's notices and what the walks they start find, then lets the quiet period pass.
    void settle(const FolderWatcher& watcher)
    {
        // Notices can start walks, and a report waits for the walks, so the clock moves last.
        // Moved earlier, it would use up the quiet period while there was nothing ready to report.
        MainLoop::runPending();
        waitForWalks(watcher);
        m_clock.advance(watcherDebounce);
    }
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }
    std::string at(const std::string& relative) const { return (m_root / relative).string(); }
    // The one report made since the last call.
    FolderChange takeReport()
    {
        // An ASSERT cannot be used in a function that returns a value, so a missing report is
        // recorded as a failure and an empty change is returned in its place.
        EXPECT_EQ(m_changes.size(), 1u);
        FolderChange change = m_changes.empty() ? FolderChange {} : m_changes.back();
        // Clearing makes the next call count from zero, so a report that a test did not expect
        // shows up there.
        m_changes.clear();
        return change;
    }

    testing::TemporaryFolder m_folder;
    VirtualClock m_clock;
    fs::path m_root;
    std::vector<FolderChange> m_changes;
};

TEST_F(FolderWatcherTest, pairsTheHalvesOfARenameInsideTheTree)
{
    auto watcher = startWatcher();
    ASSERT_TRUE(watcher->isWatching());
    fs::rename(m_root / "a.md", m_root / "sub/renamed.md");
    settle(*watcher);
    auto change = takeReport();
    // Both names are listed among the paths as well, so a reader of the paths alone still learns
    // of the change.
    EXPECT_TRUE(change.paths.count(at("a.md")));
    EXPECT_TRUE(change.paths.count(at("sub/renamed.md")));
    EXPECT_EQ(change.renames, (std::map<std::string, std::string> { { at("a.md"), at("sub/renamed.md") } }));
}

TEST_F(FolderWatcherTest, aMoveOutOfTheTreeIsAPathWithoutARename)
{
    auto watcher = startWatcher();
    // The kernel tells of the half that leaves the watched tree; the other half happens in a
    // folder that is not watched, so there is nothing to pair it with.
    fs::rename(m_root / "a.md", m_folder / "outside/a.md");
    settle(*watcher);
    auto change = takeReport();
    EXPECT_EQ(change.paths, std::set<std::string> { at("a.md") });
    EXPECT_TRUE(change.renames.empty());

    // The way back is a rename of its own and brings the arriving half alone. Joined to the half
    // left over from before, it would make a rename of a.md to itself.
    fs::rename(m_folder / "outside/a.md", m_root / "a.md");
    settle(*watcher);
    change = takeReport();
    EXPECT_EQ(change.paths, std::set<std::string> { at("a.md") });
    EXPECT_TRUE(change.renames.empty()) << "the half left from the earlier report was forgotten";
}

TEST_F(FolderWatcherTest, aBurstOfCreationsSettlesIntoOneReport)
{
    auto watcher = startWatcher();
    for (int i = 0; i < 1000; ++i) {
        write(m_root / ("sub/file" + std::to_string(i) + ".md"), "x");
        // The loop runs ten times during the burst, at 0, 100 and so on up to 900, so the notices
        // come in several batches. The clock stands still meanwhile, so the quiet period cannot
        // end between them.
        if (i % 100 == 0)
            MainLoop::runPending();
    }
    settle(*watcher);
    auto change = takeReport();
    EXPECT_EQ(change.paths.size(), 1000u);
    EXPECT_TRUE(change.paths.count(at("sub/file999.md")));
}

TEST_F(FolderWatcherTest, noticesKeepTheTreeUnquietUntilTheyStop)
{
    auto watcher = startWatcher();
    for (int i = 0; i < 34; ++i) {
        write(m_root / ("note" + std::to_string(i % 5) + ".md"), std::to_string(i));
        MainLoop::runPending();
        // Each gap of 30 ms is shorter than the quiet period, but the 34 of them add up to 1020
        // ms. That no report has come by then shows that a long stretch of changes does not force
        // one.
        m_clock.advance(30ms);
    }
    EXPECT_TRUE(m_changes.empty());
    m_clock.advance(watcherDebounce);
    auto change = takeReport();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(change.paths.count(at("note" + std::to_string(i) + ".md")));
}

TEST_F(FolderWatcherTest, followsFoldersAsTheyComeAndGo)
{
    auto watcher = startWatcher();

    // Folders made faster than the watcher can add watches are found by looking inside them.
    fs::create_directories(m_root / "new/deeper/deepest");
    write(m_root / "new/deeper/deepest/x.md", "x");
    settle(*watcher);
    EXPECT_TRUE(takeReport().paths.count(at("new/deeper/deepest/x.md")));
    write(m_root / "new/deeper/deepest/x.md", "changed");
    settle(*watcher);
    EXPECT_TRUE(takeReport().paths.count(at("new/deeper/deepest/x.md")));

    // A folder renamed within the tree keeps its watches under its new name.
    fs::rename(m_root / "new", m_root / "renamed");
    settle(*watcher);
    EXPECT_EQ(takeReport().renames, (std::map<std::string, std::string> { { at("new"), at("renamed") } }));
    write(m_root / "renamed/deeper/deepest/x.md", "again");
    settle(*watcher);
    EXPECT_EQ(takeReport().paths, std::set<std::string> { at("renamed/deeper/deepest/x.md") });

    // A folder moved out is no longer followed; moved back, it is followed again.
    fs::rename(m_root / "sub", m_folder / "outside/sub");
    settle(*watcher);
    EXPECT_TRUE(takeReport().paths.count(at("sub")));
    // The kernel's watch belongs to the folder and not to its name, so it would go on telling of
    // this file under its old path if it were not taken away.
    write(m_folder / "outside/sub/b.md", "changed outside");
    settle(*watcher);
    EXPECT_TRUE(m_changes.empty());
    fs::rename(m_folder / "outside/sub", m_root / "sub");
    settle(*watcher);
    auto back = takeReport();
    EXPECT_TRUE(back.paths.count(at("sub")));
    // b.md came along inside the moved folder without a notice of its own, so its path can be here
    // only because the watcher looked inside.
    EXPECT_TRUE(back.paths.count(at("sub/b.md")));
    write(m_root / "sub/b.md", "changed inside");
    settle(*watcher);
    EXPECT_EQ(takeReport().paths, std::set<std::string> { at("sub/b.md") });

    fs::remove_all(m_root / "renamed");
    settle(*watcher);
    EXPECT_TRUE(takeReport().paths.count(at("renamed")));
}

TEST_F(FolderWatcherTest, aFolderThatCouldNotBeReadIsFollowedOnceItCanBe)
{
    ObeyingFilePermissions obeying;
    if (!obeying.obeys())
        GTEST_SKIP() << "file permissions do not bind this user";
    fs::create_directories(m_root / "locked/inner");
    // The first round locks a subfolder, the second, with the empty name, the root itself.
    for (const char* locked : { "locked", "" }) {
        SCOPED_TRACE(locked);
        const auto folder = *locked ? m_root / locked : m_root;
        // The kernel refuses a watch on a folder that may not be read, so the watcher starts
        // without one here.
        fs::permissions(folder, fs::perms::none);
        auto watcher = startWatcher();
        // What happens beside the tree is not reported.
        fs::permissions(m_folder / "outside", fs::perms::owner_all);
        settle(*watcher);
        EXPECT_TRUE(m_changes.empty());

        // The change of permissions is the sign that the folder can be read now, and it is
        // reported under the folder's own path.
        fs::permissions(folder, fs::perms::owner_all);
        settle(*watcher);
        EXPECT_TRUE(takeReport().paths.count(folder.string()));
        // Its contents are followed from now on, down to its subfolders.
        write(m_root / "locked/inner/c.md", locked);
        settle(*watcher);
        // In the second round c.md already holds "locked" and is emptied, which is a change just
        // like the first write.
        EXPECT_EQ(takeReport().paths, std::set<std::string> { at("locked/inner/c.md") });
    }
}

TEST_F(FolderWatcherTest, foldersWhoseNamesSortBetweenAFolderAndItsContentsStayApart)
{
    fs::create_directories(m_root / "sub/inner");
    // A space sorts before a slash, so the order is "sub", "sub 2", "sub/inner". A search that
    // took the contents of `sub` to follow it directly would stop at "sub 2" and miss `inner`, and
    // one that compared bare prefixes would rename "sub 2" along with `sub`.
    fs::create_directories(m_root / "sub 2");
    auto watcher = startWatcher();
    fs::rename(m_root / "sub", m_root / "moved");
    settle(*watcher);
    // Takes the report of the rename out of the way, so that the next one holds the two writes
    // alone.
    takeReport();
    write(m_root / "moved/inner/x.md", "x");
    write(m_root / "sub 2/y.md", "y");
    settle(*watcher);
    EXPECT_EQ(takeReport().paths, (std::set<std::string> { at("moved/inner/x.md"), at("sub 2/y.md") }));
}

TEST_F(FolderWatcherTest, largeFoldersMovedInAreReportedWholeWithWhatChangesMeanwhile)
{
    auto watcher = startWatcher();
    // More than the main loop takes in at a go, so that their paths arrive in shares.
    std::set<std::string> expected { at("big1"), at("big2"), at("sub/c.md") };
    // The folders are filled outside the tree and then moved in, so the kernel tells of two
    // arrivals and the 6000 files inside have to be found by walking. With the folders and c.md,
    // 6003 paths are expected.
    for (const auto* name : { "big1", "big2" }) {
        fs::create_directories(m_folder / "outside" / name);
        for (int i = 0; i < 3000; ++i) {
            auto file = std::string(name) + "/note" + std::to_string(i) + ".md";
            write(m_folder / "outside" / file, "x");
            expected.insert(at(file));
        }
    }
    fs::rename(m_folder / "outside/big1", m_root / "big1");
    fs::rename(m_folder / "outside/big2", m_root / "big2");

    // While they are taken in, a file keeps changing elsewhere (every other turn of the loop, so that
    // its notices leave the loop time for the rest) and quiet periods pass: nothing is reported yet.
    bool changed = false;
    int turns = 0;
    ASSERT_TRUE(MainLoop::runUntil([&] {
        // The loop may stop only after c.md has been written at least once; otherwise a walk that
        // had not begun yet would look like one that was over.
        if (changed && !watcher->isWalking())
            return true;
        // The turns are counted only while a walk is running, so the writes fall on the second,
        // fourth and sixth such turn and so on.
        if (watcher->isWalking() && ++turns % 2 == 0) {
            write(m_root / "sub/c.md", "c");
            changed = true;
        }
        // A whole quiet period passes on each turn. A report made now would hold just a part of
        // the paths.
        m_clock.advance(watcherDebounce);
        EXPECT_TRUE(m_changes.empty());
        return false;
    }));
    settle(*watcher);
    // The comparison is exact: one report holds both folders, their files and the file that
    // changed meanwhile.
    EXPECT_EQ(takeReport().paths, expected);
}

TEST_F(FolderWatcherTest, stoppingDropsWhatWasCollected)
{
    auto watcher = startWatcher();
    // A second start on a running watcher must change nothing; takeReport() below still expects a
    // single report.
    watcher->start();
    write(m_root / "a.md", "changed");
    settle(*watcher);
    takeReport();

    write(m_root / "a.md", "before stop");
    // The notice has been taken in but its quiet period is still open, so stop() has something to
    // drop.
    MainLoop::runPending();
    watcher->stop();
    EXPECT_FALSE(watcher->isWatching());
    m_clock.advance(watcherDebounce);
    write(m_root / "a.md", "after stop");
    settle(*watcher);
    EXPECT_TRUE(m_changes.empty());

    watcher->start();
    // Starting again walks the tree again, so the test has to wait as it did the first time.
    waitForWalks(*watcher);
    write(m_root / "sub/b.md", "restarted");
    settle(*watcher);
    // The exact set shows that neither the write before the stop nor the one after it was kept for
    // later.
    EXPECT_EQ(takeReport().paths, std::set<std::string> { at("sub/b.md") });
}

TEST_F(FolderWatcherTest, aRootMadeAgainIsFollowedAgain)
{
    auto staged = m_folder / "staged";
    // The loop below points m_root elsewhere for one case, so the original root is kept here for
    // making the folders and clearing up.
    auto treeRoot = m_root;
    struct Case {
        const char* name;
        fs::path root;
        std::function<void()> takeAway;
        std::function<void()> makeAgain; // with sub/c.md in it
    };
    // The functions hold m_root by reference and run after the loop has set it, so they act on the
    // root of their own case. In the last case the folder above the root goes too, and the loop
    // runs before the root is back, so the watcher sees the return in two steps.
    const Case cases[] = {
        { "removed and made again", treeRoot, [&] { fs::remove_all(m_root); },
            [&] {
                fs::create_directories(m_root / "sub");
                write(m_root / "sub/c.md", "c");
            } },
        { "moved away, another moved in", treeRoot, [&] { fs::rename(m_root, m_folder / "outside/old"); },
            [&] {
                fs::create_directories(staged / "sub");
                write(staged / "sub/c.md", "c");
                fs::rename(staged, m_root);
            } },
        { "removed with the folder above, made again", treeRoot / "inner", [&] { fs::remove_all(treeRoot); },
            [&] {
                fs::create_directories(treeRoot);
                MainLoop::runPending();
                fs::create_directories(m_root / "sub");
                write(m_root / "sub/c.md", "c");
            } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_root = testCase.root;
        // One case parks the old tree in here, so the folder is emptied before each round.
        fs::remove_all(m_folder / "outside");
        fs::create_directories(m_folder / "outside");
        fs::create_directories(m_root / "sub");
        auto watcher = startWatcher();
        testCase.takeAway();
        settle(*watcher);
        EXPECT_TRUE(takeReport().paths.count(m_root.string()));
        // A root that disappears does not end the watching: the watcher waits for it to return.
        // Compare aMissingRootIsNotWatched, where it was not there at the start.
        EXPECT_TRUE(watcher->isWatching());

        testCase.makeAgain();
        settle(*watcher);
        // The new `sub` and its file are reported as well, since they may have been made before
        // the new root was watched.
        EXPECT_EQ(takeReport().paths, (std::set<std::string> { m_root.string(), at("sub"), at("sub/c.md") }));
        write(m_root / "sub/c.md", "changed in the new tree");
        settle(*watcher);
        EXPECT_EQ(takeReport().paths, std::set<std::string> { at("sub/c.md") });
        watcher.reset();
        fs::remove_all(treeRoot);
    }
    m_root = treeRoot;
}

TEST_F(FolderWatcherTest, aMissingRootIsNotWatched)
{
    // Built directly, because makeWatcher() would watch m_root, which exists.
    auto watcher = std::make_unique<FolderWatcher>(
        m_folder / "missing", m_folder.path(), watcherDebounce, [](const FolderChange&) {}, m_clock);
    watcher->start();
    EXPECT_FALSE(watcher->isWatching());
}

TEST_F(FolderWatcherTest, anOverflowReportsTheRoot)
{
    auto watcher = startWatcher();
    // More notices than the kernel queues by default (16384) before the loop reads any.
    for (int i = 0; i < 6000; ++i)
        write(m_root / ("sub/f" + std::to_string(i)), "x");
    // The files have to make three notices each for the queue to overflow: 6000 times 3 is 18000,
    // above the 16384, while two each would be 12000 and fit. Notices lost this way cannot be
    // named, so the root stands for whatever changed below it.
    settle(*watcher);
    EXPECT_TRUE(takeReport().paths.count(m_root.string()));
    // The overflow must not end the watching: a later file is again reported by its own path.
    write(m_root / "sub/after.md", "x");
    settle(*watcher);
    EXPECT_TRUE(takeReport().paths.count(at("sub/after.md")));
}

TEST_F(FolderWatcherTest, theWatchLimitDegradesToPeriodicChecks)
{
    auto watcher = makeWatcher();
    fs::create_directories(m_root / "third");
    // The tree has three folders, the root, `sub` and `third`, so two watches are one too few. The
    // limit is set before start(), which is when the watches are first added.
    watcher->limitWatchesForTesting(2);
    LogCapture log;
    watcher->start();
    waitForWalks(*watcher);
    EXPECT_TRUE(watcher->isWatching());
    EXPECT_TRUE(watcher->isPolling());
    EXPECT_TRUE(log.contains("limit on watches"));
    EXPECT_TRUE(log.contains(m_root.string()));

    write(m_root / "third/new.md", "x");
    settle(*watcher);
    // The test counts on `third` being the folder left without a watch: no notice comes for the
    // new file, and nothing is known of it until the next check.
    EXPECT_TRUE(m_changes.empty());
    m_clock.advance(FolderWatcher::pollInterval);
    // The check finds the change on a worker and its report waits for the quiet period like
    // others, so moving the clock by the interval alone is not enough.
    settle(*watcher);
    auto change = takeReport();
    EXPECT_TRUE(change.paths.count(at("third/new.md")));
    // The check compares with what was there before and names just the difference; a.md has not
    // changed.
    EXPECT_FALSE(change.paths.count(at("a.md")));
    m_clock.advance(FolderWatcher::pollInterval);
    settle(*watcher);
    EXPECT_TRUE(m_changes.empty()) << "an unchanged tree reports nothing";
}

// A pool of one worker that can be kept busy, so a test sees what the watcher does before the work it
// left to the pool has run.
class HeldPool {
public:
    // Runs before the members are destroyed. The held task pays no heed to its stop token, so the
    // worker is freed by the opening of the gate alone.
    ~HeldPool() { release(); }
    void hold()
    {
        // Opens a gate that is still closed from an earlier call before m_gate is replaced, so a
        // task waiting on it is let go.
        release();
        m_gate = std::promise<void>();
        // The shared future can be copied with the function and keeps its own hold on the state,
        // so the task does not depend on m_gate staying the same object.
        m_pool.submit([opened = m_gate.get_future().share()](std::stop_token) { opened.wait(); });
        m_holding = true;
    }
    void release()
    {
        // A promise can be fulfilled once and throws the second time, so the flag makes repeated
        // calls harmless, including the one from the destructor.
        if (m_holding)
            m_gate.set_value();
        m_holding = false;
    }
    WorkerPool& pool() { return m_pool; }

private:
    std::promise<void> m_gate;
    bool m_holding = false;
    // With a single worker, one waiting task holds up all the work submitted after it.
    WorkerPool m_pool { 1 };
};

TEST_F(FolderWatcherTest, theTreeIsLookedThroughOnAWorker)
{
    // Declared before the watcher, so that the pool is still there when the watcher is destroyed.
    HeldPool held;
    held.hold();
    auto watcher = makeWatcher(held.pool());
    watcher->start();
    EXPECT_TRUE(watcher->isWatching());
    EXPECT_TRUE(watcher->isWalking());

    // The root is watched at once; a new folder's contents are looked for on the worker, and the
    // report waits for them.
    write(m_root / "a.md", "changed");
    fs::create_directories(m_root / "new/deeper");
    write(m_root / "new/deeper/c.md", "c");
    MainLoop::runPending();
    // Four quiet periods go by while the worker is held, so it is the unfinished walk and not the
    // clock that keeps the report back.
    m_clock.advance(watcherDebounce * 4);
    EXPECT_TRUE(m_changes.empty());
    held.release();
    settle(*watcher);
    // The change to a.md was known before the worker was free, yet it comes in the same report as
    // the contents of the new folder.
    EXPECT_EQ(takeReport().paths, (std::set<std::string> { at("a.md"), at("new"), at("new/deeper"), at("new/deeper/c.md") }));

    // Once the walk is through, the folders below the root are watched as well.
    write(m_root / "sub/b.md", "changed");
    write(m_root / "new/deeper/c.md", "changed");
    settle(*watcher);
    EXPECT_EQ(takeReport().paths, (std::set<std::string> { at("sub/b.md"), at("new/deeper/c.md") }));
}

TEST_F(FolderWatcherTest, periodicChecksCompareTheTreeOnAWorker)
{
    HeldPool held;
    auto watcher = makeWatcher(held.pool());
    // One watch is enough for the root but not for `sub`, so a change in `sub` can be found only
    // by a periodic check.
    watcher->limitWatchesForTesting(1);
    LogCapture log;
    watcher->start();
    waitForWalks(*watcher);
    ASSERT_TRUE(watcher->isPolling());

    // The worker is held only now, after the first walk, so that what waits behind the gate is the
    // comparison started by the interval.
    held.hold();
    write(m_root / "sub/b.md", "changed");
    m_clock.advance(FolderWatcher::pollInterval);
    MainLoop::runPending();
    m_clock.advance(watcherDebounce * 4);
    // The interval has begun a check, which counts as a walk as long as the worker has not
    // finished it, and the quiet periods that pass meanwhile bring no report.
    EXPECT_TRUE(watcher->isWalking());
    EXPECT_TRUE(m_changes.empty());
    held.release();
    settle(*watcher);
    EXPECT_EQ(takeReport().paths, std::set<std::string> { at("sub/b.md") });
}

}
}
