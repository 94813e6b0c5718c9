#pragma once

#include <PlatformKit/SqliteStatement.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

struct sqlite3;

namespace ostrel {

class SqliteDatabase;

// How a file database (and every file attached to it) keeps its transactions safe.
enum class SqliteJournal {
    // A write-ahead log: readers never wait for the writer. A transaction that writes several
    // attached files commits in each file on its own, so a crash can keep it in one file only.
    writeAhead,
    // A rollback journal per file (deleted after each commit): a transaction that writes
    // several attached files commits in all of them or none, through SQLite's super-journal.
    // A commit waits for the readers of other connections to finish, and they wait for it.
    rollback,
};

struct SqliteOpenOptions {
    // Written to a new file and required of an existing one (PRAGMA application_id).
    std::int32_t applicationId = 0;
    // The schema version this program writes (PRAGMA user_version); must be at least 1.
    std::int32_t userVersion = 1;
    // Brings the schema from `fromVersion` to `userVersion`. Called with 0 for a new, empty
    // database (create the tables there). Runs inside the transaction that then records the
    // new user_version, so a migration that throws leaves the file as it was.
    std::function<void(SqliteDatabase&, std::int32_t fromVersion)> migrate;
    // How long a statement waits for another connection's lock before SQLITE_BUSY.
    std::chrono::milliseconds busyTimeout { 5000 };
    // For files only; set on every file opened or attached. An existing file in the other mode
    // is switched, which needs no other connection to have it open: opening (or attaching) a
    // file that stays in WAL mode although a rollback journal was asked for throws SqliteError.
    SqliteJournal journal = SqliteJournal::writeAhead;
};

// A connection to one SQLite database with our checks and defaults: application_id and
// user_version checked on open, foreign keys enforced, the chosen journal for files (WAL by
// default), a busy timeout. Move-only; use it on one thread at a time (its owner's), apart from
// the transactions queued on its own writer thread (queueTransaction).
class SqliteDatabase {
public:
    // Opens or creates the database file at `path`. Throws SqliteError: foreignFile,
    // newerVersion, migrationMissing, or sqlite (SQLITE_NOTADB for a file that is no database,
    // SQLITE_CANTOPEN, ...). A refused file is not modified.
    static SqliteDatabase open(const std::filesystem::path& path, const SqliteOpenOptions& options);
    // A private database in memory, gone when this connection closes.
    static SqliteDatabase openInMemory(const SqliteOpenOptions& options);
    // An in-memory database that other connections in this process opened with the same
    // `name` share; it lives while any of them is open. `name` is letters, digits, '-', '_'
    // and '.' only (misuse otherwise).
    static SqliteDatabase openSharedInMemory(std::string_view name, const SqliteOpenOptions& options);

    SqliteDatabase(SqliteDatabase&&) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&&) noexcept;
    ~SqliteDatabase();

    // Whether this open created the database (it was empty before).
    bool isNew() const { return m_isNew; }

    // Attaches the database file at `path` as `schemaName` (letters, digits and '_', not
    // starting with a digit; misuse otherwise), with the journal this connection was opened
    // with. The file is created when missing. Not inside a transaction.
    void attach(const std::filesystem::path& path, std::string_view schemaName);
    void attachInMemory(std::string_view schemaName);
    void detach(std::string_view schemaName);

    [[nodiscard]] SqliteStatement prepare(std::string_view sql);
    // Runs fixed SQL text, possibly several statements (schema creation). Values never go
    // here: use prepare() and bind them.
    void execute(std::string_view sql);

    // Runs `body` in a transaction: committed when it returns, rolled back when it throws (the
    // exception is then rethrown). Nested calls become savepoints, so an inner failure that
    // the outer body catches undoes only the inner part. Returns what `body` returns.
    template<typename Body>
    auto transaction(Body&& body) -> std::invoke_result_t<Body&>;

    // Runs `body` in a read transaction that holds the read lock of every database of this
    // connection from its start, so the body sees one state of all of them. A lock refused
    // while another is held is given up together with it, waited for alone and taken again:
    // a reader that waited holding the first file would keep a writer that holds the second
    // from committing, and both would wait out the busy timeout. Not inside a transaction.
    // Throws SqliteError (SQLITE_BUSY once the busy timeout has passed).
    template<typename Body>
    auto readTransaction(Body&& body) -> std::invoke_result_t<Body&>;

    // Runs `body` in a transaction on this connection's writer thread, after the transactions
    // queued before it, so that the caller does not wait for the commit to reach the disk. `done`,
    // when given, is posted to the main loop with nullptr once committed, or with what the body or
    // the commit threw (the transaction then rolled back). Every other use of this connection
    // (prepare, execute, transaction, handle, ...) first waits for the queued transactions, so a
    // read sees them; so does closing it. Queued inside a transaction, `body` runs at once as a
    // part of it.
    void queueTransaction(std::function<void(SqliteDatabase&)> body,
        std::function<void(std::exception_ptr)> done = {});
    // Blocks until every transaction queued so far has committed or failed.
    void waitForQueuedWrites() const;

    // Both are about this connection's latest statement: a queued transaction is one.
    std::int64_t lastInsertRowId() const;
    // Rows changed by the most recent INSERT, UPDATE or DELETE.
    std::int64_t changes() const;
    bool inTransaction() const;

    // The raw connection, for SQLite features this layer does not cover. Owned by this object.
    sqlite3* handle() const;

private:
    struct Closer {
        void operator()(sqlite3* database) const;
    };
    explicit SqliteDatabase(sqlite3* database);
    static SqliteDatabase openWithName(const std::string& name, int flags, bool isFile,
        const SqliteOpenOptions& options);
    void configure(const SqliteOpenOptions& options, bool isFile);
    void checkVersion(const SqliteOpenOptions& options);
    // Throws SqliteError when a rollback journal was asked for and the file keeps its WAL.
    void setJournal(const std::string& schema);
    std::int64_t pragmaValue(const char* pragma);

    // Runs `body` between `begin` and a commit; a throw rolls back.
    template<typename Body>
    auto runTransaction(void (SqliteDatabase::*begin)(), Body& body) -> std::invoke_result_t<Body&>;
    void beginTransaction();
    void beginReadTransaction();
    // The SQLite result of taking the read lock of `schema` in the open transaction.
    int takeReadLock(const std::string& schema, std::chrono::milliseconds wait);
    void commitTransaction();
    void rollbackTransaction() noexcept;

    std::unique_ptr<sqlite3, Closer> m_database;
    int m_transactionDepth = 0;
    bool m_isNew = false;
    SqliteJournal m_journal = SqliteJournal::writeAhead;
    std::chrono::milliseconds m_busyTimeout { 0 };
    // The writer thread, made by the first queued transaction; waited for before the connection
    // closes. Apart from the connection, which may move.
    struct Writer;
    std::unique_ptr<Writer> m_writes;
};

template<typename Body>
auto SqliteDatabase::transaction(Body&& body) -> std::invoke_result_t<Body&>
{
    return runTransaction(&SqliteDatabase::beginTransaction, body);
}

template<typename Body>
auto SqliteDatabase::readTransaction(Body&& body) -> std::invoke_result_t<Body&>
{
    return runTransaction(&SqliteDatabase::beginReadTransaction, body);
}

template<typename Body>
auto SqliteDatabase::runTransaction(void (SqliteDatabase::*begin)(), Body& body) -> std::invoke_result_t<Body&>
{
    (this->*begin)();
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
            body();
            commitTransaction();
        } else {
            auto result = body();
            commitTransaction();
            return result;
        }
    } catch (...) {
        rollbackTransaction();
        throw;
    }
}

}
