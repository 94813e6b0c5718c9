#pragma once

#include <PlatformKit/Clock.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace ostrel::testing {

// A clock whose time moves only when the test advances it; timers fire inside advance().
// FIXME: use PlatformKit's VirtualClock once it is on main.
class ManualClock final : public Clock {
public:
    Instant now() const override { return m_now; }
    Date date() const override { return Date(std::chrono::seconds(1767225600)) + m_now.sinceBoot; }
    Timer schedule(Duration delay, std::function<void()> action) override
    {
        auto state = std::make_shared<Timer::State>();
        m_timers.emplace(std::make_pair(m_now + delay, m_sequence++), Entry { state, std::move(action) });
        return Timer(state);
    }
    void advance(Duration duration)
    {
        auto end = m_now + duration;
        while (!m_timers.empty() && m_timers.begin()->first.first <= end) {
            auto node = m_timers.extract(m_timers.begin());
            m_now = node.key().first;
            auto& entry = node.mapped();
            if (entry.state->cancelled)
                continue;
            entry.state->fired = true;
            entry.action();
        }
        m_now = end;
    }

private:
    struct Entry {
        std::shared_ptr<Timer::State> state;
        std::function<void()> action;
    };
    Instant m_now { std::chrono::hours(1) };
    std::uint64_t m_sequence = 0;
    std::map<std::pair<Instant, std::uint64_t>, Entry> m_timers;
};

// Stands in for the main loop: actions posted from any thread wait here until the test runs them.
class ManualMainQueue {
public:
    void post(std::function<void()> action)
    {
        {
            std::lock_guard lock(m_mutex);
            m_actions.push_back(std::move(action));
        }
        m_posted.notify_all();
    }
    // Runs posted actions until `done` holds; waits for worker threads to post meanwhile
    // (a hang guard of 10 seconds, not a timing tool). Returns whether `done` holds.
    bool runUntil(const std::function<bool()>& done)
    {
        auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            std::function<void()> action;
            {
                std::unique_lock lock(m_mutex);
                if (!m_posted.wait_until(lock, guard, [this] { return !m_actions.empty(); }))
                    return false;
                action = std::move(m_actions.front());
                m_actions.pop_front();
            }
            action();
        }
        return true;
    }
    std::size_t pending()
    {
        std::lock_guard lock(m_mutex);
        return m_actions.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_actions;
};

}
