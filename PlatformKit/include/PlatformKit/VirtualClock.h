#pragma once

#include <PlatformKit/Clock.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace ostrel {

// A clock for tests: time stands still until advance() moves it, and timers run inside
// advance(), synchronously and in time order, never on their own. Main thread only.
class VirtualClock final : public Clock {
public:
    // Starts at `start` on the monotonic scale and at `date` on the wall clock.
    explicit VirtualClock(Instant start = Instant { std::chrono::hours(1) },
        Date date = Date(std::chrono::seconds(1'767'225'600))); // 2026-01-01 00:00 UTC
    // Pending timers are forgotten; their Timer handles stay safe to cancel or destroy.
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    Instant now() const override { return m_now; }
    Date date() const override { return m_date + (m_now - m_dateSetAt); }
    [[nodiscard]] Timer schedule(Duration delay, std::function<void()> action) override;

    // Moves time forward by `duration`, running each timer that falls due on the way at its
    // own due time (now() reads that time while it runs). Timers that fired actions schedule
    // run too if they fall due before the end. A negative duration is treated as zero.
    void advance(Duration duration);
    // Moves the wall clock (as when the user changes it); the monotonic time does not move.
    void setDate(Date date);

    std::optional<Instant> nextDue() const;
    std::size_t pendingTimerCount() const { return m_timers.size(); }

    // For tests that mix the main loop and timers: dispatches main-loop work while there is
    // any and, when the loop is idle, advances to the next timer, until `done` returns true or
    // the next timer lies more than `limit` beyond the starting time. Workers post their
    // results in real time, so when the loop is idle and no timer is in reach the call blocks
    // for them, up to `guard` of real time in all (a hang guard, not a timing tool). Returns
    // whether `done` holds. The guard is as generous as MainLoop::runUntil's.
    bool runUntil(const std::function<bool()>& done, Duration limit,
        std::chrono::milliseconds guard = std::chrono::seconds(60));

private:
    using Key = std::pair<Instant, std::uint64_t>; // due time, then scheduling order
    struct Entry {
        std::shared_ptr<Timer::State> state;
        std::function<void()> action;
    };

    void fire(Entry entry);

    Instant m_now;
    Date m_date;
    Instant m_dateSetAt;
    std::uint64_t m_nextSequence = 0;
    std::map<Key, Entry> m_timers;
};

}
