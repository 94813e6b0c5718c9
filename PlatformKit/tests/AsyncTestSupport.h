#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>

// Hand-offs between a test and worker threads. The waits are bounded only so that a broken
// build fails instead of hanging; nothing here measures time.
namespace ostrel::testing {

inline constexpr std::chrono::seconds hangGuard { 10 };

// A count that threads raise and wait on.
class Counter {
public:
    void increment()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_count;
        }
        m_changed.notify_all();
    }
    std::size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    // Waits until the count reaches `target`; returns whether it did.
    bool waitFor(std::size_t target = 1) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, hangGuard, [&] { return m_count >= target; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::size_t m_count = 0;
};

// Blocks the calling worker until `token` is stopped; returns whether it was.
inline bool waitForStop(std::stop_token token)
{
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    stopped.wait_for(lock, token, hangGuard, [] { return false; });
    return token.stop_requested();
}

}
