/*
 * Hands jobs from post() to one thread running work(). The mutex guards the queue, the flags and
 * the owner pointer, but is released while a job runs, so jobs can be posted meanwhile.
 */
#include "SqliteWriteQueue.h"

namespace ostrel {

SqliteWriteQueue::SqliteWriteQueue(SqliteDatabase& owner)
    : m_owner(&owner)
    , m_thread([this] { work(); })
{
}

SqliteWriteQueue::~SqliteWriteQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SqliteWriteQueue::post(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SqliteWriteQueue::waitUntilIdle()
{
    // A job waiting here for itself would never see m_running clear.
    if (std::this_thread::get_id() == m_thread.get_id())
        return;
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_running; });
}

bool SqliteWriteQueue::isIdle()
{
    std::lock_guard lock(m_mutex);
    return m_jobs.empty() && !m_running;
}

void SqliteWriteQueue::setOwner(SqliteDatabase& owner)
{
    std::lock_guard lock(m_mutex);
    m_owner = &owner;
}

void SqliteWriteQueue::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // Stopping ends the loop only once the queue is empty.
        if (m_jobs.empty())
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
        SqliteDatabase& owner = *m_owner;
        lock.unlock();
        job(owner);
        // Destroys the job's captures before m_running clears, so a caller back from
        // waitUntilIdle() knows they are gone.
        job = nullptr;
        lock.lock();
        m_running = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}

}
