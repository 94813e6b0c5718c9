/*
 * Checks that a Strand runs its jobs singly and in order on top of a WorkerPool, hands results
 * back through the main loop, and copes with either itself or its pool being destroyed while jobs
 * are pending. Jobs write to plain locals of the test from worker threads, so a test first waits
 * on a Counter, the main loop or the strand's destruction before reading them.
 */
#include <PlatformKit/Strand.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/WorkerPool.h>

#include "AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <vector>

using namespace ostrel;
using namespace std::chrono_literals;
using ostrel::testing::Counter;
using ostrel::testing::waitForStop;

TEST(Strand, RunsJobsOneAtATimeInOrderOnAWideningPool)
{
    WorkerPool pool(4);
    Strand strand(pool);
    std::atomic<int> running = 0;
    std::atomic<int> overlaps = 0;
    std::vector<int> order; // only touched by strand jobs, one at a time
    Counter finished;
    constexpr int jobCount = 200;
    for (int index = 0; index < jobCount; ++index) {
        strand.submit([&, index](std::stop_token) {
            // fetch_add returns the count before the addition, so anything but 0 means another job
            // was between here and the fetch_sub.
            if (running.fetch_add(1) != 0)
                ++overlaps;
            order.push_back(index);
            running.fetch_sub(1);
            // Comes last, so once 200 increments are seen every index is already in order.
            finished.increment();
        });
    }
    ASSERT_TRUE(finished.waitFor(jobCount));
    EXPECT_EQ(overlaps.load(), 0);
    ASSERT_EQ(order.size(), std::size_t(jobCount));
    for (int index = 0; index < jobCount; ++index)
        EXPECT_EQ(order[index], index);
}

TEST(Strand, DeliversOutcomesOnMainInSubmissionOrder)
{
    WorkerPool pool(2);
    Strand strand(pool);
    std::vector<int> delivered;
    for (int index = 0; index < 5; ++index)
        strand.run([index] { return index; }, [&](Outcome<int> value) { delivered.push_back(value.value()); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return delivered.size() == 5; }));
    EXPECT_EQ(delivered, (std::vector<int> { 0, 1, 2, 3, 4 }));
}

TEST(Strand, DestructionStopsTheRunningJobWaitsForItAndDropsTheRest)
{
    WorkerPool pool(2);
    auto strand = std::make_unique<Strand>(pool);
    Counter started;
    bool sawStop = false;
    bool returned = false;
    Counter queuedRan;
    bool delivered = false;
    strand->run(
        [&](std::stop_token token) {
            started.increment();
            sawStop = waitForStop(token);
            returned = true;
            return 0;
        },
        [&](Outcome<int>) { delivered = true; });
    strand->submit([&](std::stop_token) { queuedRan.increment(); });
    // Without this wait the strand could be destroyed before the job began, and there would be no
    // running job to stop.
    ASSERT_TRUE(started.waitFor());
    strand.reset();
    EXPECT_TRUE(returned) << "the destructor waits for the running job";
    EXPECT_TRUE(sawStop);
    // Nothing is expected to arrive; the 30ms only give a stray delivery the chance to show
    // itself.
    MainLoop::runUntil([&] { return delivered; }, 100000, 30ms);
    EXPECT_FALSE(delivered);
    EXPECT_EQ(queuedRan.count(), 0u);
}

TEST(Strand, SurvivesItsPoolShuttingDownFirst)
{
    // The optional lets the pool be destroyed by hand before the strand, against the usual reverse
    // order of locals. With one worker, the blocker keeps the strand's work waiting.
    std::optional<WorkerPool> pool(std::in_place, 1);
    std::promise<void> release;
    auto released = release.get_future().share();
    pool->submit([released](std::stop_token) { released.wait(); });
    Strand strand(*pool);
    Counter ran;
    strand.submit([&](std::stop_token) { ran.increment(); }); // its drain is queued behind the blocker
    // The blocker ignores its stop token, so it is released before the pool is taken down.
    release.set_value();
    pool.reset();
    SUCCEED() << "the strand can still be destroyed";
}

TEST(Strand, TasksAwaitJobsOnAStrand)
{
    WorkerPool pool(2);
    Strand strand(pool);
    std::optional<Outcome<int>> result;
    auto body = [&strand]() -> Task<int> {
        // 20 doubled gives 40, and the second job's 2 makes 42. The second job is not submitted
        // until the first has resumed the task.
        const int first = co_await onWorker(strand, [](int value) { return value * 2; }, 20);
        co_return first + co_await onWorker(strand, [] { return 2; });
    };
    startDetached(body(), [&](Outcome<int> outcome) { result.emplace(std::move(outcome)); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->value(), 42);
}
