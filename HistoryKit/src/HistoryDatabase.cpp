/*
 * Wraps a SQLite connection and its prepared statements so that handles are released by their
 * owners and failures become HistoryError. Opening checks whose file it is, sets the connection up
 * and creates the schema before the object can be used. After that, statements are prepared,
 * bound, stepped and read, with transaction() grouping the writes that must succeed together.
 */
#include "HistoryDatabasePrivate.h"

#include <HistoryKit/HistoryError.h>

#include <sqlite3.h>

namespace ostrel {

[[noreturn]] static void fail(sqlite3* database, std::string_view what)
{
    std::string detail(what);
    if (database)
        detail += std::string(": ") + sqlite3_errmsg(database);
    throw HistoryError(HistoryErrorCode::databaseFailed, detail);
}

void HistoryStatement::Finalizer::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

HistoryStatement::HistoryStatement(sqlite3* database, std::string_view sql)
    : m_database(database)
{
    sqlite3_stmt* statement = nullptr;
    // The length is passed along, so `sql` need not end in a null character. Only the first
    // statement in the text is compiled.
    if (sqlite3_prepare_v2(database, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
        fail(database, "prepare");
    m_statement.reset(statement);
}

// Parameters count from 1, while the columns read by integer() and text() count from 0. Returning
// the statement lets binds be chained.
HistoryStatement& HistoryStatement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_statement.get(), index, value) != SQLITE_OK)
        fail(m_database, "bind");
    return *this;
}

HistoryStatement& HistoryStatement::bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string may be gone before
    // step().
    if (sqlite3_bind_text(m_statement.get(), index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(m_database, "bind");
    return *this;
}

HistoryStatement& HistoryStatement::bind(int index, const std::optional<std::string>& text)
{
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

HistoryStatement& HistoryStatement::bindNull(int index)
{
    if (sqlite3_bind_null(m_statement.get(), index) != SQLITE_OK)
        fail(m_database, "bind");
    return *this;
}

// True means a row is ready to read, false that the statement has finished; any other result
// throws.
bool HistoryStatement::step()
{
    int result = sqlite3_step(m_statement.get());
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    fail(m_database, "step");
}

void HistoryStatement::reset()
{
    sqlite3_reset(m_statement.get());
    // sqlite3_reset keeps the bound values. Clearing them makes a parameter that is not bound
    // again NULL instead of a leftover from the previous run.
    sqlite3_clear_bindings(m_statement.get());
}

std::int64_t HistoryStatement::integer(int column) const
{
    return sqlite3_column_int64(m_statement.get(), column);
}

std::string HistoryStatement::text(int column) const
{
    // The text is fetched before its length, because fetching may convert the value and change the
    // byte count. It is copied, as SQLite's pointer is valid only until the next step or reset.
    // NULL reads as an empty string.
    auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement.get(), column));
    int length = sqlite3_column_bytes(m_statement.get(), column);
    return bytes ? std::string(bytes, static_cast<size_t>(length)) : std::string();
}

std::optional<std::string> HistoryStatement::optionalText(int column) const
{
    // The type is asked for before text(), since a conversion there would leave the reported type
    // undefined.
    if (sqlite3_column_type(m_statement.get(), column) == SQLITE_NULL)
        return std::nullopt;
    return text(column);
}

void HistoryDatabase::Closer::operator()(sqlite3* database) const
{
    // With close_v2 a connection that still has unfinalised statements stays alive until the last
    // of them is finalised.
    sqlite3_close_v2(database);
}

static std::int64_t pragmaValue(HistoryDatabase& database, std::string_view pragma)
{
    auto statement = database.prepare(pragma);
    return statement.step() ? statement.integer(0) : 0;
}

HistoryDatabase::HistoryDatabase(const std::filesystem::path& file, std::int32_t applicationId,
    std::int32_t schemaVersion, const std::function<void(HistoryDatabase&)>& createSchema)
{
    sqlite3* handle = nullptr;
    int result = sqlite3_open_v2(file.c_str(), &handle,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    // Taken over before the result is checked: SQLite usually returns a handle even when opening
    // fails, and it must still be closed.
    m_database.reset(handle);
    if (result != SQLITE_OK)
        throw HistoryError(HistoryErrorCode::storeUnavailable,
            file.string() + ": " + (handle ? sqlite3_errmsg(handle) : "out of memory"));
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, 5000);

    try {
        std::int64_t foundId = pragmaValue(*this, "PRAGMA application_id");
        std::int64_t foundVersion = pragmaValue(*this, "PRAGMA user_version");
        std::int64_t tables = pragmaValue(*this, "SELECT count(*) FROM sqlite_schema");
        // Accepts a file with the expected id or a wholly blank one. A file with id 0 and version
        // 0 but one table is refused. This runs before the first write, so a foreign file is not
        // changed.
        if (foundId != applicationId && !(foundId == 0 && foundVersion == 0 && tables == 0))
            throw HistoryError(HistoryErrorCode::storeUnavailable, file.string() + ": not a history store");
        if (foundVersion > schemaVersion)
            throw HistoryError(HistoryErrorCode::storeUnavailable,
                file.string() + ": schema " + std::to_string(foundVersion) + " is newer than this program's");
        // Write-ahead logging: a process killed at any point leaves the last committed state.
        execute("PRAGMA journal_mode=WAL");
        // Both this and the journal mode must be set outside a transaction. FULL syncs the log at
        // each commit, so commits also survive a power loss.
        execute("PRAGMA synchronous=FULL");
        // A negative value is in KiB: 32,768 KiB is 32 MiB.
        execute("PRAGMA cache_size=-32768");
        // Also true for an older schema, so createSchema may meet existing tables. The id and
        // version are set in the same transaction, so a stop midway leaves the file as it was.
        if (foundVersion < schemaVersion) {
            transaction([&] {
                createSchema(*this);
                execute("PRAGMA application_id=" + std::to_string(applicationId));
                execute("PRAGMA user_version=" + std::to_string(schemaVersion));
            });
        }
    } catch (const HistoryError& error) {
        // While opening, a failed statement is reported as an unavailable store, so callers have
        // one code to handle.
        if (error.code() == HistoryErrorCode::databaseFailed)
            throw HistoryError(HistoryErrorCode::storeUnavailable, error.detail());
        throw;
    }
}

void HistoryDatabase::execute(std::string_view sql)
{
    std::string text(sql);
    char* message = nullptr;
    if (sqlite3_exec(m_database.get(), text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied first, because the message belongs to SQLite and is freed on the next line.
        std::string detail = message ? message : "exec";
        sqlite3_free(message);
        throw HistoryError(HistoryErrorCode::databaseFailed, detail);
    }
}

HistoryStatement HistoryDatabase::prepare(std::string_view sql)
{
    return HistoryStatement(m_database.get(), sql);
}

void HistoryDatabase::transaction(const std::function<void()>& body)
{
    // IMMEDIATE takes the write lock now, so waiting for another writer happens before the body
    // runs. It stands outside the try because a failed BEGIN leaves nothing to roll back. Calls
    // cannot be nested.
    execute("BEGIN IMMEDIATE");
    try {
        body();
        execute("COMMIT");
    } catch (...) {
        // SQLite rolls back by itself after some errors, and autocommit is then on again. The
        // result of ROLLBACK is ignored so that the original exception reaches the caller.
        if (!sqlite3_get_autocommit(m_database.get()))
            sqlite3_exec(m_database.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}
