#pragma once

#include <PlatformKit/WorkerPool.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace ostrel::testing {

// Holds the one thread of a pool until released, so that work queued behind it waits. The
// waiting job shares its state, since the gate may be gone before the job wakes to see it open.
class PoolGate {
public:
    explicit PoolGate(WorkerPool& pool)
    {
        pool.run([state = m_state] {
            std::unique_lock lock(state->mutex);
            state->changed.wait(lock, [&] { return state->open; });
            return 0;
        }, [](Outcome<int>) { });
    }
    ~PoolGate() { open(); }
    void open()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->open = true;
        m_state->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}
