#include <PlatformKit/Clock.h>

#include <PlatformKit/MainLoop.h>

#include <gtest/gtest.h>

#include <time.h>

using namespace ostrel;
using namespace std::chrono_literals;

TEST(SystemClock, ReadsBootTimeAndTheWallClock)
{
    auto& clock = Clock::system();
    timespec spec {};
    clock_gettime(CLOCK_BOOTTIME, &spec);
    const Duration boot = std::chrono::seconds(spec.tv_sec) + std::chrono::nanoseconds(spec.tv_nsec);
    const auto first = clock.now();
    EXPECT_LT(first.sinceBoot - boot, Duration(1s));
    EXPECT_GE(first.sinceBoot, boot);
    EXPECT_GE(clock.now(), first);
    EXPECT_LT(std::chrono::abs(clock.date() - std::chrono::system_clock::now()), Duration(1s));
}

TEST(SystemClock, FiresTimersOnTheMainLoopAndHonoursCancel)
{
    // The one test on real time: a short timer on the real loop.
    auto& clock = Clock::system();
    const auto start = clock.now();
    bool fired = false;
    bool cancelledFired = false;
    bool firedOnMain = false;
    auto cancelled = clock.schedule(1ms, [&] { cancelledFired = true; });
    auto timer = clock.schedule(10ms, [&] {
        fired = true;
        firedOnMain = MainLoop::isMainThread();
    });
    cancelled.cancel();
    EXPECT_TRUE(timer.isPending());
    ASSERT_TRUE(MainLoop::runUntil([&] { return fired; }));
    EXPECT_GE(clock.now() - start, Duration(10ms));
    EXPECT_TRUE(firedOnMain);
    EXPECT_FALSE(timer.isPending());
    EXPECT_FALSE(cancelledFired);

    bool droppedFired = false;
    {
        auto dropped = clock.schedule(0ms, [&] { droppedFired = true; });
    }
    MainLoop::runUntil([&] { return droppedFired; }, 1000, 30ms);
    EXPECT_FALSE(droppedFired);
}
