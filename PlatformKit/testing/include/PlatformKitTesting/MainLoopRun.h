#pragma once

#include <PlatformKit/Outcome.h>
#include <PlatformKit/Task.h>

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace ostrel::testing {

// Iterates the real main loop until `done` holds; false once `limit` has passed. Web views and
// other processes answer in their own time, so a generous bound stands in for "never".
// A loop with nothing to do sleeps until something happens: a wake-up at the limit ends the wait
// then, not at whatever event comes next (minutes later, for a page that never answers).
inline bool iterateMainLoopUntil(const std::function<bool()>& done, std::chrono::seconds limit)
{
    gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(limit.count()) * G_USEC_PER_SEC;
    bool woken = false;
    guint wake = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()) * 1000 + 10,
        [](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &woken, nullptr);
    bool held = true;
    while (!done()) {
        if (g_get_monotonic_time() > deadline) {
            held = false;
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    if (!woken)
        g_source_remove(wake);
    return held;
}

// Iterates the real main loop for `span`, sleeping while nothing is due: layout and painting finish
// in idle callbacks and frame ticks of their own.
inline void iterateMainLoopFor(std::chrono::milliseconds span)
{
    bool over = false;
    g_timeout_add(static_cast<guint>(span.count()), [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &over);
    while (!over)
        g_main_context_iteration(nullptr, TRUE);
}

// Runs `task` on the real main loop to its end and gives its outcome; a task still running after
// `limit` fails the test.
// The outcome is shared with the task: one that ends after the test gave up on it writes into
// no dead frame, and the test goes on with a failure of its own rather than an empty outcome.
template<class T>
Outcome<T> settleOnMainLoop(Task<T> task, std::chrono::seconds limit)
{
    auto outcome = std::make_shared<std::optional<Outcome<T>>>();
    startDetached(std::move(task), [outcome](Outcome<T> result) { outcome->emplace(std::move(result)); });
    if (!iterateMainLoopUntil([&] { return outcome->has_value(); }, limit)) {
        std::string message = "the task did not end within " + std::to_string(limit.count()) + " s";
        ADD_FAILURE() << message;
        return Outcome<T>::failure(std::make_exception_ptr(std::runtime_error(message)));
    }
    return std::move(**outcome);
}

// The value of `task` run on the real main loop; its failure is thrown.
template<class T>
T runOnMainLoop(Task<T> task, std::chrono::seconds limit)
{
    if constexpr (std::is_void_v<T>)
        settleOnMainLoop(std::move(task), limit).value();
    else
        return settleOnMainLoop(std::move(task), limit).value();
}

}
