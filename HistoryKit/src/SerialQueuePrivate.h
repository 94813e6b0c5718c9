#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ostrel {

// One worker thread that runs jobs one at a time in the order they were posted. A thread of its
// own rather than the shared pool: the recorder's flush at quit waits for exactly this work.
class SerialQueue {
public:
    SerialQueue();
    // Jobs not started yet are dropped; a running job is waited for.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // `job` must not throw.
    void post(std::function<void()> job);
    // Blocks until every job posted so far has run, or `deadline` passes. Returns whether it drained.
    bool waitUntilIdle(std::chrono::steady_clock::time_point deadline);

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
};

}
