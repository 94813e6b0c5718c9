#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct sqlite3;

namespace ostrel {
class SqliteDatabase;
}

namespace ostrel::testing {

// Holds every commit of a connection inside SQLite's commit, on whatever thread commits, until
// released (or 10 s have passed, so that a commit made on the test's own thread fails the test
// instead of hanging it), and says on which threads commits ran.
class SqliteCommitGate {
public:
    explicit SqliteCommitGate(SqliteDatabase& database);
    ~SqliteCommitGate();
    SqliteCommitGate(const SqliteCommitGate&) = delete;
    SqliteCommitGate& operator=(const SqliteCommitGate&) = delete;

    // Whether a commit is (or was) held within 10 s.
    bool waitUntilHeld();
    void release();
    std::vector<std::thread::id> threads();

private:
    static int onCommit(void* data);

    sqlite3* m_database;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_held = 0;
    bool m_released = false;
    std::vector<std::thread::id> m_threads;
};

}
