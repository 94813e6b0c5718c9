#include <PlatformKit/WorkerPool.h>

#include "StopForwarderPrivate.h"

#include <algorithm>

namespace ostrel {

WorkerPool::WorkerPool(std::size_t threadCount)
{
    threadCount = std::max<std::size_t>(threadCount, 1);
    m_threads.reserve(threadCount);
    for (std::size_t index = 0; index < threadCount; ++index)
        m_threads.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool()
{
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_shutdown.request_stop();
        dropped.swap(m_queue);
    }
    m_wake.notify_all();
    // Destroyed outside the lock: a job's captures may do anything when they go, even submit.
    dropped.clear();
    for (auto& thread : m_threads)
        thread.join();
}

WorkerPool& WorkerPool::shared()
{
    // Never destroyed: jobs may still run while static objects are torn down at exit.
    static auto* pool = new WorkerPool(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8));
    return *pool;
}

void WorkerPool::submit(std::function<void(std::stop_token)> job, std::stop_token stop)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_shutdown.stop_requested())
            return;
        m_queue.push_back({ std::move(job), std::move(stop) });
    }
    m_wake.notify_one();
}

void WorkerPool::work()
{
    const auto shutdown = m_shutdown.get_token();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return shutdown.stop_requested() || !m_queue.empty(); });
            if (shutdown.stop_requested())
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (job.stop.stop_requested())
            continue;

        std::stop_source jobStop;
        {
            std::stop_callback fromCaller(job.stop, StopForwarder { &jobStop });
            std::stop_callback fromPool(shutdown, StopForwarder { &jobStop });
            try {
                job.body(jobStop.get_token());
            } catch (...) {
                // submit() promises to drop it; run() captures exceptions before they get here.
            }
        }
    }
}

}
