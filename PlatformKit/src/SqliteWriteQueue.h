#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ostrel {

class SqliteDatabase;

// The writer thread of one connection: runs the transactions queued on it one at a time, in the
// order they were queued, so that the thread that queued them does not wait for the disk. A
// thread of its own rather than the shared pool, which may be busy with long work.
class SqliteWriteQueue {
public:
    using Job = std::function<void(SqliteDatabase&)>;

    explicit SqliteWriteQueue(SqliteDatabase& owner);
    // Runs every job still queued, then ends the thread: nothing queued is lost.
    ~SqliteWriteQueue();
    SqliteWriteQueue(const SqliteWriteQueue&) = delete;
    SqliteWriteQueue& operator=(const SqliteWriteQueue&) = delete;

    // `job` must not throw.
    void post(Job job);
    // Blocks until every job posted so far has run. Returns at once on the writer thread.
    void waitUntilIdle();
    bool isIdle();
    // The connection moved: later jobs get the new one. Only while idle.
    void setOwner(SqliteDatabase& owner);

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    SqliteDatabase* m_owner;
    bool m_running = false;
    bool m_stopping = false;
    std::thread m_thread;
};

}
