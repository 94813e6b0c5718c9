#pragma once

#include "BenchCommand.h"

#include <glib.h>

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
