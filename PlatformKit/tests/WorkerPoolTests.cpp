#include <PlatformKit/WorkerPool.h>

#include <PlatformKit/MainLoop.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

using namespace ostrel;

namespace {

// Waits (bounded) for a flag set on another thread; only a hang guard.
bool waitFor(const std::atomic<bool>& flag)
{
    for (int attempt = 0; attempt < 5000 && !flag; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag;
}

}

TEST(WorkerPool, RunsJobOnAWorkerAndDeliversOnMain)
{
    WorkerPool pool(2);
    std::optional<Outcome<std::string>> outcome;
    std::atomic<bool> jobOnMain = true;
    bool deliveredOnMain = false;
    pool.run(
        [&] {
            jobOnMain = MainLoop::isMainThread();
            return std::string("rendered");
        },
        [&](Outcome<std::string> result) {
            deliveredOnMain = MainLoop::isMainThread();
            outcome.emplace(std::move(result));
        });
    ASSERT_TRUE(MainLoop::runUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(jobOnMain);
    EXPECT_TRUE(deliveredOnMain);
    EXPECT_EQ(outcome->value(), "rendered");
}

TEST(WorkerPool, JobExceptionArrivesInTheOutcome)
{
    WorkerPool pool(1);
    std::optional<Outcome<int>> outcome;
    pool.run([](std::stop_token) -> int { throw std::runtime_error("disk gone"); },
        [&](Outcome<int> result) { outcome.emplace(std::move(result)); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->hasValue());
    EXPECT_FALSE(outcome->isCancelled());
    EXPECT_THROW(outcome->value(), std::runtime_error);
}

TEST(WorkerPool, ResultIsDroppedWhenStoppedBeforeDelivery)
{
    WorkerPool pool(1);
    std::stop_source stop;
    std::promise<void> release;
    auto released = release.get_future().share();
    bool staleDelivered = false;
    bool markerDelivered = false;
    pool.run([released] { released.wait(); return 1; }, [&](Outcome<int>) { staleDelivered = true; }, stop.get_token());
    // One worker: the marker's delivery is posted after the first job's.
    pool.run([] { return 2; }, [&](Outcome<int>) { markerDelivered = true; });

    stop.request_stop();
    release.set_value();
    ASSERT_TRUE(MainLoop::runUntil([&] { return markerDelivered; }));
    EXPECT_FALSE(staleDelivered);
}

TEST(WorkerPool, ResultIsDroppedWhenStoppedAfterTheJobReturned)
{
    WorkerPool pool(1);
    std::stop_source stop;
    std::atomic<bool> jobDone = false;
    bool delivered = false;
    pool.run([&] { jobDone = true; return 1; }, [&](Outcome<int>) { delivered = true; }, stop.get_token());
    ASSERT_TRUE(waitFor(jobDone));
    stop.request_stop();
    MainLoop::runUntil([&] { return delivered; }, 1000, std::chrono::milliseconds(50));
    EXPECT_FALSE(delivered);
}

TEST(WorkerPool, RunningJobSeesItsStopRequest)
{
    WorkerPool pool(1);
    std::stop_source stop;
    std::atomic<bool> started = false;
    std::atomic<bool> sawStop = false;
    pool.submit(
        [&](std::stop_token token) {
            started = true;
            for (int spin = 0; spin < 5000 && !token.stop_requested(); ++spin)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawStop = token.stop_requested();
        },
        stop.get_token());
    ASSERT_TRUE(waitFor(started));
    stop.request_stop();
    EXPECT_TRUE(waitFor(sawStop));
}

TEST(WorkerPool, QueuedJobWhoseStopWasRequestedNeverRuns)
{
    WorkerPool pool(1);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::stop_source stop;
    std::atomic<bool> ran = false;
    std::atomic<bool> after = false;
    pool.submit([released](std::stop_token) { released.wait(); });
    pool.submit([&](std::stop_token) { ran = true; }, stop.get_token());
    pool.submit([&](std::stop_token) { after = true; });
    stop.request_stop();
    release.set_value();
    ASSERT_TRUE(waitFor(after));
    EXPECT_FALSE(ran);
}

TEST(WorkerPool, ThreadsRunJobsSideBySide)
{
    constexpr std::size_t threadCount = 3;
    WorkerPool pool(threadCount);
    EXPECT_EQ(pool.threadCount(), threadCount);
    std::atomic<std::size_t> arrived = 0;
    std::atomic<std::size_t> metAll = 0;
    for (std::size_t index = 0; index < threadCount; ++index) {
        pool.submit([&](std::stop_token) {
            ++arrived;
            for (int spin = 0; spin < 5000 && arrived < threadCount; ++spin)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (arrived == threadCount)
                ++metAll;
        });
    }
    for (int spin = 0; spin < 10000 && metAll + 0 < threadCount; ++spin)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(metAll.load(), threadCount) << "jobs did not run at the same time";
}

TEST(WorkerPool, DestroyingThePoolStopsRunningJobsAndDropsTheRest)
{
    std::atomic<bool> started = false;
    std::atomic<bool> sawStop = false;
    std::atomic<bool> queuedRan = false;
    bool delivered = false;
    {
        WorkerPool pool(1);
        pool.run(
            [&](std::stop_token token) {
                started = true;
                while (!token.stop_requested())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                sawStop = true;
                return 0;
            },
            [&](Outcome<int>) { delivered = true; });
        pool.submit([&](std::stop_token) { queuedRan = true; });
        ASSERT_TRUE(waitFor(started));
    }
    EXPECT_TRUE(sawStop);
    EXPECT_FALSE(queuedRan);
    MainLoop::runPending();
    EXPECT_FALSE(delivered);
}

TEST(WorkerPool, SharedPoolHasSeveralThreads)
{
    EXPECT_GE(WorkerPool::shared().threadCount(), 2u);
    EXPECT_EQ(&WorkerPool::shared(), &WorkerPool::shared());
}
