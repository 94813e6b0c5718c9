/*
 * Checks the Task coroutine type: when it starts, how values and exceptions pass between tasks,
 * how it resumes after sleeps and worker jobs, and how a stop ends it. Most tests build a task
 * from a small coroutine, hand it to startDetached with a Finished to catch the outcome, then move
 * a VirtualClock or run the main loop until that outcome is there. Code before the first
 * suspension runs inside startDetached, while results from workers need the main loop. Names that
 * a coroutine uses by reference have to outlive its use of them, which is why clocks, pools, logs
 * and lambdas are kept in locals.
 */
#include <PlatformKit/Task.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKit/WorkerPool.h>

#include "AsyncTestSupport.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

// Collects a detached task's outcome.
template<class T>
struct Finished {
    // Empty until the task ends, so a void task that finished can be told from one that has not.
    std::optional<Outcome<T>> outcome;
    // Captures this, so the Finished must neither move nor go away before the task has reported.
    std::function<void(Outcome<T>)> callback()
    {
        return [this](Outcome<T> result) { outcome.emplace(std::move(result)); };
    }
    bool done() const { return outcome.has_value(); }
};

Task<int> answer()
{
    co_return 42;
}

// Takes the inner task by value, so this coroutine's frame owns it while waiting. Awaiting
// consumes it, hence the move. If the inner task throws, the exception surfaces at the co_await
// and the addition never happens.
Task<int> plusOne(Task<int> inner)
{
    co_return co_await std::move(inner) + 1;
}

// word is taken by value and so lives in the coroutine frame across the sleep; a reference to a
// caller's temporary would dangle by then. clock is a reference and is not kept alive.
Task<std::string> sleepThen(Clock& clock, Duration delay, std::string word)
{
    co_await sleepFor(clock, delay);
    co_return word;
}

Task<int> failing()
{
    throw std::runtime_error("parse failed");
    // Never reached, but a co_ keyword is what makes this a coroutine. Without it the exception
    // would leave the call itself instead of being carried by the task.
    co_return 0;
}

// The two log entries tell on which side of the sleep a stopped task ended.
Task<void> waitForever(Clock& clock, std::vector<std::string>& log)
{
    log.push_back("before");
    co_await sleepFor(clock, 24h);
    log.push_back("after");
}

}

TEST(Task, StartsOnlyWhenAwaitedOrStarted)
{
    bool ran = false;
    // A coroutine lambda reads its captures from the closure object, not from its own frame, so
    // the closure is a named local that outlives the task rather than a temporary called in place.
    auto body = [&]() -> Task<void> {
        ran = true;
        co_return;
    };
    auto task = body();
    EXPECT_FALSE(ran);
    Finished<void> finished;
    startDetached(std::move(task), finished.callback());
    EXPECT_TRUE(ran);
    ASSERT_TRUE(finished.done()) << "a task without suspensions finishes in place";
    EXPECT_TRUE(finished.outcome->hasValue());
}

TEST(Task, AwaitsAnotherTaskForItsValue)
{
    Finished<int> finished;
    // 42 passes through two additions to become 44.
    startDetached(plusOne(plusOne(answer())), finished.callback());
    ASSERT_TRUE(finished.done());
    EXPECT_EQ(finished.outcome->value(), 44);
}

TEST(Task, ManySynchronousAwaitsDoNotGrowTheStack)
{
    auto loop = []() -> Task<long> {
        long sum = 0;
        // Each awaited task finishes without suspending. If every such await left a frame on the
        // native stack, 200000 of them would be likely to overflow it.
        for (int index = 0; index < 200000; ++index)
            sum += co_await answer();
        co_return sum;
    };
    Finished<long> finished;
    startDetached(loop(), finished.callback());
    ASSERT_TRUE(finished.done());
    EXPECT_EQ(finished.outcome->value(), 42L * 200000);
}

TEST(Task, SleepResumesWhenTheClockReachesItsTime)
{
    VirtualClock clock;
    const auto start = clock.now();
    Finished<std::string> finished;
    startDetached(sleepThen(clock, 5s, "done"), finished.callback());
    // One millisecond short of the deadline, to show that the sleep does not end early; the next
    // advance lands exactly on 5s. The main loop is not run, so the task resumes within advance.
    clock.advance(4999ms);
    EXPECT_FALSE(finished.done());
    clock.advance(1ms);
    ASSERT_TRUE(finished.done());
    EXPECT_EQ(finished.outcome->value(), "done");
    EXPECT_EQ(clock.now() - start, Duration(5s));
}

TEST(Task, SequentialSleepsAddUp)
{
    VirtualClock clock;
    const auto start = clock.now();
    std::vector<Duration> wokeAt;
    auto body = [&]() -> Task<void> {
        for (auto delay : { 1s, 2s, 3s }) {
            co_await sleepFor(clock, delay);
            wokeAt.push_back(clock.now() - start);
        }
    };
    Finished<void> finished;
    startDetached(body(), finished.callback());
    // One advance crosses all three deadlines. The clock has to read 1s, 3s and 6s in turn as the
    // timers fire, since each sleep is scheduled only when the one before it ends. Jumping
    // straight to 10s would record the wrong times.
    clock.advance(10s);
    ASSERT_TRUE(finished.done());
    EXPECT_EQ(wokeAt, (std::vector<Duration> { 1s, 3s, 6s }));
}

TEST(Task, WorkerJobRunsOffMainAndResumesOnMain)
{
    WorkerPool pool(2);
    // Starts with the value the test rejects, so a job that never ran cannot pass; resumedOnMain
    // does the same with false. This one is atomic because a worker writes it.
    std::atomic<bool> jobOnMain = true;
    bool resumedOnMain = false;
    auto body = [&]() -> Task<int> {
        const int value = co_await onWorker(pool, [&jobOnMain](std::stop_token) {
            jobOnMain = MainLoop::isMainThread();
            return 7;
        });
        resumedOnMain = MainLoop::isMainThread();
        co_return value * 6;
    };
    Finished<int> finished;
    startDetached(body(), finished.callback());
    // Holds even if the worker is already done, because the result is delivered through the main
    // loop and that has not run yet.
    EXPECT_FALSE(finished.done());
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished.done(); }));
    EXPECT_EQ(finished.outcome->value(), 42);
    EXPECT_FALSE(jobOnMain);
    EXPECT_TRUE(resumedOnMain);
}

// Whether the test comes to hold `shared` alone. The worker lets go of its copies after it has
// posted the result, when nothing is left to wake the loop, so the loop looks again every
// millisecond rather than sleep out runUntil's guard.
namespace {
bool heldByTheTestAlone(const std::shared_ptr<std::string>& shared)
{
    // The callback does nothing but keep its source alive; each tick wakes the loop so that the
    // condition is tested again. The source repeats until it is removed by this id.
    guint tick = g_timeout_add(1, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool alone = MainLoop::runUntil([&] { return shared.use_count() == 1; });
    g_source_remove(tick);
    return alone;
}
}

TEST(Task, WorkerJobInputsAreCopiedInAndReleasedOnce)
{
    WorkerPool pool(1);
    auto input = std::make_shared<std::string>("notes");
    // Both inputs are coroutine parameters and so live in the frame. They are passed on as
    // lvalues, which gives the job copies of its own, and the use count then shows whether those
    // are released.
    auto body = [&pool](std::shared_ptr<std::string> shared, std::string suffix) -> Task<std::string> {
        co_return co_await onWorker(
            pool, [](std::shared_ptr<std::string> text, std::string tail) { return *text + tail; }, shared, suffix);
    };
    Finished<std::string> finished;
    startDetached(body(input, ".md"), finished.callback());
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished.done(); }));
    EXPECT_EQ(finished.outcome->value(), "notes.md");
    EXPECT_TRUE(heldByTheTestAlone(input))
        << "every copy handed to the job was released exactly once";

    // A capturing job written as a named local and moved in.
    auto named = [&pool](std::shared_ptr<std::string> shared) -> Task<std::size_t> {
        // The capture is one more owner of the string, and moving job hands that ownership on
        // without adding another.
        auto job = [shared] { return shared->size(); };
        co_return co_await onWorker(pool, std::move(job));
    };
    Finished<std::size_t> sized;
    startDetached(named(input), sized.callback());
    ASSERT_TRUE(MainLoop::runUntil([&] { return sized.done(); }));
    EXPECT_EQ(sized.outcome->value(), 5u);
    EXPECT_TRUE(heldByTheTestAlone(input));
}

TEST(Task, MoveOnlyInputsAndResultsPassThrough)
{
    WorkerPool pool(1);
    // unique_ptr cannot be copied, so this compiles only if the input, the job's result and the
    // task's result are moved at every step.
    auto body = [&pool]() -> Task<std::unique_ptr<std::string>> {
        auto input = std::make_unique<std::string>("draft");
        auto result = co_await onWorker(
            pool, [](std::unique_ptr<std::string> text) { return std::make_unique<std::string>(*text + " saved"); },
            std::move(input));
        co_return result;
    };
    Finished<std::unique_ptr<std::string>> finished;
    startDetached(body(), finished.callback());
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished.done(); }));
    // value() is called on an rvalue so that the pointer can be moved out of the outcome.
    EXPECT_EQ(*std::move(*finished.outcome).value(), "draft saved");

    std::optional<Outcome<std::unique_ptr<int>>> viaRun;
    pool.run([] { return std::make_unique<int>(7); },
        [&](Outcome<std::unique_ptr<int>> outcome) { viaRun.emplace(std::move(outcome)); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return viaRun.has_value(); }));
    EXPECT_EQ(*std::move(*viaRun).value(), 7);
}

TEST(Task, ExceptionsReachTheAwaiter)
{
    WorkerPool pool(1);
    struct Case {
        const char* name;
        std::function<Task<int>()> make;
    };
    const Case cases[] = {
        { "thrown by the task", [] { return failing(); } },
        { "thrown by an awaited task", [] { return plusOne(failing()); } },
        { "thrown by a worker job",
            [&pool]() -> Task<int> {
                // The return type is spelled out because a body that only throws would be deduced
                // as void, which does not fit a Task<int>.
                co_return co_await onWorker(pool, []() -> int { throw std::runtime_error("disk"); });
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Finished<int> finished;
        startDetached(c.make(), finished.callback());
        // The first two cases are already done at this point; only the worker's failure needs the
        // loop to bring it back.
        ASSERT_TRUE(MainLoop::runUntil([&] { return finished.done(); }));
        EXPECT_FALSE(finished.outcome->isCancelled());
        EXPECT_THROW(finished.outcome->value(), std::runtime_error);
    }

    // And can be caught there.
    auto catching = []() -> Task<std::string> {
        try {
            co_await failing();
        } catch (const std::runtime_error& error) {
            // The text is turned into the task's own string here, while the exception that owns it
            // is still alive.
            co_return error.what();
        }
        co_return "no error";
    };
    Finished<std::string> caught;
    startDetached(catching(), caught.callback());
    ASSERT_TRUE(caught.done());
    EXPECT_EQ(caught.outcome->value(), "parse failed");
}

TEST(Task, StoppedTaskEndsAtItsSuspensionWithCancelled)
{
    struct Case {
        const char* name;
        // Returns a task that logs "after" if it ever gets past its suspension.
        std::function<Task<void>(VirtualClock&, WorkerPool&, std::vector<std::string>&)> make;
    };
    const Case cases[] = {
        { "sleeping", [](VirtualClock& clock, WorkerPool&, std::vector<std::string>& log) { return waitForever(clock, log); } },
        { "awaiting a worker",
            [](VirtualClock&, WorkerPool& pool, std::vector<std::string>& log) -> Task<void> {
                log.push_back("before");
                // The job blocks until its token is stopped, so the task is certain to be waiting
                // for the worker when the stop is requested.
                co_await onWorker(pool, [](std::stop_token token) { ostrel::testing::waitForStop(token); });
                log.push_back("after");
            } },
        { "awaiting a sleeping task",
            [](VirtualClock& clock, WorkerPool&, std::vector<std::string>& log) -> Task<void> {
                co_await waitForever(clock, log);
                // Would appear if cancelling the inner sleep let the outer task carry on as though
                // the await had succeeded.
                log.push_back("after outer");
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        WorkerPool pool(1);
        std::vector<std::string> log;
        Finished<void> finished;
        auto stop = startDetached(c.make(clock, pool, log), finished.callback());
        EXPECT_EQ(log, (std::vector<std::string> { "before" }));
        stop.request_stop();
        ASSERT_TRUE(MainLoop::runUntil([&] { return finished.done(); }));
        EXPECT_TRUE(finished.outcome->isCancelled());
        EXPECT_EQ(log, (std::vector<std::string> { "before" }));
        EXPECT_EQ(clock.pendingTimerCount(), 0u) << "the sleep's timer is dropped";
    }
}

TEST(Task, StopRequestedBeforeStartEndsAtTheFirstSuspension)
{
    VirtualClock clock;
    std::vector<std::string> log;
    auto task = waitForever(clock, log);
    // A stop does not keep the body from starting: "before" is still logged, and the task ends
    // where it would have slept. That happens within startDetached, so no loop run is needed.
    task.requestStop();
    Finished<void> finished;
    startDetached(std::move(task), finished.callback());
    ASSERT_TRUE(finished.done());
    EXPECT_TRUE(finished.outcome->isCancelled());
    EXPECT_EQ(log, (std::vector<std::string> { "before" }));
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(Task, StopFromAnotherThreadWakesTheTaskOnMain)
{
    VirtualClock clock;
    std::vector<std::string> log;
    Finished<void> finished;
    auto stop = startDetached(waitForever(clock, log), finished.callback());
    // The copied stop source shares its state with the original, so stopping the copy stops the
    // task. Joining first means the request has surely been made when the next line finds the task
    // unfinished.
    std::thread([stop]() mutable { stop.request_stop(); }).join();
    EXPECT_FALSE(finished.done()) << "the wake-up goes through the main loop";
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished.done(); }));
    EXPECT_TRUE(finished.outcome->isCancelled());
}

TEST(Task, CancelledResultOfAFinishedWorkerIsNotSeen)
{
    WorkerPool pool(1);
    std::promise<void> release;
    // A shared_future can be copied, so the job gets its own handle to wait on.
    auto released = release.get_future().share();
    ostrel::testing::Counter jobStarted;
    std::atomic<bool> jobSawStop = false;
    bool sawResult = false;
    auto body = [&]() -> Task<void> {
        co_await onWorker(pool, [&jobStarted, &jobSawStop](std::shared_future<void> released, std::stop_token token) {
            jobStarted.increment();
            released.wait();
            jobSawStop = token.stop_requested();
            return 1;
        }, released);
        sawResult = true;
    };
    Finished<void> finished;
    auto stop = startDetached(body(), finished.callback());
    ASSERT_TRUE(jobStarted.waitFor());
    // The order matters: the job is known to be running, then the stop is requested, and only then
    // is the job let go. It therefore finds its token stopped and still returns 1, a result the
    // task must not see. Releasing first would let the job finish before the stop.
    stop.request_stop();
    release.set_value();
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished.done(); }));
    EXPECT_TRUE(finished.outcome->isCancelled());
    EXPECT_FALSE(sawResult);
    // Let the job finish and post; its late delivery must find nothing to resume.
    MainLoop::runUntil([&] { return false; }, 100000, 50ms);
    EXPECT_TRUE(jobSawStop);
}

TEST(Task, CleanupRunsWhenCancelledAndStopReachesAwaitedTasks)
{
    VirtualClock clock;
    std::vector<std::string> log;
    auto inner = [&]() -> Task<void> {
        // Its destructor logs when the inner coroutine's locals are unwound, which shows that
        // cancelling runs ordinary cleanup, and does so before the awaiting task sees the
        // exception.
        struct Cleanup {
            std::vector<std::string>& log;
            ~Cleanup() { log.push_back("inner cleanup"); }
        } cleanup { log };
        auto token = co_await currentStopToken();
        EXPECT_FALSE(token.stop_requested());
        co_await sleepFor(clock, 1h);
        log.push_back("inner after");
    };
    auto outer = [&]() -> Task<void> {
        try {
            co_await inner();
        } catch (const Cancelled&) {
            log.push_back("outer saw Cancelled");
            // Swallowing Cancelled here would let the outer task finish normally, and its outcome
            // would no longer count as cancelled.
            throw;
        }
    };
    Finished<void> finished;
    auto stop = startDetached(outer(), finished.callback());
    // One minute into an hour's sleep, so the inner task is still suspended when the stop comes.
    clock.advance(1min);
    stop.request_stop();
    MainLoop::runUntil([&] { return finished.done(); });
    EXPECT_TRUE(finished.outcome->isCancelled());
    EXPECT_EQ(log, (std::vector<std::string> { "inner cleanup", "outer saw Cancelled" }));
}

TEST(Task, DroppedWorkerJobEndsTheTaskInsteadOfHangingIt)
{
    // Declared outside the block because the outcome may arrive after the pool is gone.
    Finished<int> finished;
    {
        WorkerPool pool(1);
        std::promise<void> release;
        auto released = release.get_future().share();
        // Occupies the only worker, so the task's job has to queue behind it.
        pool.submit([released](std::stop_token) { released.wait(); });
        auto body = [&pool]() -> Task<int> { co_return co_await onWorker(pool, [] { return 1; }); };
        startDetached(body(), finished.callback());
        release.set_value();
        // The pool goes away with the task's job possibly still queued.
    }
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished.done(); }));
    // Releasing the blocker races with the pool's destruction. The job may get to run and give a
    // value, or be dropped and give a cancellation; both are accepted, and only a task that never
    // ends fails.
    if (!finished.outcome->hasValue()) {
        EXPECT_TRUE(finished.outcome->isCancelled());
    }
}

// An owner whose member coroutines touch its state after each suspension. Destroying it stops
// them; under AddressSanitizer any touch after that is a use-after-free.
class Loader {
public:
    Loader(Clock& clock, WorkerPool& pool)
        : m_clock(clock)
        , m_pool(pool)
    {
    }
    // Runs before the members are destroyed. The suspended load reaches them through this, so it
    // must not be resumed into its body afterwards.
    ~Loader() { m_stop.request_stop(); }

    // Call it once per Loader: a second call would replace m_stop, and the destructor could then
    // no longer stop the first task. The stop source is taken before the task is moved away.
    void start(std::function<void(Outcome<void>)> onDone)
    {
        auto task = load();
        m_stop = task.stopSource();
        startDetached(std::move(task), std::move(onDone));
    }

    std::vector<std::string> lines;

private:
    // Adds a line after each step, so the size of lines tells how far it has got: 1 while the
    // worker job is awaited, 2 during the sleep, 3 at the end.
    Task<void> load()
    {
        lines.push_back("start");
        auto text = co_await onWorker(m_pool, [] { return std::string("text"); });
        lines.push_back(text);
        co_await sleepFor(m_clock, 1s);
        lines.push_back("slept");
    }

    Clock& m_clock;
    WorkerPool& m_pool;
    std::stop_source m_stop;
};

TEST(Task, DestroyingTheOwnerWhileSuspendedLeavesNothingDangling)
{
    struct Case {
        const char* name;
        bool waitForWorker; // destroy while sleeping instead of while the worker runs
    };
    const Case cases[] = { { "during the worker job", false }, { "during the sleep", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        WorkerPool pool(1);
        Finished<void> finished;
        auto loader = std::make_unique<Loader>(clock, pool);
        loader->start(finished.callback());
        if (c.waitForWorker) {
            // The second line and the start of the sleep belong to the same resumption, so by the
            // time the loop sees two lines the timer is pending as well.
            ASSERT_TRUE(MainLoop::runUntil([&] { return loader->lines.size() == 2; }));
            EXPECT_EQ(clock.pendingTimerCount(), 1u);
        }
        loader.reset();
        ASSERT_TRUE(MainLoop::runUntil([&] { return finished.done(); }));
        EXPECT_TRUE(finished.outcome->isCancelled());
        // Goes well past the 1s sleep, so a timer left behind would fire now and touch the
        // destroyed Loader. The loop run after it does the same for a late worker result.
        clock.advance(1h);
        MainLoop::runPending();
    }
}

TEST(Task, TaskSleepingOnADestroyedClockStillStopsCleanly)
{
    std::vector<std::string> log;
    Finished<void> finished;
    // Outlives the clock, so the stop can be requested after the clock has been destroyed with the
    // sleep still pending.
    std::stop_source stop;
    {
        VirtualClock clock;
        stop = startDetached(waitForever(clock, log), finished.callback());
    }
    stop.request_stop();
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished.done(); }));
    EXPECT_TRUE(finished.outcome->isCancelled());
}

TEST(Task, DestroyingAnUnstartedTaskRunsNothing)
{
    bool ran = false;
    {
        auto body = [&]() -> Task<int> {
            ran = true;
            co_return 1;
        };
        auto task = body();
        // Ownership passes to moved and leaves task invalid, so the coroutine is destroyed once,
        // at the end of the block, without its body having run.
        auto moved = std::move(task);
        EXPECT_FALSE(task.isValid());
        EXPECT_TRUE(moved.isValid());
    }
    EXPECT_FALSE(ran);
}
