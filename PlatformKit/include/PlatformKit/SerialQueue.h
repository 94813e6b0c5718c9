#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ostrel {

// One worker thread that runs jobs one at a time in the order they were posted. A thread of its
// own rather than the shared pool, which may be busy with long work, for work that is waited for
// exactly (a flush at quit, the commits a connection's next use needs).
class SerialQueue {
public:
    // What destroying the queue does with the jobs not started yet; a running job is waited for.
    enum class AtEnd { dropQueued, runQueued };

    explicit SerialQueue(AtEnd atEnd = AtEnd::dropQueued);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // `job` must not throw.
    void post(std::function<void()> job);
    // Blocks until every job posted so far has run, or `deadline` passes. Returns whether it drained.
    bool waitUntilIdle(std::chrono::steady_clock::time_point deadline);
    // Blocks until every job posted so far has run. Returns at once on the queue's own thread.
    void waitUntilIdle();
    bool isIdle();

private:
    void work();

    const AtEnd m_atEnd;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
};

}
