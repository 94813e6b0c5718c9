#pragma once

#include <PlatformKit/MainLoop.h>

#include <coroutine>
#include <deque>
#include <memory>

namespace ostrel {

// Lets coroutines on the main thread take turns: `co_await queue->turn()` waits until every
// earlier holder has let go, and the returned guard lets go when it is destroyed (also when
// its coroutine is destroyed or unwinds). Main thread only.
class TurnQueue : public std::enable_shared_from_this<TurnQueue> {
    struct Waiter {
        std::coroutine_handle<> handle;
        bool abandoned = false;
    };

public:
    class Guard {
    public:
        explicit Guard(std::shared_ptr<TurnQueue> queue)
            : m_queue(std::move(queue))
        {
        }
        Guard(Guard&& other) noexcept = default;
        Guard& operator=(Guard&&) = delete;
        ~Guard()
        {
            if (m_queue)
                m_queue->handOn();
        }

    private:
        std::shared_ptr<TurnQueue> m_queue;
    };

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<TurnQueue> queue)
            : m_queue(std::move(queue))
        {
        }
        Awaiter(Awaiter&&) = default;
        ~Awaiter()
        {
            if (m_waiter && !m_resumed)
                m_waiter->abandoned = true;
        }
        bool await_ready()
        {
            if (m_queue->m_busy)
                return false;
            m_queue->m_busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle)
        {
            m_waiter = std::make_shared<Waiter>(Waiter { handle });
            m_queue->m_waiting.push_back(m_waiter);
        }
        Guard await_resume()
        {
            m_resumed = true;
            return Guard(m_queue);
        }

    private:
        std::shared_ptr<TurnQueue> m_queue;
        std::shared_ptr<Waiter> m_waiter;
        bool m_resumed = false;
    };

    Awaiter turn() { return Awaiter(shared_from_this()); }

private:
    // The turn passes to the first waiter still alive; the queue stays busy meanwhile.
    void handOn()
    {
        while (!m_waiting.empty()) {
            auto next = m_waiting.front();
            m_waiting.pop_front();
            if (next->abandoned)
                continue;
            MainLoop::post([self = shared_from_this(), next] {
                if (next->abandoned)
                    self->handOn();
                else
                    next->handle.resume();
            });
            return;
        }
        m_busy = false;
    }

    bool m_busy = false;
    std::deque<std::shared_ptr<Waiter>> m_waiting;
};

}
