/*
 * Checks that a debouncer runs only the latest action, once a quiet period has passed since the
 * last call. The tests drive a VirtualClock by hand, so timers fire inside advance() and the times
 * can be compared exactly, without real waiting. They cover bursts, cancelling, flushing, and a
 * debouncer that is reused or destroyed by its own action.
 */
#include <PlatformKit/Debouncer.h>

#include <PlatformKit/VirtualClock.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ostrel;
using namespace std::chrono_literals;

TEST(Debouncer, RunsTheLastActionOnceThingsGoQuiet)
{
    struct Call {
        Duration at; // since the start
        std::string value;
    };
    struct Case {
        const char* name;
        std::vector<Call> calls;
        std::vector<std::string> expectedRuns;
        std::vector<Duration> expectedRunTimes;
    };
    // Each run is due 500 ms after the last call of its burst: in the typing burst that is 450 +
    // 500 = 950. In the last case the clock reaches 500 ms before the second call is made, so "a"
    // has already run and is not replaced.
    const Case cases[] = {
        { "one call", { { 0s, "a" } }, { "a" }, { 500ms } },
        { "typing burst", { { 0s, "a" }, { 100ms, "ab" }, { 450ms, "abc" } }, { "abc" }, { 950ms } },
        { "two bursts", { { 0s, "a" }, { 600ms, "b" }, { 700ms, "bc" } }, { "a", "bc" }, { 500ms, 1200ms } },
        { "exactly at the quiet period", { { 0s, "a" }, { 500ms, "b" } }, { "a", "b" }, { 500ms, 1000ms } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        const auto start = clock.now();
        Debouncer debouncer(clock, 500ms);
        std::vector<std::string> runs;
        std::vector<Duration> runTimes;
        for (const auto& call : c.calls) {
            // Call times count from the start, so this advances by the difference only: from 100
            // ms to 450 ms is a step of 350 ms.
            clock.advance(call.at - (clock.now() - start));
            debouncer.call([&, value = call.value] {
                runs.push_back(value);
                runTimes.push_back(clock.now() - start);
            });
        }
        // Far beyond the quiet period, so the last action has run and any surplus run would show
        // up too.
        clock.advance(10s);
        EXPECT_EQ(runs, c.expectedRuns);
        EXPECT_EQ(runTimes, c.expectedRunTimes);
        EXPECT_FALSE(debouncer.isPending());
    }
}

TEST(Debouncer, CancelDropsAndFlushRunsNowOnlyOnce)
{
    VirtualClock clock;
    Debouncer debouncer(clock, 1s);
    int saves = 0;
    debouncer.call([&] { ++saves; });
    debouncer.cancel();
    clock.advance(5s);
    EXPECT_EQ(saves, 0);

    debouncer.call([&] { ++saves; });
    EXPECT_TRUE(debouncer.isPending());
    debouncer.flush();
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(debouncer.isPending());
    clock.advance(5s);
    EXPECT_EQ(saves, 1) << "the flushed action must not run again when the period ends";

    debouncer.flush();
    EXPECT_EQ(saves, 1) << "nothing pending, nothing to flush";
    // Neither cancel() nor flush() may leave a timer behind on the clock.
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(Debouncer, ActionMayCallAgainOrDestroyTheDebouncer)
{
    VirtualClock clock;
    auto debouncer = std::make_unique<Debouncer>(clock, 1s);
    std::vector<std::string> log;
    debouncer->call([&] {
        log.push_back("first");
        debouncer->call([&] {
            log.push_back("second");
            // Destroys the debouncer while its own action is still running, which it has to
            // survive.
            debouncer.reset();
        });
    });
    // The nested call starts a new period at 1 s, so "second" is due only at 2 s.
    clock.advance(1s);
    EXPECT_EQ(log, (std::vector<std::string> { "first" }));
    clock.advance(1s);
    EXPECT_EQ(log, (std::vector<std::string> { "first", "second" }));
    EXPECT_EQ(debouncer, nullptr);
}

TEST(Debouncer, DestroyedDebouncerRunsNothing)
{
    VirtualClock clock;
    bool ran = false;
    {
        Debouncer debouncer(clock, 1s);
        debouncer.call([&] { ran = true; });
    }
    // The clock outlives the debouncer, so a timer left behind would fire here and set `ran`.
    clock.advance(1min);
    EXPECT_FALSE(ran);
}
