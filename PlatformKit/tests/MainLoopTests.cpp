#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/MainLoopRun.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel;

TEST(MainLoop, PostedActionsRunLaterOnTheMainThreadInOrder)
{
    std::vector<int> ran;
    bool allOnMain = true;
    for (int index = 0; index < 5; ++index) {
        MainLoop::post([&, index] {
            ran.push_back(index);
            allOnMain = allOnMain && MainLoop::isMainThread();
        });
    }
    EXPECT_TRUE(ran.empty()) << "posting must not run the action in place";
    MainLoop::runPending();
    EXPECT_EQ(ran, (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_TRUE(allOnMain);
}

TEST(MainLoop, PostsFromManyThreadsAllArriveInPerThreadOrder)
{
    constexpr int threadCount = 4;
    constexpr int postsPerThread = 200;
    std::vector<std::vector<int>> seen(threadCount);
    std::atomic<bool> anyWorkerThoughtItWasMain = false;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        threads.emplace_back([&, thread] {
            if (MainLoop::isMainThread())
                anyWorkerThoughtItWasMain = true;
            for (int index = 0; index < postsPerThread; ++index)
                postToMain([&seen, thread, index] { seen[thread].push_back(index); });
        });
    }
    for (auto& thread : threads)
        thread.join();
    MainLoop::runPending();

    EXPECT_FALSE(anyWorkerThoughtItWasMain);
    for (int thread = 0; thread < threadCount; ++thread) {
        SCOPED_TRACE(thread);
        ASSERT_EQ(seen[thread].size(), std::size_t(postsPerThread));
        for (int index = 0; index < postsPerThread; ++index)
            EXPECT_EQ(seen[thread][index], index);
    }
}

TEST(MainLoop, HighPriorityRunsBeforeEarlierNormalPosts)
{
    std::string order;
    MainLoop::post([&] { order += "n"; });
    MainLoop::post([&] { order += "i"; }, MainLoop::Priority::idle);
    MainLoop::post([&] { order += "h"; }, MainLoop::Priority::high);
    MainLoop::runPending();
    EXPECT_EQ(order, "hni");
}

TEST(MainLoop, ActionPostedWhileDispatchingWaitsForTheNextIteration)
{
    // Per-event state (undo steps) relies on this: work posted during an iteration belongs
    // to a later one.
    bool inner = false;
    MainLoop::post([&] { MainLoop::post([&] { inner = true; }, MainLoop::Priority::high); });
    EXPECT_EQ(MainLoop::runPending(1), 1u);
    EXPECT_FALSE(inner);
    MainLoop::runPending();
    EXPECT_TRUE(inner);
}

TEST(MainLoop, RunUntilWaitsForAnotherThread)
{
    std::atomic<bool> delivered = false;
    std::thread worker([&] { postToMain([&] { delivered = true; }); });
    EXPECT_TRUE(MainLoop::runUntil([&] { return delivered.load(); }));
    worker.join();
}

TEST(MainLoop, RunUntilGivesUpAtItsBounds)
{
    EXPECT_FALSE(MainLoop::runUntil([] { return false; }, 1000, std::chrono::milliseconds(20)));

    // A chain that re-posts itself runs one link per iteration.
    int links = 0;
    std::function<void()> link = [&] {
        if (++links < 10)
            MainLoop::post(link);
    };
    MainLoop::post(link);
    EXPECT_FALSE(MainLoop::runUntil([] { return false; }, 3));
    EXPECT_EQ(links, 3);
    MainLoop::runPending();
}

// Nothing happens on the loop while the test waits (a page that never answers): the wait still
// ends at its limit, not at the next event. The watchdog's wake-up stands for that next event.
TEST(MainLoopRun, AWaitOnAnIdleLoopEndsAtItsLimit)
{
    std::atomic<bool> watchdogWoke = false;
    std::atomic<bool> waitEnded = false;
    std::thread watchdog([&] {
        for (int tenth = 0; tenth < 300 && !waitEnded; ++tenth)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!waitEnded) {
            watchdogWoke = true;
            g_main_context_wakeup(nullptr);
        }
    });
    EXPECT_FALSE(ostrel::testing::iterateMainLoopUntil([] { return false; }, std::chrono::seconds(1)));
    waitEnded = true;
    watchdog.join();
    EXPECT_FALSE(watchdogWoke);
}

// The clock a task that does not end sleeps on: moved on only once the test gave up on it.
VirtualClock& stoppedClock()
{
    static VirtualClock clock;
    return clock;
}

// A task that does not end fails the test at its limit, and running it gives a failure to catch
// rather than an outcome that was never there.
void runATaskThatNeverEnds()
{
    static VirtualClock& stopped = stoppedClock();
    auto never = []() -> Task<int> {
        co_await SleepAwaiter(stopped, std::chrono::hours(1));
        co_return 1;
    };
    EXPECT_THROW(ostrel::testing::runOnMainLoop(never(), std::chrono::seconds(1)), std::runtime_error);
}

TEST(MainLoopRun, ATaskStillRunningAtItsLimitFailsTheTestPlainly)
{
    EXPECT_NONFATAL_FAILURE(runATaskThatNeverEnds(), "the task did not end within 1 s");
    // Ending it afterwards writes into the outcome it still shares, and frees it.
    stoppedClock().advance(std::chrono::hours(1));
    MainLoop::runPending();
}
