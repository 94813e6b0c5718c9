/*
 * Moves a clock by hand and checks which timers fire, in what order and at what reading of now().
 * Tests schedule closures, then call advance(), or runUntil() where main loop work has to run in
 * between. The returned Timer controls its action: cancelling or destroying it before it is due
 * prevents the firing, so tests hold on to their handles. now() and date() move together under
 * advance(), while setDate() changes only the date.
 */
#include <PlatformKit/VirtualClock.h>

#include <PlatformKit/MainLoop.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ostrel;
using namespace std::chrono_literals;

TEST(VirtualClock, TimeMovesOnlyThroughAdvance)
{
    VirtualClock clock;
    const auto start = clock.now();
    const auto startDate = clock.date();
    EXPECT_EQ(clock.now(), start);
    clock.advance(90s);
    EXPECT_EQ(clock.now() - start, Duration(90s));
    EXPECT_EQ(clock.date() - startDate, Duration(90s));
    // A negative step is ignored, so the reading stays at 90 s instead of dropping to 85 s.
    clock.advance(-5s);
    EXPECT_EQ(clock.now() - start, Duration(90s)) << "time never runs backwards";
}

TEST(VirtualClock, AdvanceFiresDueTimersInTimeOrderAtTheirOwnTime)
{
    struct Case {
        const char* name;
        std::vector<Duration> steps;
        std::string expectedFirings; // timer letters in firing order
    };
    // By due time the plan below reads c at 1 s, a at 2 s, b at 3 s and d at 5 s. Advancing 4 s
    // stops short of d, and advancing exactly 2 s includes a, because a timer due at the very end
    // of the advance fires.
    const Case cases[] = {
        { "all at once", { 10s }, "cabd" },
        { "short of the last", { 4s }, "cab" },
        { "in small steps", { 1s, 1s, 1s, 1s, 1s, 1s }, "cabd" },
        { "nothing yet", { 500ms }, "" },
        { "exactly at a due time", { 2s }, "ca" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        const auto start = clock.now();
        std::string fired;
        std::vector<Duration> firedAt;
        const std::vector<std::pair<char, Duration>> plan = { { 'a', 2s }, { 'b', 3s }, { 'c', 1s }, { 'd', 5s } };
        // Keeps the handles until the row is done; letting one go would cancel its timer.
        std::vector<Timer> timers;
        for (const auto& [letter, delay] : plan) {
            timers.push_back(clock.schedule(delay, [&, letter = letter] {
                fired += letter;
                // Within one 10 s advance the clock must stop at each due time, so c records 1 s
                // and not 10 s.
                firedAt.push_back(clock.now() - start);
            }));
        }
        for (auto step : c.steps)
            clock.advance(step);
        EXPECT_EQ(fired, c.expectedFirings);
        for (std::size_t index = 0; index < fired.size(); ++index) {
            const char letter = fired[index];
            // Letters in fired come from the plan, so the search cannot end without a match.
            const auto expectedDelay = std::find_if(plan.begin(), plan.end(), [&](auto& entry) { return entry.first == letter; })->second;
            EXPECT_EQ(firedAt[index], expectedDelay) << letter;
        }
    }
}

TEST(VirtualClock, TimersOfEqualDueTimeFireInSchedulingOrder)
{
    VirtualClock clock;
    std::string fired;
    auto first = clock.schedule(1s, [&] { fired += "1"; });
    auto second = clock.schedule(1s, [&] { fired += "2"; });
    // A negative delay makes it due before both 1 s timers, so it fires first although it was
    // scheduled last.
    auto immediate = clock.schedule(-3s, [&] { fired += "0"; });
    clock.advance(1s);
    EXPECT_EQ(fired, "012");
}

TEST(VirtualClock, TimersScheduledByFiringTimersRunWhenDueWithinTheAdvance)
{
    VirtualClock clock;
    const auto start = clock.now();
    std::vector<Duration> firings;
    Timer chained;
    std::function<void()> tick = [&] {
        firings.push_back(clock.now() - start);
        // The delay counts from the clock's reading during the firing, which gives 2, 4, 6 and 8
        // s. The first three fall within the 7 s advance and the fourth stays pending. Assigning
        // to chained replaces the handle of the timer that is firing.
        chained = clock.schedule(2s, tick);
    };
    chained = clock.schedule(2s, tick);
    clock.advance(7s);
    EXPECT_EQ(firings, (std::vector<Duration> { 2s, 4s, 6s }));
    // The last firing is at 6 s, but the clock still goes on to the full 7 s.
    EXPECT_EQ(clock.now() - start, Duration(7s));
    EXPECT_EQ(clock.nextDue(), start + 8s);
    chained.cancel();
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(VirtualClock, CancelledOrDestroyedTimersNeverFire)
{
    VirtualClock clock;
    std::string fired;
    auto cancelled = clock.schedule(1s, [&] { fired += "c"; });
    auto kept = clock.schedule(1s, [&] { fired += "k"; });
    {
        // The handle dies with this block, before the advance, and takes its timer with it.
        auto dropped = clock.schedule(1s, [&] { fired += "d"; });
    }
    EXPECT_TRUE(cancelled.isPending());
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isPending());
    EXPECT_EQ(clock.pendingTimerCount(), 1u) << "cancelling drops the clock's entry at once";
    clock.advance(1s);
    EXPECT_EQ(fired, "k");
    EXPECT_FALSE(kept.isPending());
}

TEST(VirtualClock, ATimerCancelledByAnEarlierOneAtTheSameTimeDoesNotFire)
{
    VirtualClock clock;
    bool secondFired = false;
    Timer second;
    // Captured by reference, so the closure sees the timer assigned on the next line. Both are due
    // at 1 s, so the advance has to honour cancellations made between two firings rather than call
    // everything that was due at its start.
    auto first = clock.schedule(1s, [&] { second.cancel(); });
    second = clock.schedule(1s, [&] { secondFired = true; });
    clock.advance(1s);
    EXPECT_FALSE(secondFired);
}

TEST(VirtualClock, ActionMayDestroyOrReplaceItsOwnTimer)
{
    VirtualClock clock;
    auto timer = std::make_unique<Timer>();
    bool stillPendingInside = true;
    *timer = clock.schedule(1s, [&] {
        stillPendingInside = timer->isPending();
        // Destroys the handle from within its own action. The clock must keep the running closure
        // alive by other means, and must not touch the handle afterwards.
        timer.reset();
    });
    clock.advance(1s);
    EXPECT_FALSE(stillPendingInside);
    EXPECT_EQ(timer, nullptr);
}

TEST(VirtualClock, TimersOutlivingTheClockAreSafeToCancel)
{
    Timer survivor;
    {
        VirtualClock clock;
        survivor = clock.schedule(1s, [] { });
    }
    // The clock went away with this timer still pending, so cancel() must not reach for it.
    survivor.cancel();
    EXPECT_FALSE(survivor.isPending());
}

TEST(VirtualClock, SetDateMovesOnlyTheWallClock)
{
    VirtualClock clock;
    const auto start = clock.now();
    const Date newYear = Date(std::chrono::sys_days(std::chrono::year(2030) / 1 / 1));
    clock.setDate(newYear);
    EXPECT_EQ(clock.date(), newYear);
    EXPECT_EQ(clock.now(), start);
    // Both readings advance from here, the date from its newly set value, which gives one hour
    // past midnight.
    clock.advance(1h);
    EXPECT_EQ(clock.date(), newYear + 1h);
}

TEST(VirtualClock, RunUntilInterleavesLoopWorkAndTimers)
{
    VirtualClock clock;
    std::vector<std::string> steps;
    Timer timer;
    // A timer posts to the loop, and the posted work schedules the next timer.
    timer = clock.schedule(1s, [&] {
        steps.push_back("timer");
        MainLoop::post([&] {
            steps.push_back("posted");
            timer = clock.schedule(1s, [&] { steps.push_back("second timer"); });
        });
    });
    // The third entry appears only if timers and loop work alternate: the timer at 1 s posts a
    // closure, which the loop must run before the second timer exists, due at 2 s.
    EXPECT_TRUE(clock.runUntil([&] { return steps.size() == 3; }, 10s));
    EXPECT_EQ(steps, (std::vector<std::string> { "timer", "posted", "second timer" }));

    auto late = clock.schedule(1min, [] { });
    const auto before = clock.now();
    // The only timer left is due in a minute, beyond the 30 s limit, so the wait gives up without
    // moving the clock.
    EXPECT_FALSE(clock.runUntil([] { return false; }, 30s, 10ms));
    EXPECT_EQ(clock.now(), before) << "timers beyond the limit stay unfired";
}
