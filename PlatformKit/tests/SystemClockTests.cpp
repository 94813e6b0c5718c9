#include <PlatformKit/Clock.h>

#include <PlatformKit/MainLoop.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/timerfd.h>
#include <system_error>
#include <time.h>
#include <vector>

using namespace ostrel;
using namespace std::chrono_literals;

// These tests run on the real loop and real time, with delays of a few milliseconds. A suspend
// cannot be staged here; ArmsOneBootTimeTimerfdAtTheEarliestDeadline checks what makes a timer
// count one.
namespace {

// One timer and when it was scheduled: its true due time lies between `earliest` and `latest`.
struct Scheduled {
    Instant earliest;
    Instant latest;
    std::optional<Instant> firedAt;
    Timer timer;
};

// Schedules `delay` on the system clock; the action notes the time and its index in `fired`.
void scheduleProbe(std::vector<Scheduled>& probes, std::vector<std::size_t>& fired, Duration delay)
{
    auto& clock = Clock::system();
    const std::size_t index = probes.size();
    const Instant before = clock.now();
    auto timer = clock.schedule(delay, [&probes, &fired, index] {
        probes[index].firedAt = Clock::system().now();
        fired.push_back(index);
    });
    const Instant after = clock.now();
    probes.push_back({ before + std::max(delay, Duration::zero()), after + std::max(delay, Duration::zero()),
        std::nullopt, std::move(timer) });
}

// Each timer fired no earlier than it was due, and no timer fired before one that was surely due
// earlier.
void expectFiredInDueOrder(const std::vector<Scheduled>& probes, const std::vector<std::size_t>& fired)
{
    for (std::size_t position = 0; position < fired.size(); ++position) {
        const auto& probe = probes[fired[position]];
        ASSERT_TRUE(probe.firedAt);
        EXPECT_GE(*probe.firedAt, probe.earliest) << "timer " << fired[position] << " fired early";
        if (position + 1 < fired.size()) {
            const auto& next = probes[fired[position + 1]];
            EXPECT_LE(probe.earliest, next.latest)
                << "timer " << fired[position] << " fired before " << fired[position + 1];
        }
    }
}

// A timer on CLOCK_BOOTTIME is what the kernel fires on time across a suspend; waits on GLib's
// monotonic timeouts stretch by the time asleep.
struct BootTimeTimerfd {
    bool absolute = false;
    Duration remaining { 0 };
};

std::vector<BootTimeTimerfd> bootTimeTimerfds()
{
    constexpr int bootTimeClockID = 7;
    std::vector<BootTimeTimerfd> timers;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string() != "anon_inode:[timerfd]")
            continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        int clockID = -1;
        BootTimeTimerfd timer;
        for (std::string line; std::getline(info, line);) {
            if (line.starts_with("clockid:")) {
                clockID = std::stoi(line.substr(8));
            } else if (line.starts_with("settime flags:")) {
                timer.absolute = std::stoi(line.substr(14), nullptr, 8) & TFD_TIMER_ABSTIME;
            } else if (line.starts_with("it_value: (")) {
                // "it_value: (seconds, nanoseconds)", the time left
                const auto comma = line.find(',');
                timer.remaining = std::chrono::seconds(std::stoll(line.substr(11)))
                    + std::chrono::nanoseconds(std::stoll(line.substr(comma + 1)));
            }
        }
        if (clockID == bootTimeClockID)
            timers.push_back(timer);
    }
    return timers;
}

std::size_t openDescriptorCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

}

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

TEST(SystemClock, FiresTimersOnTheMainLoopInDueOrder)
{
    std::vector<Scheduled> probes;
    std::vector<std::size_t> fired;
    // Out of order, with ties (which fire in the order they were scheduled) and a negative delay.
    for (const auto delay : { 3ms, 1ms, 2ms, 0ms, 1ms, 3ms, -1ms, 2ms })
        scheduleProbe(probes, fired, delay);
    EXPECT_TRUE(fired.empty()) << "scheduling must not run the action in place";
    EXPECT_TRUE(probes.front().timer.isPending());

    bool firedOnMain = false;
    auto onMain = Clock::system().schedule(1ms, [&] { firedOnMain = MainLoop::isMainThread(); });

    ASSERT_TRUE(MainLoop::runUntil([&] { return fired.size() == probes.size(); }));
    expectFiredInDueOrder(probes, fired);
    EXPECT_FALSE(probes.front().timer.isPending());
    EXPECT_TRUE(firedOnMain);
}

TEST(SystemClock, ATimerEarlierThanTheArmedOneFiresFirst)
{
    auto& clock = Clock::system();
    std::vector<std::string> fired;
    auto late = clock.schedule(1h, [&] { fired.push_back("late"); });
    // Let the loop arm its wake-up for the hour, then ask for less.
    MainLoop::runPending();
    auto soon = clock.schedule(1ms, [&] { fired.push_back("soon"); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return !fired.empty(); }, 100000, 2s));
    EXPECT_EQ(fired, (std::vector<std::string> { "soon" }));
    EXPECT_TRUE(late.isPending());
}

TEST(SystemClock, CancelledTimersNeverFire)
{
    auto& clock = Clock::system();
    std::vector<std::string> fired;
    auto record = [&](std::string name) { return [&fired, name] { fired.push_back(name); }; };

    // The earliest timer is the one the loop waits for; cancelling it must not stall the rest.
    auto cancelled = clock.schedule(0ms, record("cancelled"));
    auto never = clock.schedule(Duration::max(), record("never"));
    auto replaced = clock.schedule(1ms, record("replaced"));
    replaced = clock.schedule(2ms, record("replacement"));
    {
        auto dropped = clock.schedule(1ms, record("dropped"));
    }
    // Due together: the first cancels the second within the same wake-up.
    Timer victim;
    auto killer = clock.schedule(1ms, [&] {
        fired.push_back("killer");
        victim.cancel();
    });
    victim = clock.schedule(1ms, record("victim"));
    // An action may replace its own timer, as a debounce does.
    Timer again;
    int againRuns = 0;
    again = clock.schedule(1ms, [&] {
        fired.push_back("again");
        if (++againRuns == 1)
            again = clock.schedule(1ms, [&] { fired.push_back("again twice"); });
    });
    cancelled.cancel();
    EXPECT_FALSE(cancelled.isPending());

    // Every cancelled timer was due before this one.
    bool done = false;
    auto last = clock.schedule(4ms, [&] { done = true; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return done && fired.size() >= 4; }));
    MainLoop::runPending();
    // Deadlines taken at different moments order by when they were scheduled too, so on a slow
    // machine "replacement" may come anywhere; the rest follow from their own scheduling order.
    auto position = [&](const std::string& name) { return std::find(fired.begin(), fired.end(), name) - fired.begin(); };
    auto sorted = fired;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string> { "again", "again twice", "killer", "replacement" }));
    EXPECT_LT(position("killer"), position("again"));
    EXPECT_LT(position("again"), position("again twice"));
    EXPECT_TRUE(never.isPending());
    never.cancel();
    EXPECT_FALSE(never.isPending());
}

TEST(SystemClock, ThousandsOfTimersShareOneDescriptor)
{
    constexpr std::size_t count = 5000;
    std::vector<Scheduled> probes;
    probes.reserve(count);
    std::vector<std::size_t> fired;
    fired.reserve(count);
    // Warm up, so a descriptor made on first use is not counted against the many.
    Clock::system().schedule(0ms, [] {}).cancel();
    const std::size_t descriptorsBefore = openDescriptorCount();
    for (std::size_t index = 0; index < count; ++index)
        scheduleProbe(probes, fired, std::chrono::microseconds((index * 7919) % 4000));
    std::size_t cancelledCount = 0;
    for (std::size_t index = 0; index < count; index += 3, ++cancelledCount)
        probes[index].timer.cancel();
    MainLoop::runPending();
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);

    ASSERT_TRUE(MainLoop::runUntil([&] { return fired.size() == count - cancelledCount; }));
    MainLoop::runPending();
    ASSERT_EQ(fired.size(), count - cancelledCount);
    for (const auto index : fired)
        ASSERT_NE(index % 3, 0u) << "cancelled timer " << index << " fired";
    expectFiredInDueOrder(probes, fired);
}

TEST(SystemClock, ATimerThatKeepsReschedulingItselfLetsTheLoopRun)
{
    auto& clock = Clock::system();
    int runs = 0;
    Timer spinner;
    std::function<void()> spin = [&] {
        ++runs;
        spinner = clock.schedule(0ms, spin);
    };
    spinner = clock.schedule(0ms, spin);
    bool posted = false;
    MainLoop::post([&] { posted = true; });
    EXPECT_TRUE(MainLoop::runUntil([&] { return posted && runs >= 3; }, 1000));
    spinner.cancel();
}

TEST(SystemClock, ALoopRunInsideAnActionStillFiresLaterTimers)
{
    auto& clock = Clock::system();
    bool inner = false;
    bool innerFiredWithin = false;
    auto outer = clock.schedule(0ms, [&] { innerFiredWithin = MainLoop::runUntil([&] { return inner; }, 100000, 2s); });
    auto later = clock.schedule(1ms, [&] { inner = true; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return inner; }));
    EXPECT_TRUE(innerFiredWithin);
}

TEST(SystemClock, ArmsOneBootTimeTimerfdAtTheEarliestDeadline)
{
    auto& clock = Clock::system();
    auto hour = clock.schedule(1h, [] {});
    MainLoop::runPending();
    auto timers = bootTimeTimerfds();
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_TRUE(timers[0].absolute) << "armed with a relative time";
    EXPECT_LE(timers[0].remaining, Duration(1h));

    auto tenMinutes = clock.schedule(10min, [] {});
    MainLoop::runPending();
    timers = bootTimeTimerfds();
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_LE(timers[0].remaining, Duration(10min));
}
