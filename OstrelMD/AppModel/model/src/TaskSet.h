#pragma once

#include <PlatformKit/Task.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <utility>

namespace ostrel::appmodel {

// The detached tasks an owner started and has not seen end. Destroying the set stops them all:
// each ends at its next suspension, so none outlives its owner's state. Main thread only.
class TaskSet {
public:
    TaskSet() = default;
    ~TaskSet() { stopAll(); }
    TaskSet(const TaskSet&) = delete;
    TaskSet& operator=(const TaskSet&) = delete;

    // Starts `task` (see startDetached); `onDone` gets its outcome even when the set is gone.
    template<class T>
    std::stop_source start(Task<T> task, std::function<void(Outcome<T>)> onDone = {})
    {
        const auto id = m_state->next++;
        auto stop = task.stopSource();
        m_state->running.emplace(id, stop);
        startDetached(std::move(task),
            [state = std::weak_ptr<State>(m_state), id, onDone = std::move(onDone)](Outcome<T> outcome) {
                if (auto alive = state.lock())
                    alive->running.erase(id);
                if (onDone)
                    onDone(std::move(outcome));
            });
        return stop;
    }

    void stopAll()
    {
        for (auto& [id, stop] : std::exchange(m_state->running, {}))
            stop.request_stop();
    }

    std::size_t size() const { return m_state->running.size(); }

private:
    struct State {
        std::map<std::uint64_t, std::stop_source> running;
        std::uint64_t next = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}
