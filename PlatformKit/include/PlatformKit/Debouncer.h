#pragma once

#include <PlatformKit/Clock.h>

#include <functional>

namespace ostrel {

// Runs the last action handed to call() once `quietPeriod` has passed without another call,
// e.g. to save settings once typing pauses. Main thread only; destroying it drops the
// pending action.
class Debouncer {
public:
    Debouncer(Clock& clock, Duration quietPeriod);
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    // Replaces the pending action with `action` and restarts the quiet period.
    void call(std::function<void()> action);
    // Drops the pending action.
    void cancel();
    // Runs the pending action now, if there is one.
    void flush();

    bool isPending() const { return static_cast<bool>(m_action); }
    Duration quietPeriod() const { return m_quietPeriod; }

private:
    void runPending();

    Clock& m_clock;
    Duration m_quietPeriod;
    std::function<void()> m_action;
    Timer m_timer;
};

}
