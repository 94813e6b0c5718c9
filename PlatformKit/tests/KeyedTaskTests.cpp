/*
 * Exercises a holder that keeps at most one live job per key: starting another under the same key
 * stops the first, and only the newest outcome reaches its callback. Jobs enter either through
 * run(), which hands a function to a WorkerPool thread, or through start(), which takes a
 * coroutine Task. Outcomes come back on the main loop, so a test has to pump MainLoop before it
 * looks at what was delivered. Pool jobs are held in step with gates and counters, coroutine jobs
 * with a VirtualClock that moves only when advanced.
 */
#include <PlatformKit/KeyedTask.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKit/WorkerPool.h>

#include "AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ostrel;
using namespace std::chrono_literals;
using ostrel::testing::Counter;
using ostrel::testing::waitForStop;

namespace {

// A job that blocks until the test opens its gate, then reports whether it was stopped.
struct Gate {
    // Members are initialised in declaration order, so the promise has to stay above the future
    // taken from it.
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();
};

}

TEST(KeyedTask, NewerRequestCancelsTheOlderAndOnlyItsResultArrives)
{
    struct Case {
        const char* name;
        bool olderFinishesFirst; // the older job returns before the newer one is delivered
    };
    const Case cases[] = { { "older finishes first", true }, { "older finishes last", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two threads let the newer job run while the older one blocks at its gate. With one
        // thread the "older finishes last" case would wait for a result that cannot come.
        WorkerPool pool(2);
        KeyedTask<std::string> loads(pool);
        Gate olderGate;
        Counter olderStarted;
        Counter olderReturned;
        // The job writes this before it increments olderReturned, and the test reads it only after
        // waiting on that counter, so those two steps must keep their order.
        bool olderSawStop = false;
        std::vector<std::string> delivered;

        loads.run(
            "notes.md",
            [&, opened = olderGate.opened](std::stop_token token) {
                olderStarted.increment();
                opened.wait();
                olderSawStop = token.stop_requested();
                olderReturned.increment();
                return std::string("old text");
            },
            [&](Outcome<std::string> text) { delivered.push_back(text.value()); });
        // The older job must be inside its body before it is replaced; otherwise it might never
        // run and olderSawStop would stay false.
        ASSERT_TRUE(olderStarted.waitFor());
        loads.run("notes.md", [] { return std::string("new text"); },
            [&](Outcome<std::string> text) { delivered.push_back(text.value()); });

        if (c.olderFinishesFirst) {
            olderGate.open.set_value();
            ASSERT_TRUE(olderReturned.waitFor());
            ASSERT_TRUE(MainLoop::runUntil([&] { return !delivered.empty(); }));
        } else {
            // The new text has to arrive while the gate is still shut, which shows that a stuck
            // older job does not hold back its successor.
            ASSERT_TRUE(MainLoop::runUntil([&] { return !delivered.empty(); }));
            olderGate.open.set_value();
            ASSERT_TRUE(olderReturned.waitFor());
        }
        // The condition never holds, so this pumps the loop up to its limits and gives a wrongly
        // delivered "old text" time to show up.
        MainLoop::runUntil([] { return false; }, 100000, 30ms);
        EXPECT_EQ(delivered, (std::vector<std::string> { "new text" }));
        EXPECT_TRUE(olderSawStop);
        EXPECT_FALSE(loads.isRunning("notes.md"));
    }
}

TEST(KeyedTask, KeysAreIndependent)
{
    WorkerPool pool(2);
    KeyedTask<int> renders(pool);
    std::vector<int> delivered;
    for (int key : { 1, 2, 3 })
        renders.run(key, [key] { return key * 10; }, [&](Outcome<int> value) { delivered.push_back(value.value()); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return delivered.size() == 3; }));
    // Three jobs share two threads and may finish in any order, so the values are sorted before
    // the comparison.
    std::sort(delivered.begin(), delivered.end());
    EXPECT_EQ(delivered, (std::vector<int> { 10, 20, 30 }));
}

TEST(KeyedTask, CancelAndDestructionStopWorkAndDeliverNothing)
{
    struct Case {
        const char* name;
        bool destroy; // destroy the KeyedTask instead of cancelling the key
    };
    const Case cases[] = { { "cancel", false }, { "destroy", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerPool pool(1);
        // The template argument is the type of the key. The result type comes from each job, here
        // int.
        auto loads = std::make_unique<KeyedTask<std::string>>(pool);
        Counter started;
        Counter stopped;
        bool delivered = false;
        loads->run(
            "a",
            [&](std::stop_token token) {
                started.increment();
                if (waitForStop(token))
                    stopped.increment();
                return 1;
            },
            [&](Outcome<int>) { delivered = true; });
        // Cancelling before the job has started could leave nothing to observe the stop, and the
        // wait on stopped would then fail.
        ASSERT_TRUE(started.waitFor());
        EXPECT_TRUE(loads->isRunning("a"));
        if (c.destroy) {
            loads.reset();
        } else {
            loads->cancel("a");
            // The key is free as soon as cancel() returns, even if the worker has not yet left the
            // job.
            EXPECT_FALSE(loads->isRunning("a"));
        }
        EXPECT_TRUE(stopped.waitFor());
        MainLoop::runUntil([&] { return delivered; }, 100000, 30ms);
        EXPECT_FALSE(delivered);
    }
}

TEST(KeyedTask, FailuresAreDeliveredAndOnDoneMayStartTheNextRequest)
{
    WorkerPool pool(1);
    KeyedTask<std::string> loads(pool);
    std::vector<std::string> log;
    // The lambda only throws, so without "-> int" its return type would be void and not match
    // Outcome<int>. The exception arrives as an outcome without a value.
    loads.run("doc", []() -> int { throw std::runtime_error("unreadable"); }, [&](Outcome<int> result) {
        log.push_back(result.hasValue() ? "value" : "error");
        // The retry reuses the key from inside that key's own callback. KeyedTask must not clear
        // the key after the callback returns, or it would drop the job just started.
        loads.run("doc", [] { return 2; }, [&](Outcome<int> retry) { log.push_back("retry " + std::to_string(retry.value())); });
        log.push_back(loads.isRunning("doc") ? "running" : "idle");
    });
    ASSERT_TRUE(MainLoop::runUntil([&] { return log.size() == 3; }));
    EXPECT_EQ(log, (std::vector<std::string> { "error", "running", "retry 2" }));
}

TEST(KeyedTask, ReplacedTaskEndsUnseenAtItsNextSuspension)
{
    VirtualClock clock;
    KeyedTask<std::string> searches;
    std::vector<std::string> delivered;
    std::vector<std::string> reached;
    // The query is taken by value so that the coroutine frame owns it across the sleep. The
    // captures live in the lambda object, which therefore has to outlive the tasks it makes.
    auto search = [&](std::string query) -> Task<std::string> {
        co_await sleepFor(clock, 300ms);
        reached.push_back(query);
        co_return "results for " + query;
    };
    auto onDone = [&](Outcome<std::string> result) { delivered.push_back(result.value()); };

    searches.start("sidebar", search("ma"), onDone);
    clock.advance(100ms);
    searches.start("sidebar", search("mar"), onDone);
    MainLoop::runPending();
    // The second sleep runs from 100 ms to 400 ms, where this advance ends. The first would be
    // over by then too, so "ma" is missing because it was replaced, not because its time had not
    // come.
    clock.advance(300ms);
    MainLoop::runPending();

    EXPECT_EQ(reached, (std::vector<std::string> { "mar" })) << "the replaced search stopped at its sleep";
    EXPECT_EQ(delivered, (std::vector<std::string> { "results for mar" }));
    EXPECT_FALSE(searches.isRunning("sidebar"));
}

TEST(KeyedTask, TasksOfADestroyedOwnerNeverCallBack)
{
    VirtualClock clock;
    bool delivered = false;
    auto sleeper = [&]() -> Task<int> {
        co_await sleepFor(clock, 1s);
        co_return 1;
    };
    {
        KeyedTask<int> tasks;
        tasks.start(7, sleeper(), [&](Outcome<int>) { delivered = true; });
    }
    MainLoop::runPending();
    // Goes far beyond the one-second sleep, so a callback that was still attached would get its
    // chance to run.
    clock.advance(1h);
    MainLoop::runPending();
    EXPECT_FALSE(delivered);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}
