#pragma once

#include "BenchCommand.h"

#include <glib-object.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>

namespace ostrel::bench {

// The calling thread's own processor time: what a step costs the main thread, whatever else the
// machine runs.
inline double threadCpuMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

// The longest turn of the main loop while it is watched, waits for events left out: how long a key
// pressed at the worst moment would have waited before the loop saw it. One at a time.
class TurnWatch {
public:
    TurnWatch()
        : m_previous(g_main_context_get_poll_func(nullptr))
    {
        s_watch = this;
        g_main_context_set_poll_func(nullptr, &TurnWatch::poll);
    }
    ~TurnWatch()
    {
        g_main_context_set_poll_func(nullptr, m_previous);
        s_watch = nullptr;
    }
    TurnWatch(const TurnWatch&) = delete;
    TurnWatch& operator=(const TurnWatch&) = delete;

    // Starts a new watch; the turn running now counts from here.
    void restart()
    {
        m_longest = 0;
        m_longestOutsideFrames = 0;
        m_framed = std::chrono::steady_clock::duration::zero();
        m_turnBegan = std::chrono::steady_clock::now();
    }
    double longestMilliseconds() const { return m_longest; }
    // The same, without the time the frame clock spent drawing frames in the turn: what the
    // program's own work held the loop for, apart from drawing (slow on a desktop without a GPU).
    double longestOutsideFramesMilliseconds() const { return m_longestOutsideFrames; }

    // Counts the drawing of the frames of `frameClock` (a GdkFrameClock) apart.
    void setFrameClock(GObject* frameClock)
    {
        g_signal_connect_swapped(frameClock, "before-paint", G_CALLBACK(+[](TurnWatch* watch) {
            watch->m_frameBegan = std::chrono::steady_clock::now();
        }), this);
        g_signal_connect_swapped(frameClock, "after-paint", G_CALLBACK(+[](TurnWatch* watch) {
            watch->m_framed += std::chrono::steady_clock::now() - watch->m_frameBegan;
        }), this);
    }

private:
    static gint poll(GPollFD* descriptors, guint count, gint timeout)
    {
        TurnWatch& watch = *s_watch;
        const auto polled = std::chrono::steady_clock::now();
        const auto turn = polled - watch.m_turnBegan;
        watch.m_longest = std::max(watch.m_longest, std::chrono::duration<double, std::milli>(turn).count());
        watch.m_longestOutsideFrames
            = std::max(watch.m_longestOutsideFrames, std::chrono::duration<double, std::milli>(turn - watch.m_framed).count());
        watch.m_framed = std::chrono::steady_clock::duration::zero();
        const gint result = watch.m_previous(descriptors, count, timeout);
        watch.m_turnBegan = std::chrono::steady_clock::now();
        return result;
    }

    static inline TurnWatch* s_watch = nullptr;
    GPollFunc m_previous;
    double m_longest = 0;
    double m_longestOutsideFrames = 0;
    std::chrono::steady_clock::time_point m_turnBegan = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_frameBegan = m_turnBegan;
    std::chrono::steady_clock::duration m_framed {};
};

// Runs the main loop until `done` or until `limit` has passed; false at the deadline. The loop
// sleeps while nothing happens (so nothing it times waits on a poll) but wakes every 10 ms to
// see the deadline.
template<class Done>
bool iterateUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    guint wake = g_timeout_add(10, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool met = true;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            met = false;
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(wake);
    return met;
}

// Waits as iterateUntil does; a wait that ends unmet stops the run, saying what it waited for
// (`what()` is asked then, so it can tell the state it found).
template<class Done, class What>
void waitFor(Done done, What what, std::chrono::milliseconds limit = std::chrono::minutes(3))
{
    if (!iterateUntil(done, limit))
        fail("gave up after " + std::to_string(limit.count() / 1000) + " s waiting for " + std::string(what()));
}

}
