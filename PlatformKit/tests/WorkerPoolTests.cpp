/*
 * Checks that jobs run on worker threads, that run() hands their outcome back through the main
 * loop, and that a stop request takes effect while a job is queued, running or finished but not
 * yet delivered. The tests run on the main thread and must run the loop themselves for a delivery
 * to arrive. Promises and Counter objects fix the order of events between the test and the
 * workers, so that stop requests land at the intended stage.
 */
#include <PlatformKit/WorkerPool.h>

#include <PlatformKit/MainLoop.h>

#include "AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

using namespace ostrel;

using ostrel::testing::Counter;
using ostrel::testing::waitForStop;

TEST(WorkerPool, RunsJobOnAWorkerAndDeliversOnMain)
{
    WorkerPool pool(2);
    std::optional<Outcome<std::string>> outcome;
    // Atomic because the worker writes it. It starts as true so that a job which never wrote it
    // fails the check.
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
    // The assertion ends the test on failure, which keeps value() below from reading an empty
    // optional.
    ASSERT_TRUE(MainLoop::runUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(jobOnMain);
    EXPECT_TRUE(deliveredOnMain);
    EXPECT_EQ(outcome->value(), "rendered");
}

TEST(WorkerPool, JobExceptionArrivesInTheOutcome)
{
    WorkerPool pool(1);
    std::optional<Outcome<int>> outcome;
    // The body only throws, so without the explicit return type it would be deduced as void and
    // not fit Outcome<int>.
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

    // The stop must come before the release. The other way round, the job could return before it
    // was stopped.
    stop.request_stop();
    release.set_value();
    // Once the marker has arrived, the first result can no longer be merely late.
    ASSERT_TRUE(MainLoop::runUntil([&] { return markerDelivered; }));
    EXPECT_FALSE(staleDelivered);
}

TEST(WorkerPool, ResultIsDroppedWhenStoppedAfterTheJobReturned)
{
    WorkerPool pool(1);
    std::stop_source stop;
    Counter jobDone;
    bool delivered = false;
    pool.run([&] { jobDone.increment(); return 1; }, [&](Outcome<int>) { delivered = true; }, stop.get_token());
    // The counter is raised inside the job, and the loop has not run since, so the stop below
    // falls between the work and its delivery.
    ASSERT_TRUE(jobDone.waitFor());
    stop.request_stop();
    // The delivery must not happen, so there is no event to wait for. The loop runs under limits,
    // and its result is ignored because giving up is the expected end.
    MainLoop::runUntil([&] { return delivered; }, 1000, std::chrono::milliseconds(50));
    EXPECT_FALSE(delivered);
}

TEST(WorkerPool, RunningJobSeesItsStopRequest)
{
    WorkerPool pool(1);
    std::stop_source stop;
    Counter started;
    Counter sawStop;
    pool.submit(
        [&](std::stop_token token) {
            started.increment();
            if (waitForStop(token))
                sawStop.increment();
        },
        stop.get_token());
    // Waits until the job is running, since a stop requested while it is still queued would keep
    // it from starting.
    ASSERT_TRUE(started.waitFor());
    stop.request_stop();
    EXPECT_TRUE(sawStop.waitFor());
}

TEST(WorkerPool, QueuedJobWhoseStopWasRequestedNeverRuns)
{
    WorkerPool pool(1);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::stop_source stop;
    Counter ran;
    Counter after;
    // Holds the only worker, so the two jobs below are still queued when the stop is requested.
    pool.submit([released](std::stop_token) { released.wait(); });
    pool.submit([&](std::stop_token) { ran.increment(); }, stop.get_token());
    pool.submit([&](std::stop_token) { after.increment(); });
    stop.request_stop();
    release.set_value();
    // This job is behind the stopped one on a single worker, so once it has run, a count of 0 is
    // final.
    ASSERT_TRUE(after.waitFor());
    EXPECT_EQ(ran.count(), 0u);
}

TEST(WorkerPool, ThreadsRunJobsSideBySide)
{
    constexpr std::size_t threadCount = 3;
    WorkerPool pool(threadCount);
    EXPECT_EQ(pool.threadCount(), threadCount);
    Counter arrived;
    Counter metAll;
    for (std::size_t index = 0; index < threadCount; ++index) {
        pool.submit([&](std::stop_token) {
            arrived.increment();
            // Only possible if all jobs run at once.
            if (arrived.waitFor(threadCount))
                metAll.increment();
        });
    }
    // The result of the wait is left to the next check, which also shows how many jobs met.
    metAll.waitFor(threadCount);
    EXPECT_EQ(metAll.count(), threadCount) << "jobs did not run at the same time";
}

TEST(WorkerPool, DestroyingThePoolStopsRunningJobsAndDropsTheRest)
{
    Counter started;
    // A plain bool written on the worker. Reading it after the block relies on the pool's
    // destructor having waited for the running job.
    bool sawStop = false;
    Counter queuedRan;
    bool delivered = false;
    {
        WorkerPool pool(1);
        pool.run(
            [&](std::stop_token token) {
                started.increment();
                sawStop = waitForStop(token);
                return 0;
            },
            [&](Outcome<int>) { delivered = true; });
        pool.submit([&](std::stop_token) { queuedRan.increment(); });
        // The first job must be running when the pool goes; if still queued, it would be dropped
        // as well and sawStop would stay false.
        ASSERT_TRUE(started.waitFor());
    }
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(queuedRan.count(), 0u);
    // Gives a delivery posted during the destruction the chance to run, so that the check below
    // can catch it.
    MainLoop::runPending();
    EXPECT_FALSE(delivered);
}

TEST(WorkerPool, SharedPoolHasSeveralThreads)
{
    EXPECT_GE(WorkerPool::shared().threadCount(), 2u);
    // Equal addresses show that both calls return the same pool and not a new one each time.
    EXPECT_EQ(&WorkerPool::shared(), &WorkerPool::shared());
}
