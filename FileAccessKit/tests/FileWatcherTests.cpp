/*
 * Makes real changes to files in a temporary folder and counts how often a FileWatcher calls back.
 * A change travels in two stages: the main loop delivers the kernel's notices, then a quiet period
 * has to pass on a virtual clock before the one report is made. The tests drive both by hand, so a
 * report can come only when a test runs the loop or moves the clock, and no test sleeps. The last
 * test puts two file watchers and a folder watcher on the same folder to show that they do not
 * disturb each other.
 */
#include <FileAccessKit/FileWatcher.h>

#include <FileAccessKit/FolderWatcher.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include "WatcherTestSupport.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::watcherDebounce;

// The tests keep their watchers in local variables, so these are gone before the clock and the
// counter that they use.
class FileWatcherTest : public ::testing::Test {
protected:
    void SetUp() override { m_file = m_folder.write("doc.md", "first"); }

    // The second path is the temporary folder, which stays in place even where a test removes the
    // folders between it and the file.
    std::unique_ptr<FileWatcher> makeWatcher(const fs::path& path)
    {
        return std::make_unique<FileWatcher>(path, m_folder.path(), watcherDebounce, [this] { ++m_calls; }, m_clock);
    }
    // Delivers the kernel's notices, then lets the quiet period pass.
    void settle()
    {
        // The notices have to be read first: they begin the quiet period, and time that passes
        // before them does not count towards it.
        MainLoop::runPending();
        m_clock.advance(watcherDebounce);
    }
    static void write(const fs::path& path, const std::string& text)
    {
        // Truncating keeps the same file behind the path, unlike the renames below, which put
        // another in its place. The stream is closed at the end of the statement.
        std::ofstream(path, std::ios::trunc) << text;
    }
    static void run(std::vector<std::string> arguments)
    {
        // GLib wants writable strings, so the arguments are taken by value and pointed into; they
        // must not be resized afterwards. The function returns void because the ASSERT macros need
        // that, and a failed one leaves this function but not the test that called it.
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        gint status = 0;
        ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
            nullptr, &status, nullptr));
        ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr));
    }

    testing::TemporaryFolder m_folder;
    VirtualClock m_clock;
    fs::path m_file;
    int m_calls = 0;
};

TEST_F(FileWatcherTest, reportsEachKindOfSaveOnce)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> change;
        int reports;
    };
    // A save that takes several steps still counts as one report, since the steps all happen
    // before settle() runs the loop. The helper files that two of the cases write beside the
    // document must not add a report, and a change of permissions leaves the contents as they
    // were.
    const Case cases[] = {
        { "write in place", [](const fs::path& file) { write(file, "second, longer"); }, 1 },
        { "rename over", [](const fs::path& file) {
             write(file.parent_path() / "doc.md.tmp", "saved by rename");
             fs::rename(file.parent_path() / "doc.md.tmp", file);
         },
            1 },
        { "mv over", [](const fs::path& file) {
             write(file.parent_path() / "other", "moved over");
             run({ "mv", (file.parent_path() / "other").string(), file.string() });
         },
            1 },
        { "sed -i", [](const fs::path& file) { run({ "sed", "-i", "s/first/edited by sed/", file.string() }); }, 1 },
        { "delete and recreate", [](const fs::path& file) {
             fs::remove(file);
             write(file, "recreated file");
         },
            1 },
        { "delete", [](const fs::path& file) { fs::remove(file); }, 1 },
        { "permissions only", [](const fs::path& file) { ::chmod(file.c_str(), 0600); }, 0 },
        { "touch of another file", [](const fs::path& file) { write(file.parent_path() / "other.md", "x"); }, 0 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The file is put back before the new watcher starts, so this write is not reported. It is
        // needed because one case deletes the file and the sed case looks for the word "first".
        write(m_file, "first");
        m_calls = 0;
        auto watcher = makeWatcher(m_file);
        watcher->start();
        testCase.change(m_file);
        settle();
        EXPECT_EQ(m_calls, testCase.reports);
        EXPECT_EQ(watcher->reported(), testCase.reports);

        // The watcher still follows whatever file the path names now.
        write(m_file, "and once more, different");
        settle();
        EXPECT_EQ(m_calls, testCase.reports + 1);
    }
}

TEST_F(FileWatcherTest, aBurstOfWritesIsReportedOnceAfterTheLast)
{
    auto watcher = makeWatcher(m_file);
    watcher->start();
    for (int i = 0; i < 10; ++i) {
        // The added dots make each version one byte longer than the last, so the versions differ
        // in size as well as in text.
        write(m_file, "version " + std::to_string(i) + std::string(i, '.'));
        MainLoop::runPending();
        m_clock.advance(50ms);
        EXPECT_EQ(m_calls, 0);
    }
    // The last write was followed by 50 ms, so this makes 149 ms and the next step 150 ms, the
    // length of watcherDebounce that the test counts on. The loop itself covers 500 ms without a
    // report, because each write begins the wait anew.
    m_clock.advance(99ms);
    EXPECT_EQ(m_calls, 0);
    m_clock.advance(1ms);
    EXPECT_EQ(m_calls, 1);
}

TEST_F(FileWatcherTest, aFileCreatedAfterStartIsReported)
{
    auto later = m_folder / "later.md";
    auto watcher = makeWatcher(later);
    watcher->start();
    settle();
    EXPECT_EQ(m_calls, 0);
    write(later, "now here");
    settle();
    EXPECT_EQ(m_calls, 1);
    write(later, "and changed");
    settle();
    EXPECT_EQ(m_calls, 2);
}

TEST_F(FileWatcherTest, removingTheFolderReportsOnce)
{
    auto file = m_folder.write("sub/deeper/doc.md", "x");
    auto watcher = makeWatcher(file);
    watcher->start();
    // This removes the file and two folders, which makes several notices. The extra four quiet
    // periods would bring out a second report if one were pending.
    fs::remove_all(m_folder / "sub");
    settle();
    m_clock.advance(watcherDebounce * 4);
    EXPECT_EQ(m_calls, 1);
    EXPECT_TRUE(watcher->isWatching());
}

TEST_F(FileWatcherTest, aFolderMadeAgainIsFollowedAgain)
{
    auto staged = m_folder / "staged";
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> makeAgain;
        // Zero where the folder comes back without the file: for the watcher the file is still
        // missing, so nothing has changed.
        int reportsAfterMaking;
    };
    // In the first case the folders and the file are there before the loop reads a notice. In the
    // last, the loop runs while only `sub` exists, so the watcher has to work its way down one
    // level at a time.
    const Case cases[] = {
        { "made again with the file", [](const fs::path& file) {
             fs::create_directories(file.parent_path());
             write(file, "written again");
         },
            1 },
        { "made again empty", [](const fs::path& file) { fs::create_directories(file.parent_path()); }, 0 },
        { "moved in from elsewhere", [&](const fs::path&) {
             fs::create_directories(staged / "deeper");
             write(staged / "deeper/doc.md", "moved in");
             fs::rename(staged, m_folder / "sub");
         },
            1 },
        { "a folder between made again first", [](const fs::path& file) {
             fs::create_directories(file.parent_path().parent_path());
             MainLoop::runPending();
             fs::create_directory(file.parent_path());
             write(file, "one level at a time");
         },
            1 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto file = m_folder.write("sub/deeper/doc.md", "x");
        m_calls = 0;
        auto watcher = makeWatcher(file);
        watcher->start();
        fs::remove_all(m_folder / "sub");
        settle();
        EXPECT_EQ(m_calls, 1);

        testCase.makeAgain(file);
        settle();
        EXPECT_EQ(m_calls, 1 + testCase.reportsAfterMaking);
        write(file, "and changed once it is back, " + std::string(testCase.name));
        settle();
        // The removal counts one, the return of the file one or none, and this write one more: 2
        // for the folder made again empty, 3 for the other cases.
        EXPECT_EQ(m_calls, 2 + testCase.reportsAfterMaking);
        write(file, "and again");
        settle();
        EXPECT_EQ(m_calls, 3 + testCase.reportsAfterMaking);
        // The watcher goes before the folder does, so that clearing up for the next case is not
        // reported.
        watcher.reset();
        fs::remove_all(m_folder / "sub");
    }
}

TEST_F(FileWatcherTest, stopAndStartTakeTheStateAfresh)
{
    auto watcher = makeWatcher(m_file);
    watcher->start();
    watcher->start();
    EXPECT_TRUE(watcher->isWatching());
    write(m_file, "seen");
    settle();
    EXPECT_EQ(m_calls, 1) << "a second start() adds no second watch";

    watcher->stop();
    EXPECT_FALSE(watcher->isWatching());
    write(m_file, "changed while stopped");
    settle();
    EXPECT_EQ(m_calls, 1);
    // Starting takes the file as it is now for the state to compare with, which is why the write
    // above stays unreported.
    watcher->start();
    settle();
    EXPECT_EQ(m_calls, 1) << "a change made while stopped is not reported";
    EXPECT_EQ(watcher->reported(), 1);

    write(m_file, "pending when stopped");
    // The notice is read but its quiet period has not passed, so stop() has a pending report to
    // drop.
    MainLoop::runPending();
    watcher->stop();
    m_clock.advance(watcherDebounce);
    EXPECT_EQ(m_calls, 1);
}

TEST_F(FileWatcherTest, anOwnerMayDropTheWatcherFromItsCallback)
{
    std::unique_ptr<FileWatcher> watcher;
    // Built here and not by makeWatcher() because the callback needs the variable that owns the
    // watcher. The callback destroys the watcher in the middle of its own call, so the watcher
    // must not touch its members once the call returns.
    watcher = std::make_unique<FileWatcher>(m_file, m_folder.path(), watcherDebounce, [&] { watcher.reset(); }, m_clock);
    watcher->start();
    write(m_file, "gone after this");
    settle();
    EXPECT_FALSE(watcher);
    write(m_file, "nobody listens");
    settle();
}

}
}

namespace ostrel {
namespace {

// Watchers share the process's one inotify instance; one going away must not silence another that
// watches the same file or folder.
TEST(SharedWatches, watchersOfTheSameFilesStayIndependent)
{
    testing::TemporaryFolder folder;
    auto file = folder.write("doc.md", "first");
    // Declared before the watchers, so that it outlives them.
    VirtualClock clock;
    int firstCalls = 0, secondCalls = 0;
    std::vector<FolderChange> folderChanges;
    FileWatcher first(file, folder.path(), watcherDebounce, [&] { ++firstCalls; }, clock);
    auto second = std::make_unique<FileWatcher>(file, folder.path(), watcherDebounce, [&] { ++secondCalls; }, clock);
    FolderWatcher tree(folder.path(), folder.path(), watcherDebounce, [&](const FolderChange& change) {
        folderChanges.push_back(change);
    }, clock);
    first.start();
    second->start();
    tree.start();
    auto settle = [&] {
        MainLoop::runPending();
        clock.advance(watcherDebounce);
    };

    std::ofstream(file, std::ios::trunc) << "second";
    settle();
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1);
    EXPECT_EQ(folderChanges.size(), 1u);

    // One watcher is destroyed and another stopped, the two ways of going away; `first` must go on
    // hearing of the file after both.
    second.reset();
    tree.stop();
    std::ofstream(file, std::ios::trunc) << "third, longer";
    settle();
    EXPECT_EQ(firstCalls, 2);
    EXPECT_EQ(folderChanges.size(), 1u);

    // Now the other way round: the file's watcher stops while the folder's starts again, and its
    // count goes from 1 to 2 without the write it missed.
    first.stop();
    tree.start();
    std::ofstream(file, std::ios::trunc) << "fourth";
    settle();
    EXPECT_EQ(firstCalls, 2);
    ASSERT_EQ(folderChanges.size(), 2u);
    EXPECT_TRUE(folderChanges.back().paths.count(file.string()));
}

}
}
