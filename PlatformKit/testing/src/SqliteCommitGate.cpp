/*
 * Holds commits on one SQLite connection so that a test can act while a transaction is about to
 * commit. The hook runs on the committing thread, records it, wakes waitUntilHeld() and then
 * blocks until release() or a ten-second limit.
 */
#include <PlatformKitTesting/SqliteCommitGate.h>

#include <PlatformKit/SqliteDatabase.h>

#include <sqlite3.h>

namespace ostrel::testing {

using namespace std::chrono_literals;

SqliteCommitGate::SqliteCommitGate(SqliteDatabase& database)
    : m_database(database.handle())
{
    sqlite3_commit_hook(m_database, &SqliteCommitGate::onCommit, this);
}

SqliteCommitGate::~SqliteCommitGate()
{
    release();
    sqlite3_commit_hook(m_database, nullptr, nullptr);
}

bool SqliteCommitGate::waitUntilHeld()
{
    std::unique_lock lock(m_mutex);
    // m_held never goes down, so this stays true once a commit has arrived.
    return m_changed.wait_for(lock, 10s, [this] { return m_held > 0; });
}

void SqliteCommitGate::release()
{
    std::lock_guard lock(m_mutex);
    // The flag is never reset, so later commits pass without waiting.
    m_released = true;
    m_changed.notify_all();
}

std::vector<std::thread::id> SqliteCommitGate::threads()
{
    std::lock_guard lock(m_mutex);
    return m_threads;
}

int SqliteCommitGate::onCommit(void* data)
{
    auto& gate = *static_cast<SqliteCommitGate*>(data);
    std::unique_lock lock(gate.m_mutex);
    gate.m_threads.push_back(std::this_thread::get_id());
    ++gate.m_held;
    gate.m_changed.notify_all();
    // Waiting gives up the mutex, which lets release() and threads() run meanwhile.
    gate.m_changed.wait_for(lock, 10s, [&] { return gate.m_released; });
    // Zero lets the commit proceed; any other value would turn it into a rollback.
    return 0;
}

}
