#pragma once

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Outcome.h>
#include <PlatformKit/Task.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace ostrel::appmodel {

// Wakes a suspended coroutine once, through the main loop, whichever of its wake-ups comes first.
class Waker {
public:
    explicit Waker(std::coroutine_handle<> handle)
        : m_handle(handle)
    {
    }
    void post(const std::shared_ptr<Waker>& self)
    {
        MainLoop::post([self] { self->resume(); });
    }
    void resume()
    {
        if (std::exchange(m_done, true))
            return;
        m_handle.resume();
    }
    // The coroutine went away; later wake-ups do nothing.
    void abandon() { m_done = true; }

private:
    std::coroutine_handle<> m_handle;
    bool m_done = false;
};

// A one-shot event that main-thread coroutines wait for: `co_await signal.wait()` resumes once
// set() was called, or throws Cancelled when the waiting task is stopped first.
class TaskSignal {
    struct State {
        bool set = false;
        std::vector<std::shared_ptr<Waker>> waiting;
    };

public:
    bool isSet() const { return m_state->set; }

    void set()
    {
        if (std::exchange(m_state->set, true))
            return;
        for (auto& waker : std::exchange(m_state->waiting, {}))
            waker->post(waker);
    }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<TaskSignal::State> state)
            : m_state(std::move(state))
        {
        }
        Awaiter(Awaiter&&) = default;
        ~Awaiter()
        {
            if (m_waker)
                m_waker->abandon();
        }
        bool await_ready() const noexcept { return m_state->set; }
        template<class Promise>
        bool await_suspend(std::coroutine_handle<Promise> handle)
        {
            m_stop = detail::stopTokenOf(handle);
            if (m_stop.stop_requested())
                return false;
            m_waker = std::make_shared<Waker>(handle);
            m_state->waiting.push_back(m_waker);
            m_onStop.emplace(m_stop, WakeOnStop { m_waker });
            return true;
        }
        void await_resume()
        {
            m_onStop.reset();
            if (m_stop.stop_requested())
                throw Cancelled();
        }

    private:
        struct WakeOnStop {
            std::shared_ptr<Waker> waker;
            void operator()() const { waker->post(waker); }
        };
        std::shared_ptr<TaskSignal::State> m_state;
        std::stop_token m_stop;
        std::shared_ptr<Waker> m_waker;
        std::optional<std::stop_callback<WakeOnStop>> m_onStop;
    };

    Awaiter wait() const { return Awaiter(m_state); }

    friend bool operator==(const TaskSignal& a, const TaskSignal& b) { return a.m_state == b.m_state; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// `co_await nextTurn()`: lets the main loop run what is ready before the task goes on, so that a
// burst of requests made in one turn meets the task before it starts its work. Throws Cancelled
// when the task is stopped meanwhile.
struct NextTurn {
    std::stop_token stop;
    bool await_ready() const noexcept { return false; }
    template<class Promise>
    void await_suspend(std::coroutine_handle<Promise> handle)
    {
        stop = detail::stopTokenOf(handle);
        auto waker = std::make_shared<Waker>(handle);
        waker->post(waker);
    }
    void await_resume() const
    {
        if (stop.stop_requested())
            throw Cancelled();
    }
};

inline NextTurn nextTurn()
{
    return {};
}

}
