#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace ostrel {

using Duration = std::chrono::nanoseconds;

// A point on the monotonic clock that keeps counting while the machine sleeps (CLOCK_BOOTTIME).
struct Instant {
    Duration sinceBoot { 0 };

    friend auto operator<=>(const Instant&, const Instant&) = default;
    friend Instant operator+(Instant instant, Duration duration) { return { instant.sinceBoot + duration }; }
    friend Duration operator-(Instant a, Instant b) { return a.sinceBoot - b.sinceBoot; }
};

using Date = std::chrono::system_clock::time_point;

// A scheduled action. Move-only; destroying or cancelling it stops the action from running.
// Timers belong to the main thread.
class Timer {
public:
    // Shared between the timer and the clock that will fire it. A clock checks `cancelled`
    // before running the action and sets `fired` just before running it (so the action may
    // drop or replace its own timer); `onCancel` lets it drop its own bookkeeping (a GLib
    // source, a queue entry) early.
    struct State {
        bool cancelled = false;
        bool fired = false;
        std::function<void()> onCancel;
    };

    Timer() = default;
    explicit Timer(std::shared_ptr<State> state);
    Timer(Timer&&) noexcept = default;
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

    void cancel();
    bool isPending() const;

private:
    std::shared_ptr<State> m_state;
};

// The one source of time. Production code takes a Clock& so tests can pass a VirtualClock.
class Clock {
public:
    virtual ~Clock() = default;

    virtual Instant now() const = 0;
    // Wall-clock time, for dates that are stored or shown.
    virtual Date date() const = 0;
    // Runs `action` on the main loop once `delay` has passed on the scale of now() (time asleep
    // counts), unless the returned timer is cancelled or destroyed first. Timers due at the same
    // time run in the order they were scheduled. A negative delay counts as zero.
    [[nodiscard]] virtual Timer schedule(Duration delay, std::function<void()> action) = 0;

    // The real clock, scheduling on the GLib main context of the main thread.
    static Clock& system();
};

}
