#pragma once

#include <PlatformKit/Clock.h>

#include <glib.h>

#include <map>
#include <memory>
#include <utility>

namespace ostrel::testing {

// Time that moves only when the test says so; timers fire inside advance(), in order.
// FIXME: use PlatformKit's VirtualClock once it is on main.
class TestClock final : public Clock {
public:
    Instant now() const override { return m_now; }
    Date date() const override { return Date(std::chrono::seconds(1'767'225'600)) + m_now.sinceBoot; }

    Timer schedule(Duration delay, std::function<void()> action) override
    {
        auto state = std::make_shared<Timer::State>();
        auto key = std::make_pair(m_now + std::max(delay, Duration::zero()), m_sequence++);
        m_timers.emplace(key, Entry { state, std::move(action) });
        state->onCancel = [this, key] { m_timers.erase(key); };
        return Timer(state);
    }

    void advance(Duration duration)
    {
        auto end = m_now + duration;
        while (!m_timers.empty() && m_timers.begin()->first.first <= end) {
            auto node = m_timers.extract(m_timers.begin());
            m_now = node.key().first;
            auto& entry = node.mapped();
            entry.state->onCancel = nullptr;
            if (entry.state->cancelled)
                continue;
            entry.state->fired = true;
            entry.action();
        }
        m_now = end;
    }

    size_t pendingTimerCount() const { return m_timers.size(); }

private:
    struct Entry {
        std::shared_ptr<Timer::State> state;
        std::function<void()> action;
    };
    Instant m_now { std::chrono::hours(1) };
    std::uint64_t m_sequence = 0;
    std::map<std::pair<Instant, std::uint64_t>, Entry> m_timers;
};

// Lets the main loop deliver whatever the kernel has queued for our watchers.
inline void pumpMainLoop()
{
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}
