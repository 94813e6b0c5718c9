#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace ostrel {

// The GLib default main context is the main loop. Its main thread is the thread that
// currently owns (iterates) the default context, or, when nobody does, the process's
// first thread, which is where the application runs its loop.
class MainLoop {
public:
    enum class Priority {
        high, // before everything else that is ready (used to close per-event state)
        normal, // GLib's default priority: ordinary posted work, timers
        idle, // after redraws and input
    };

    // Runs `action` on the main thread in a later loop iteration. Callable from any thread;
    // actions of one priority run in the order they were posted. `action` must not throw
    // (an escaping exception terminates the program).
    static void post(std::function<void()> action, Priority priority = Priority::normal);

    static bool isMainThread();

    // For tests and command-line tools that drive the loop themselves (main thread only).

    // Dispatches whatever is ready without blocking, until nothing is or `maxIterations`
    // iterations ran. Returns the number of iterations run.
    static std::size_t runPending(std::size_t maxIterations = 100000);

    // Iterates the loop (blocking while nothing is ready) until `done` returns true. Gives up
    // after `maxIterations` iterations or, as a guard against a hang, after `guard` of real
    // time; returns whether `done` holds. Timing logic belongs on a VirtualClock, not here. The
    // guard is generous: a window test's layout on two cores busy with other tests took seconds.
    static bool runUntil(const std::function<bool()>& done, std::size_t maxIterations = 100000,
        std::chrono::milliseconds guard = std::chrono::seconds(60));
};

// Shorthand for MainLoop::post.
inline void postToMain(std::function<void()> action)
{
    MainLoop::post(std::move(action));
}

}
