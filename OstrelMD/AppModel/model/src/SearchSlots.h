#pragma once

#include "TaskSignal.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>
#include <utility>

namespace ostrel::appmodel {

// Lets at most `limit` main-thread coroutines hold a slot at once; the others wait in the order
// they asked. `co_await slots->acquire()` gives a guard that frees the slot when it goes (also
// when its task is stopped and unwinds). A task stopped while waiting throws Cancelled and
// leaves its place to the next one. Main thread only.
class SearchSlots : public std::enable_shared_from_this<SearchSlots> {
public:
    explicit SearchSlots(std::size_t limit)
        : m_limit(limit)
    {
    }

    class Guard {
    public:
        explicit Guard(std::shared_ptr<SearchSlots> slots)
            : m_slots(std::move(slots))
        {
        }
        Guard(Guard&& other) noexcept = default;
        Guard& operator=(Guard&&) = delete;
        ~Guard()
        {
            if (m_slots)
                m_slots->release();
        }

    private:
        std::shared_ptr<SearchSlots> m_slots;
    };

    // Waits for a slot; the slot is taken when the wait ends.
    Task<Guard> acquire()
    {
        auto self = shared_from_this();
        if (m_busy < m_limit && m_waiting.empty()) {
            ++m_busy;
            co_return Guard(self);
        }
        TaskSignal turn;
        m_waiting.push_back(turn);
        try {
            co_await turn.wait();
        } catch (const Cancelled&) {
            // A slot handed over just as the stop came is passed on.
            if (turn.isSet())
                release();
            else
                std::erase(m_waiting, turn);
            throw;
        }
        co_return Guard(self);
    }

    std::size_t busy() const { return m_busy; }
    std::size_t waiting() const { return m_waiting.size(); }

private:
    // Hands the slot to the first waiter, or frees it.
    void release()
    {
        if (m_waiting.empty()) {
            --m_busy;
            return;
        }
        auto next = std::move(m_waiting.front());
        m_waiting.pop_front();
        next.set();
    }

    std::size_t m_limit;
    std::size_t m_busy = 0;
    std::deque<TaskSignal> m_waiting;
};

}
