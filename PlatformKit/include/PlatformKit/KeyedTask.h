#pragma once

#include <PlatformKit/Outcome.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/WorkerPool.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <utility>

namespace ostrel {

// At most one piece of current work per key: starting work under a key stops the work
// started earlier under it, and only the newest work's result is ever delivered. Destroying
// the KeyedTask stops everything and delivers nothing more. Main thread only.
//
//     m_loads.run(documentId, [path] { return readFile(path); },
//                 [this](Outcome<std::string> text) { show(text.value()); });
template<class Key>
class KeyedTask {
public:
    explicit KeyedTask(WorkerPool& pool = WorkerPool::shared())
        : m_pool(pool)
        , m_state(std::make_shared<State>())
    {
    }
    ~KeyedTask() { cancelAll(); }
    KeyedTask(const KeyedTask&) = delete;
    KeyedTask& operator=(const KeyedTask&) = delete;

    // Runs `job` on the pool under `key`. `onDone` gets the outcome (value or exception) on the
    // main thread unless newer work started under `key`, or it was cancelled, in the meantime.
    template<class Job, class Result = detail::JobResult<Job>>
    void run(const Key& key, Job job, std::type_identity_t<std::function<void(Outcome<Result>)>> onDone)
    {
        auto [generation, stop] = begin(key);
        m_pool.run(std::move(job), guard(key, generation, std::move(onDone)), stop.get_token());
    }

    // Starts `task` under `key` (see startDetached). `onDone` gets its outcome unless it was
    // replaced or cancelled, in which case the task ends at its next suspension unseen.
    template<class T>
    void start(const Key& key, Task<T> task, std::type_identity_t<std::function<void(Outcome<T>)>> onDone = {})
    {
        auto [generation, stop] = begin(key, task.stopSource());
        startDetached(std::move(task), guard(key, generation, std::move(onDone)));
    }

    // Stops the work under `key`; its result will not be delivered.
    void cancel(const Key& key)
    {
        auto found = m_state->current.find(key);
        if (found == m_state->current.end())
            return;
        found->second.stop.request_stop();
        m_state->current.erase(found);
    }

    void cancelAll()
    {
        for (auto& [key, work] : m_state->current)
            work.stop.request_stop();
        m_state->current.clear();
    }

    // Whether work under `key` is started and its result not yet delivered.
    bool isRunning(const Key& key) const { return m_state->current.contains(key); }

private:
    struct Work {
        std::uint64_t generation;
        std::stop_source stop;
    };
    struct State {
        std::map<Key, Work> current;
        std::uint64_t nextGeneration = 0;
    };

    std::pair<std::uint64_t, std::stop_source> begin(const Key& key, std::stop_source stop = {})
    {
        cancel(key);
        const auto generation = m_state->nextGeneration++;
        m_state->current.insert_or_assign(key, Work { generation, stop });
        return { generation, stop };
    }

    // Wraps `onDone` so that it only runs for the current work under `key`.
    template<class T>
    std::function<void(Outcome<T>)> guard(const Key& key, std::uint64_t generation, std::function<void(Outcome<T>)> onDone)
    {
        return [weakState = std::weak_ptr<State>(m_state), key, generation, onDone = std::move(onDone)](
                   Outcome<T> outcome) {
            auto state = weakState.lock();
            if (!state)
                return;
            auto found = state->current.find(key);
            if (found == state->current.end() || found->second.generation != generation)
                return;
            // Finished: onDone may start new work under the same key.
            state->current.erase(found);
            if (onDone)
                onDone(std::move(outcome));
        };
    }

    WorkerPool& m_pool;
    std::shared_ptr<State> m_state;
};

}
