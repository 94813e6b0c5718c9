#include <PlatformKit/SqliteDatabase.h>
#include <PlatformKit/SqliteStatement.h>

#include "SqliteSchemaName.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ostrel {

namespace {

// The databases a read can touch, in the order SQLite numbers them (main first), which is the
// order a commit takes its write locks in. The private temp database needs no lock.
std::vector<std::string> schemaNames(SqliteDatabase& database)
{
    std::vector<std::string> names;
    auto statement = database.prepare("PRAGMA database_list");
    while (statement.step()) {
        auto name = statement.columnText(1);
        if (name != "temp")
            names.push_back(std::move(name));
    }
    return names;
}

void rollBack(sqlite3* database)
{
    sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
}

[[noreturn]] void throwLockFailure(int result, const std::string& schema)
{
    throw SqliteError(SqliteErrorCode::sqlite,
        "SQLite: cannot read " + schema + ": " + sqlite3_errstr(result), result);
}

}

int SqliteDatabase::takeReadLock(const std::string& schema, std::chrono::milliseconds wait)
{
    sqlite3_busy_timeout(handle(), static_cast<int>(wait.count()));
    // Any read of a database's first page takes its shared lock, kept until the transaction ends.
    std::string sql = "SELECT count(*) FROM " + checkedSchemaName(schema) + ".sqlite_schema";
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(handle(), sql.c_str(), -1, &statement, nullptr);
    if (result == SQLITE_OK) {
        result = sqlite3_step(statement);
        if (result == SQLITE_ROW || result == SQLITE_DONE)
            result = SQLITE_OK;
        else
            result = sqlite3_extended_errcode(handle());
    }
    sqlite3_finalize(statement);
    sqlite3_busy_timeout(handle(), static_cast<int>(m_busyTimeout.count()));
    return result;
}

void SqliteDatabase::beginReadTransaction()
{
    if (m_transactionDepth > 0)
        throw SqliteError(SqliteErrorCode::misuse, "SQLite: a read transaction inside another transaction");
    auto schemas = schemaNames(*this);
    auto deadline = std::chrono::steady_clock::now() + m_busyTimeout;
    auto remaining = [&] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return std::max(left, std::chrono::milliseconds(0));
    };
    for (;;) {
        execute("BEGIN");
        std::size_t refused = schemas.size();
        for (std::size_t i = 0; i < schemas.size(); ++i) {
            // Waiting is safe only while this connection holds no lock.
            int result = takeReadLock(schemas[i], i == 0 ? remaining() : std::chrono::milliseconds(0));
            if (result == SQLITE_OK)
                continue;
            rollBack(handle());
            if (i == 0 || (result & 0xff) != SQLITE_BUSY || remaining().count() == 0)
                throwLockFailure(result, schemas[i]);
            refused = i;
            break;
        }
        if (refused == schemas.size())
            break;
        // Wait for the refused lock alone, then take them all again from the first.
        execute("BEGIN");
        int result = takeReadLock(schemas[refused], remaining());
        rollBack(handle());
        if (result != SQLITE_OK)
            throwLockFailure(result, schemas[refused]);
    }
    ++m_transactionDepth;
}

}
