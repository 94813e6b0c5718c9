#include <PlatformKit/SqliteDatabase.h>

#include "SqliteSchemaName.h"
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/SerialQueue.h>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace ostrel {

namespace {

[[noreturn]] void throwSqlite(sqlite3* database, int result, const std::string& what)
{
    std::string detail = database && sqlite3_errcode(database) == result ? sqlite3_errmsg(database)
                                                                         : sqlite3_errstr(result);
    throw SqliteError(SqliteErrorCode::sqlite, "SQLite: " + what + ": " + detail, result);
}

bool isSharedName(std::string_view name)
{
    if (name.empty() || name.size() > 128)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

const char* journalModeName(SqliteJournal journal)
{
    return journal == SqliteJournal::rollback ? "DELETE" : "WAL";
}

std::string absoluteName(const std::filesystem::path& path)
{
    // An absolute name can never be read as a "file:" URI or as ":memory:".
    return std::filesystem::absolute(path).lexically_normal().string();
}

}

void SqliteDatabase::Closer::operator()(sqlite3* database) const
{
    // The _v2 form waits for statements that are still alive instead of failing.
    sqlite3_close_v2(database);
}

SqliteDatabase::SqliteDatabase(sqlite3* database)
    : m_database(database)
{
}

// The connection's queued transactions run on a thread of their own, one at a time, in order, and
// all of them before the connection closes. Each takes the connection where it is when it runs: it
// moves only while nothing is queued.
struct SqliteDatabase::Writer {
    SqliteDatabase* owner = nullptr;
    SerialQueue queue { SerialQueue::AtEnd::runQueued };
};

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
{
    *this = std::move(other);
}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept
{
    // The writer threads hold their connections: both idle, each can be given its new one.
    waitForQueuedWrites();
    other.waitForQueuedWrites();
    m_writes.reset();
    m_database = std::move(other.m_database);
    m_transactionDepth = std::exchange(other.m_transactionDepth, 0);
    m_isNew = other.m_isNew;
    m_journal = other.m_journal;
    m_busyTimeout = other.m_busyTimeout;
    m_writes = std::move(other.m_writes);
    if (m_writes)
        m_writes->owner = this;
    return *this;
}

SqliteDatabase::~SqliteDatabase()
{
    // What was queued is committed before the connection closes.
    m_writes.reset();
}

sqlite3* SqliteDatabase::handle() const
{
    waitForQueuedWrites();
    return m_database.get();
}

void SqliteDatabase::waitForQueuedWrites() const
{
    if (m_writes)
        m_writes->queue.waitUntilIdle();
}

bool SqliteDatabase::inTransaction() const
{
    waitForQueuedWrites();
    return m_transactionDepth > 0;
}

void SqliteDatabase::queueTransaction(std::function<void(SqliteDatabase&)> body,
    std::function<void(std::exception_ptr)> done)
{
    auto run = [body = std::move(body), done = std::move(done)](SqliteDatabase& database) {
        std::exception_ptr error;
        try {
            database.transaction([&] { body(database); });
        } catch (...) {
            error = std::current_exception();
        }
        if (done)
            MainLoop::post([done, error] { done(error); });
    };
    // The queue is idle inside a transaction, which waited for it when it began.
    if ((!m_writes || m_writes->queue.isIdle()) && m_transactionDepth > 0) {
        run(*this);
        return;
    }
    if (!m_writes) {
        m_writes = std::make_unique<Writer>();
        m_writes->owner = this;
    }
    m_writes->queue.post([writer = m_writes.get(), run = std::move(run)] { run(*writer->owner); });
}

SqliteDatabase SqliteDatabase::open(const std::filesystem::path& path, const SqliteOpenOptions& options)
{
    return openWithName(absoluteName(path), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, /*isFile=*/true, options);
}

SqliteDatabase SqliteDatabase::openInMemory(const SqliteOpenOptions& options)
{
    return openWithName(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, /*isFile=*/false, options);
}

SqliteDatabase SqliteDatabase::openSharedInMemory(std::string_view name, const SqliteOpenOptions& options)
{
    if (!isSharedName(name))
        throw SqliteError(SqliteErrorCode::misuse, "SQLite: not a shared database name: " + std::string(name));
    // The memdb VFS shares a database between the connections of this process that name it
    // with a leading "/", with ordinary locking (a busy wait rather than shared-cache
    // SQLITE_LOCKED failures). It is freed when the last connection closes.
    std::string uri = "file:/ostrel-" + std::string(name) + "?vfs=memdb";
    return openWithName(uri, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, /*isFile=*/false,
        options);
}

SqliteDatabase SqliteDatabase::openWithName(const std::string& name, int flags, bool isFile,
    const SqliteOpenOptions& options)
{
    if (options.userVersion < 1)
        throw SqliteError(SqliteErrorCode::misuse, "SQLite: user_version must be at least 1");
    sqlite3* raw = nullptr;
    int result = sqlite3_open_v2(name.c_str(), &raw, flags | SQLITE_OPEN_EXRESCODE, nullptr);
    SqliteDatabase database(raw);
    if (result != SQLITE_OK)
        throwSqlite(raw, result, "cannot open " + name);
    database.configure(options, isFile);
    return database;
}

std::int64_t SqliteDatabase::pragmaValue(const char* pragma)
{
    auto statement = prepare(std::string("PRAGMA ") + pragma);
    if (!statement.step())
        return 0;
    return statement.columnInt(0);
}

void SqliteDatabase::configure(const SqliteOpenOptions& options, bool isFile)
{
    sqlite3_extended_result_codes(handle(), 1);
    m_busyTimeout = std::chrono::milliseconds(std::clamp<std::int64_t>(options.busyTimeout.count(), 0, 1 << 30));
    sqlite3_busy_timeout(handle(), static_cast<int>(m_busyTimeout.count()));
    execute("PRAGMA foreign_keys = ON");
    // Checked before anything writes, so a refused file stays exactly as it was.
    checkVersion(options);
    if (isFile) {
        m_journal = options.journal;
        setJournal("main");
        // Every commit reaches the disk before it is reported as done.
        execute("PRAGMA synchronous = FULL");
    }
}

void SqliteDatabase::setJournal(const std::string& schema)
{
    auto statement = prepare("PRAGMA " + schema + ".journal_mode = " + journalModeName(m_journal));
    std::string mode = statement.step() ? statement.columnText(0) : std::string();
    // A file SQLite could not switch (another connection still has it open in WAL mode) keeps
    // its old journal. Where atomic commits across files were asked for, that is a failure; a
    // file that cannot keep a WAL simply works with a rollback journal.
    if (m_journal == SqliteJournal::rollback && mode != "delete")
        throw SqliteError(SqliteErrorCode::sqlite, "SQLite: the journal of " + schema + " stays " + mode, SQLITE_BUSY);
}

void SqliteDatabase::checkVersion(const SqliteOpenOptions& options)
{
    std::int64_t applicationId = pragmaValue("application_id");
    std::int64_t userVersion = pragmaValue("user_version");
    std::int64_t objectCount = 0;
    {
        auto statement = prepare("SELECT count(*) FROM sqlite_schema");
        if (statement.step())
            objectCount = statement.columnInt(0);
    }

    auto setVersions = [&](std::int32_t fromVersion) {
        transaction([&] {
            if (options.migrate)
                options.migrate(*this, fromVersion);
            execute("PRAGMA application_id = " + std::to_string(options.applicationId));
            execute("PRAGMA user_version = " + std::to_string(options.userVersion));
        });
    };

    if (applicationId == 0 && userVersion == 0 && objectCount == 0) {
        m_isNew = true;
        setVersions(0);
        return;
    }
    if (applicationId != options.applicationId)
        throw SqliteError(SqliteErrorCode::foreignFile, "SQLite: the database belongs to another application");
    if (userVersion > options.userVersion)
        throw SqliteError(SqliteErrorCode::newerVersion,
            "SQLite: the database was written by a newer version (" + std::to_string(userVersion) + ")");
    if (userVersion == options.userVersion)
        return;
    if (!options.migrate)
        throw SqliteError(SqliteErrorCode::migrationMissing,
            "SQLite: the database has the older version " + std::to_string(userVersion));
    setVersions(static_cast<std::int32_t>(userVersion));
}

void SqliteDatabase::attach(const std::filesystem::path& path, std::string_view schemaName)
{
    std::string schema = checkedSchemaName(schemaName);
    auto statement = prepare("ATTACH DATABASE ?1 AS " + schema);
    statement.bindText(1, absoluteName(path));
    statement.run();
    setJournal(schema);
}

void SqliteDatabase::attachInMemory(std::string_view schemaName)
{
    auto statement = prepare("ATTACH DATABASE ':memory:' AS " + checkedSchemaName(schemaName));
    statement.run();
}

void SqliteDatabase::detach(std::string_view schemaName)
{
    execute("DETACH DATABASE " + checkedSchemaName(schemaName));
}

SqliteStatement SqliteDatabase::prepare(std::string_view sql)
{
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    int result = sqlite3_prepare_v2(handle(), sql.data(), static_cast<int>(sql.size()), &statement, &tail);
    SqliteStatement prepared(handle(), statement);
    if (result != SQLITE_OK)
        throwSqlite(handle(), result, "prepare");
    if (!statement)
        throw SqliteError(SqliteErrorCode::misuse, "SQLite: prepare: no statement in the text");
    // A second statement after the first would be silently ignored; refuse it instead.
    std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
    if (rest.find_first_not_of(" \t\r\n;") != std::string_view::npos)
        throw SqliteError(SqliteErrorCode::misuse, "SQLite: prepare: more than one statement");
    return prepared;
}

void SqliteDatabase::execute(std::string_view sql)
{
    std::string text(sql);
    char* message = nullptr;
    int result = sqlite3_exec(handle(), text.c_str(), nullptr, nullptr, &message);
    if (result == SQLITE_OK)
        return;
    std::string detail = message ? message : sqlite3_errstr(result);
    sqlite3_free(message);
    throw SqliteError(SqliteErrorCode::sqlite, "SQLite: " + detail, result);
}

std::int64_t SqliteDatabase::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(handle());
}

std::int64_t SqliteDatabase::changes() const
{
    return sqlite3_changes64(handle());
}

void SqliteDatabase::beginTransaction()
{
    if (m_transactionDepth == 0)
        // IMMEDIATE takes the write lock now, so a busy database waits here rather than
        // failing halfway through the body.
        execute("BEGIN IMMEDIATE");
    else
        execute("SAVEPOINT ostrel_" + std::to_string(m_transactionDepth));
    ++m_transactionDepth;
}

void SqliteDatabase::commitTransaction()
{
    int level = m_transactionDepth - 1;
    if (sqlite3_get_autocommit(handle()))
        // SQLite ends a transaction by itself after some failures (disk full, I/O); what the
        // body did afterwards was not part of it.
        throw SqliteError(SqliteErrorCode::sqlite, "SQLite: the transaction was rolled back by SQLite",
            SQLITE_ABORT);
    if (level == 0)
        execute("COMMIT");
    else
        execute("RELEASE ostrel_" + std::to_string(level));
    --m_transactionDepth;
}

void SqliteDatabase::rollbackTransaction() noexcept
{
    int level = m_transactionDepth - 1;
    --m_transactionDepth;
    if (sqlite3_get_autocommit(handle()))
        return;
    std::string sql = level == 0 ? std::string("ROLLBACK")
                                 : "ROLLBACK TO ostrel_" + std::to_string(level) + "; RELEASE ostrel_"
            + std::to_string(level);
    sqlite3_exec(handle(), sql.c_str(), nullptr, nullptr, nullptr);
}

}
