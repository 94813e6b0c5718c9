/*
 * Runs posted jobs one after another, in posting order, on a thread the queue owns. One mutex
 * guards the job list and the running and stopping flags; one condition wakes the worker, another
 * wakes those waiting for idleness. Destruction runs or drops what is queued, then joins the
 * thread.
 */
#include <PlatformKit/SerialQueue.h>

namespace ostrel {

SerialQueue::SerialQueue(AtEnd atEnd)
    : m_atEnd(atEnd)
    , m_thread([this] { work(); })
{
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        if (m_atEnd == AtEnd::dropQueued)
            m_jobs.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

void SerialQueue::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

bool SerialQueue::waitUntilIdle(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_until(lock, deadline, [this] { return m_jobs.empty() && !m_running; });
}

void SerialQueue::waitUntilIdle()
{
    // A job waiting for its own queue would wait for itself to end, so the worker thread returns
    // at once.
    if (std::this_thread::get_id() == m_thread.get_id())
        return;
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_running; });
}

bool SerialQueue::isIdle()
{
    std::lock_guard lock(m_mutex);
    return m_jobs.empty() && !m_running;
}

void SerialQueue::work()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            break;
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
        lock.unlock();
        job();
        // Destroys the job's captures while the mutex is free, so their destructors may use the
        // queue, and before waiters can see it as idle.
        job = nullptr;
        lock.lock();
        m_running = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
    m_running = false;
    m_idle.notify_all();
}

}
