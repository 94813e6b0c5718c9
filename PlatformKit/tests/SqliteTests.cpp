/*
 * Exercises a SQLite wrapper on temporary files and in-memory databases: identity checks and
 * migration on opening, statement binding, transactions, attached databases, journal modes and
 * locking. The helpers supply one notes schema and raw sqlite3 access that bypasses the wrapper,
 * so what it reports can be held against what the file contains. Several tests end a block to
 * close a connection and then open the file again, which shows what was really committed. The
 * locking tests set two connections against each other, and the one with two databases uses
 * promises to force a fixed interleaving of reader and writer.
 */
#include <PlatformKit/SqliteDatabase.h>

#include <PlatformKit/Sha256.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel;
using ostrel::testing::TemporaryFolder;

namespace {

// Nonzero, because SQLite reports 0 for a file that was never given an application id.
constexpr std::int32_t kTestApplicationId = 0x4f53544c;

SqliteOpenOptions notesOptions(std::int32_t version = 1)
{
    SqliteOpenOptions options;
    options.applicationId = kTestApplicationId;
    options.userVersion = version;
    // A new file arrives with `from` 0 and gets the table; a file at version 1 or later is left
    // alone. The callback doesn't set user_version, which the tests nevertheless find updated
    // after opening.
    options.migrate = [](SqliteDatabase& database, std::int32_t from) {
        if (from < 1)
            database.execute("CREATE TABLE notes (id INTEGER PRIMARY KEY, title TEXT NOT NULL UNIQUE, body BLOB)");
    };
    return options;
}

// Uses EXPECT_TRUE because the ASSERT macros return without a value and can't be used in a
// function that returns one.
std::int64_t countRows(SqliteDatabase& database, const char* sql = "SELECT count(*) FROM notes")
{
    auto statement = database.prepare(sql);
    EXPECT_TRUE(statement.step());
    return statement.columnInt(0);
}

// Titles are UNIQUE, so inserting the same one twice fails with a constraint error, which the
// transaction test relies on.
void insertNote(SqliteDatabase& database, std::string_view title)
{
    database.prepare("INSERT INTO notes (title) VALUES (?1)").bindText(1, title).run();
}

// Reads a pragma through a connection of its own, independent of the layer under test.
std::int64_t rawPragma(const std::filesystem::path& path, const char* pragma)
{
    sqlite3* database = nullptr;
    // Opening read-only keeps this check from creating a file that isn't there.
    sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    std::string sql = std::string("PRAGMA ") + pragma;
    sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr);
    // Stays -1 when no row comes back, a value that none of the callers expect.
    std::int64_t value = -1;
    if (sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return value;
}

void rawExecute(const std::filesystem::path& path, const std::string& sql)
{
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(database);
}

// Exceptions of other types pass through to the test. When nothing is thrown, the failure is
// recorded before the placeholder code is returned, so a case that expects `misuse` still fails.
template<typename Body>
SqliteErrorCode sqliteErrorCodeOf(Body&& body)
{
    try {
        body();
    } catch (const SqliteError& error) {
        return error.code();
    }
    ADD_FAILURE() << "no SqliteError";
    return SqliteErrorCode::misuse;
}

}

TEST(SqliteDatabase, NewFileGetsIdentityAndSchema)
{
    TemporaryFolder folder;
    auto path = folder / "Library.store";
    {
        auto database = SqliteDatabase::open(path, notesOptions(3));
        EXPECT_TRUE(database.isNew());
        insertNote(database, "first");
    }
    // The block above has closed the wrapper's connection, so these values come from the file and
    // not from the state of an open connection.
    EXPECT_EQ(rawPragma(path, "application_id"), kTestApplicationId);
    EXPECT_EQ(rawPragma(path, "user_version"), 3);

    int migrations = 0;
    auto options = notesOptions(3);
    // Replaces the schema step with a counter: opening a file that already has version 3 must not
    // call it.
    options.migrate = [&](SqliteDatabase&, std::int32_t) { ++migrations; };
    auto database = SqliteDatabase::open(path, options);
    EXPECT_FALSE(database.isNew());
    EXPECT_EQ(migrations, 0);
    EXPECT_EQ(countRows(database), 1);
    auto mode = database.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.columnText(0), "wal");
    // SQLite keeps foreign key enforcement per connection, not in the file, so it has to be on
    // again after reopening.
    auto keys = database.prepare("PRAGMA foreign_keys");
    ASSERT_TRUE(keys.step());
    EXPECT_EQ(keys.columnInt(0), 1);
}

TEST(SqliteDatabase, RefusedFilesAreLeftUntouched)
{
    TemporaryFolder folder;
    auto foreign = folder / "foreign.db";
    rawExecute(foreign, "PRAGMA application_id = 12345; CREATE TABLE t (x); INSERT INTO t VALUES (1);");
    auto unmarked = folder / "unmarked.db";
    // Has application id 0 just like an empty new file, but the table in it shows that it belongs
    // to something else.
    rawExecute(unmarked, "CREATE TABLE other (x);");
    auto newer = folder / "newer.db";
    // Version 9 is above the 2 that the loop below asks for, so the file must be refused even
    // though its application id matches.
    rawExecute(newer, "PRAGMA application_id = " + std::to_string(kTestApplicationId)
            + "; PRAGMA user_version = 9; CREATE TABLE notes (id);");
    auto text = folder.write("notes.md", std::string(4096, 'x'));
    auto older = folder / "older.db";
    rawExecute(older, "PRAGMA application_id = " + std::to_string(kTestApplicationId)
            + "; PRAGMA user_version = 1; CREATE TABLE notes (id);");

    struct Case {
        std::filesystem::path path;
        bool withMigration;
        SqliteErrorCode expected;
        // 0 where the wrapper's own check refuses the file; a SQLite result code where SQLite
        // itself reports the error.
        int primarySqliteCode;
    };
    const Case cases[] = {
        { foreign, true, SqliteErrorCode::foreignFile, 0 },
        { unmarked, true, SqliteErrorCode::foreignFile, 0 },
        { newer, true, SqliteErrorCode::newerVersion, 0 },
        { text, true, SqliteErrorCode::sqlite, SQLITE_NOTADB },
        { older, false, SqliteErrorCode::migrationMissing, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        // Comparing hashes from before and after the attempt catches a change to any byte,
        // including the header fields that hold the id and version.
        std::string before = sha256HexOfFile(c.path);
        auto options = notesOptions(2);
        // Without a callback there is no way from version 1 to the requested 2, so opening must
        // fail rather than just raise the number.
        if (!c.withMigration)
            options.migrate = nullptr;
        try {
            SqliteDatabase::open(c.path, options);
            ADD_FAILURE() << "opened";
        } catch (const SqliteError& error) {
            EXPECT_EQ(error.code(), c.expected);
            EXPECT_EQ(error.primarySqliteCode(), c.primarySqliteCode);
        }
        EXPECT_EQ(sha256HexOfFile(c.path), before);
        // Switching to WAL rewrites the database header, so the refusal has to come before the
        // journal mode is set.
        EXPECT_FALSE(std::filesystem::exists(c.path.string() + "-wal"));
    }
}

TEST(SqliteDatabase, OlderFileIsMigratedOnceAndAFailedMigrationChangesNothing)
{
    TemporaryFolder folder;
    auto path = folder / "Library.store";
    {
        auto database = SqliteDatabase::open(path, notesOptions(1));
        insertNote(database, "kept");
    }

    auto failing = notesOptions(2);
    // Changes both the schema and a row before it throws, so the rollback has to undo both kinds
    // of change. The exception reaches the caller with its own type.
    failing.migrate = [](SqliteDatabase& database, std::int32_t) {
        database.execute("ALTER TABLE notes ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0");
        database.execute("UPDATE notes SET title = 'changed'");
        throw std::runtime_error("migration step failed");
    };
    EXPECT_THROW(SqliteDatabase::open(path, failing), std::runtime_error);
    EXPECT_EQ(rawPragma(path, "user_version"), 1);

    std::vector<std::int32_t> fromVersions;
    auto migrating = notesOptions(2);
    migrating.migrate = [&](SqliteDatabase& database, std::int32_t from) {
        fromVersions.push_back(from);
        // Adds the same column as the failed attempt; SQLite would reject it as a duplicate if
        // that attempt had left the column behind.
        database.execute("ALTER TABLE notes ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0");
    };
    {
        auto database = SqliteDatabase::open(path, migrating);
        EXPECT_FALSE(database.isNew());
        auto statement = database.prepare("SELECT title, pinned FROM notes");
        ASSERT_TRUE(statement.step());
        EXPECT_EQ(statement.columnText(0), "kept");
        EXPECT_EQ(statement.columnInt(1), 0);
    }
    // The callback gets the version stored in the file, 1, and runs a single time for the step to
    // 2.
    EXPECT_EQ(fromVersions, std::vector<std::int32_t>({ 1 }));
    EXPECT_EQ(rawPragma(path, "user_version"), 2);
    // The file is at version 2 by now, so this opening must not add another entry to
    // `fromVersions`.
    SqliteDatabase::open(path, migrating);
    EXPECT_EQ(fromVersions.size(), 1u);
}

TEST(SqliteDatabase, NewDatabaseWhoseCreationFailsStaysEmpty)
{
    TemporaryFolder folder;
    auto path = folder / "Library.store";
    auto failing = notesOptions(1);
    failing.migrate = [](SqliteDatabase& database, std::int32_t) {
        // If this table survived the failure, the file would hold a table but no application id,
        // which is the case refused as `foreignFile` above.
        database.execute("CREATE TABLE notes (id INTEGER PRIMARY KEY)");
        throw std::runtime_error("no");
    };
    EXPECT_THROW(SqliteDatabase::open(path, failing), std::runtime_error);
    // Still empty, so the next launch treats it as new rather than foreign.
    auto database = SqliteDatabase::open(path, notesOptions(1));
    EXPECT_TRUE(database.isNew());
}

TEST(SqliteStatement, BindsAndReadsEveryType)
{
    auto database = SqliteDatabase::openInMemory(notesOptions());
    database.execute("CREATE TABLE items (i INTEGER, d REAL, t TEXT, b BLOB, n TEXT)");
    // The explicit length keeps the NUL and the "b" after it; building the string from the literal
    // alone would stop at "a".
    const std::string textWithNul("a\0b", 3);
    const std::vector<std::uint8_t> blob = { 0, 1, 2, 255 };
    database.prepare("INSERT INTO items VALUES (?1, ?2, ?3, ?4, ?5)")
        .bindInt(1, INT64_MIN)
        .bindDouble(2, 0.1)
        .bindText(3, textWithNul)
        .bindBlob(4, blob)
        .bindNull(5)
        .run();
    // Mixes the three named prefixes SQLite accepts. Named parameters are also numbered in order
    // of first appearance, so `:n` can be bound as 5.
    database.prepare("INSERT INTO items VALUES (:i, $d, @t, :b, :n)")
        .bindInt(":i", INT64_MAX)
        .bindDouble("$d", -2.5)
        .bindText("@t", "")
        .bindBlob(":b", {})
        .bindOptionalText(5, std::string("x"))
        .run();

    // Ordering by rowid returns the rows in the order they were inserted, which the checks below
    // count on.
    auto statement = database.prepare("SELECT i, d, t, b, n FROM items ORDER BY rowid");
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.columnInt(0), INT64_MIN);
    EXPECT_EQ(statement.columnDouble(1), 0.1);
    EXPECT_EQ(statement.columnText(2), textWithNul);
    EXPECT_EQ(statement.columnTextView(2), textWithNul);
    EXPECT_EQ(statement.columnBlob(3), blob);
    // NULL can be told apart through isNull or the optional reader; the plain view gives an empty
    // string for it.
    EXPECT_TRUE(statement.isNull(4));
    EXPECT_EQ(statement.columnOptionalText(4), std::nullopt);
    EXPECT_EQ(statement.columnTextView(4), std::string_view());
    // A number column reads as its text.
    EXPECT_EQ(statement.columnTextView(0), std::to_string(INT64_MIN));
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.columnInt(0), INT64_MAX);
    EXPECT_EQ(statement.columnDouble(1), -2.5);
    // An empty string is a string, not NULL.
    EXPECT_FALSE(statement.isNull(2));
    EXPECT_EQ(statement.columnOptionalText(2), std::string());
    // Requires only that the value reads back empty, not that it is stored as an empty blob rather
    // than NULL.
    EXPECT_TRUE(statement.columnBlob(3).empty());
    EXPECT_EQ(statement.columnOptionalText(4), std::string("x"));
    EXPECT_EQ(statement.columnName(4), "n");
    EXPECT_FALSE(statement.step());
    // Columns count from 0, so 5 is one past the last of the five.
    EXPECT_EQ(sqliteErrorCodeOf([&] { (void)statement.columnInt(5); }), SqliteErrorCode::misuse);
    EXPECT_EQ(sqliteErrorCodeOf([&] { (void)statement.columnTextView(5); }), SqliteErrorCode::misuse);

    // Reset and rebind reuses the statement.
    auto lookup = database.prepare("SELECT count(*) FROM items WHERE i = ?1");
    for (std::int64_t value : { INT64_MIN, INT64_MAX, std::int64_t(7) }) {
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
        // must come before the bind. On the first pass it has nothing to undo.
        lookup.reset();
        lookup.bindInt(1, value);
        ASSERT_TRUE(lookup.step());
        // The two extreme values have one row each; 7 was never inserted.
        EXPECT_EQ(lookup.columnInt(0), value == 7 ? 0 : 1);
    }
}

TEST(SqliteStatement, ValuesNeverBecomeSql)
{
    auto database = SqliteDatabase::openInMemory(notesOptions());
    // Pasted into the INSERT text, this would close the literal and the parenthesis and then run
    // the DROP. Bound as a value, it is stored as an ordinary title.
    const std::string hostile = "x'); DROP TABLE notes; --";
    insertNote(database, hostile);
    auto statement = database.prepare("SELECT title FROM notes");
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.columnText(0), hostile);

    struct Case {
        const char* what;
        std::function<void()> body;
        SqliteErrorCode expected;
    };
    // SQLite's prepare compiles just the first statement and hands back the rest, so a second one
    // goes unnoticed unless the wrapper looks for it. Errors the wrapper finds itself are
    // `misuse`, while a bad index or bad syntax is reported by SQLite. In a SQLite file URI a "?"
    // starts the parameters, which is what the shared name tries to add.
    const Case cases[] = {
        { "two statements", [&] { (void)database.prepare("SELECT 1; DROP TABLE notes"); }, SqliteErrorCode::misuse },
        { "no statement", [&] { (void)database.prepare("  ;"); }, SqliteErrorCode::misuse },
        { "unknown name", [&] { database.prepare("SELECT :a").bindInt(":b", 1); }, SqliteErrorCode::misuse },
        { "index out of range", [&] { database.prepare("SELECT ?1").bindInt(2, 1); }, SqliteErrorCode::sqlite },
        { "syntax", [&] { (void)database.prepare("SELEKT 1"); }, SqliteErrorCode::sqlite },
        { "bad schema name", [&] { database.attachInMemory("x; DROP TABLE notes"); }, SqliteErrorCode::misuse },
        { "digit schema name", [&] { database.attachInMemory("1x"); }, SqliteErrorCode::misuse },
        { "bad shared name", [&] { SqliteDatabase::openSharedInMemory("a?vfs=unix", notesOptions()); },
            SqliteErrorCode::misuse },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sqliteErrorCodeOf(c.body), c.expected);
    }
    // The table still exists with its single row, so none of the DROP texts above ran.
    EXPECT_EQ(countRows(database), 1);
}

TEST(SqliteDatabase, TransactionCommitsOrLeavesNoPartialWriteOnDisk)
{
    TemporaryFolder folder;
    auto path = folder / "Library.store";
    {
        auto database = SqliteDatabase::open(path, notesOptions());
        // The body's return value is passed through as the result of the transaction.
        int value = database.transaction([&] {
            insertNote(database, "a");
            insertNote(database, "b");
            return 42;
        });
        EXPECT_EQ(value, 42);

        // Both the new row and the rename of "a" must be undone, and the caller's exception must
        // come out unchanged.
        EXPECT_THROW(database.transaction([&] {
            insertNote(database, "c");
            database.prepare("UPDATE notes SET title = 'renamed' WHERE title = 'a'").run();
            throw std::logic_error("caller failure");
        }),
            std::logic_error);
        EXPECT_FALSE(database.inTransaction());

        // A failing statement in the middle: the rows before it go too.
        try {
            database.transaction([&] {
                insertNote(database, "d");
                // "a" is already committed, so the UNIQUE title fails here after "d" has gone in.
                insertNote(database, "a");
            });
            ADD_FAILURE() << "no constraint failure";
        } catch (const SqliteError& error) {
            EXPECT_EQ(error.primarySqliteCode(), SQLITE_CONSTRAINT);
        }
    }
    auto database = SqliteDatabase::open(path, notesOptions());
    std::vector<std::string> titles;
    auto statement = database.prepare("SELECT title FROM notes ORDER BY title");
    while (statement.step())
        titles.push_back(statement.columnText(0));
    // "a" under its old name shows the rename was undone; the absence of "c" and "d" shows that
    // both failed bodies were.
    EXPECT_EQ(titles, std::vector<std::string>({ "a", "b" }));
}

TEST(SqliteDatabase, NestedTransactionsAreSavepoints)
{
    TemporaryFolder folder;
    auto path = folder / "Library.store";
    {
        auto database = SqliteDatabase::open(path, notesOptions());
        database.transaction([&] {
            insertNote(database, "outer");
            try {
                // The exception undoes only the inner work. Because it is caught inside the outer
                // body, the outer transaction carries on and keeps "outer".
                database.transaction([&] {
                    insertNote(database, "inner-undone");
                    throw std::runtime_error("inner");
                });
            } catch (const std::runtime_error&) {
            }
            database.transaction([&] { insertNote(database, "inner-kept"); });
        });
        EXPECT_THROW(database.transaction([&] {
            // This inner transaction ends normally, yet its row isn't final: it disappears when
            // the enclosing transaction fails.
            database.transaction([&] { insertNote(database, "inner-of-failed-outer"); });
            throw std::runtime_error("outer");
        }),
            std::runtime_error);
    }
    auto database = SqliteDatabase::open(path, notesOptions());
    std::vector<std::string> titles;
    auto statement = database.prepare("SELECT title FROM notes ORDER BY title");
    while (statement.step())
        titles.push_back(statement.columnText(0));
    EXPECT_EQ(titles, std::vector<std::string>({ "inner-kept", "outer" }));
}

TEST(SqliteDatabase, ForeignKeysAreEnforced)
{
    auto database = SqliteDatabase::openInMemory(notesOptions());
    database.execute("CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                     "CREATE TABLE child (parent INTEGER NOT NULL REFERENCES parent(id) ON DELETE CASCADE);");
    try {
        database.prepare("INSERT INTO child VALUES (?1)").bindInt(1, 7).run();
        ADD_FAILURE() << "inserted a dangling reference";
    } catch (const SqliteError& error) {
        // The extended code names the foreign key; the primary code would be the same for a UNIQUE
        // or NOT NULL failure.
        EXPECT_EQ(error.sqliteCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }
    // Deleting the parent must take its child along. With enforcement off, the child row would
    // stay and the count below would be 1.
    database.execute("INSERT INTO parent VALUES (1); INSERT INTO child VALUES (1); DELETE FROM parent;");
    EXPECT_EQ(countRows(database, "SELECT count(*) FROM child"), 0);
}

TEST(SqliteDatabase, InMemoryDatabasesPrivateAndShared)
{
    auto first = SqliteDatabase::openInMemory(notesOptions());
    auto second = SqliteDatabase::openInMemory(notesOptions());
    EXPECT_TRUE(first.isNew());
    insertNote(first, "only in first");
    EXPECT_EQ(countRows(second), 0);

    {
        auto writer = SqliteDatabase::openSharedInMemory("library-test", notesOptions());
        EXPECT_TRUE(writer.isNew());
        // The same name reaches the same database, whose schema the writer has already created, so
        // this second connection isn't new.
        auto reader = SqliteDatabase::openSharedInMemory("library-test", notesOptions());
        EXPECT_FALSE(reader.isNew());
        auto other = SqliteDatabase::openSharedInMemory("another-test", notesOptions());
        writer.transaction([&] { insertNote(writer, "shared"); });
        EXPECT_EQ(countRows(reader), 1);
        EXPECT_EQ(countRows(other), 0);
        // The identity checks apply to shared databases too.
        auto foreign = notesOptions();
        // Any id other than the one stored by the writer will do; the database must be refused
        // although its name matches.
        foreign.applicationId = 1;
        EXPECT_EQ(sqliteErrorCodeOf([&] { SqliteDatabase::openSharedInMemory("library-test", foreign); }),
            SqliteErrorCode::foreignFile);
    }
    // Gone with its last connection.
    auto again = SqliteDatabase::openSharedInMemory("library-test", notesOptions());
    EXPECT_TRUE(again.isNew());
    EXPECT_EQ(countRows(again), 0);
}

TEST(SqliteDatabase, AttachesFilesAndMemory)
{
    TemporaryFolder folder;
    auto localPath = folder / "Local.store";
    {
        auto database = SqliteDatabase::open(folder / "Portable.store", notesOptions());
        database.attach(localPath, "local");
        database.execute("CREATE TABLE local.states (id INTEGER PRIMARY KEY, value TEXT)");
        // One transaction writes to both the attached database and the main one.
        database.transaction([&] {
            database.prepare("INSERT INTO local.states (value) VALUES (?1)").bindText(1, "open").run();
            insertNote(database, "portable");
        });
        database.attachInMemory("scratch");
        database.execute("CREATE TABLE scratch.temp (x)");
        database.detach("scratch");
        database.detach("local");
        // Once detached, the schema name is unknown, so SQLite rejects the statement while
        // preparing it.
        EXPECT_EQ(sqliteErrorCodeOf([&] { (void)database.prepare("SELECT * FROM local.states"); }),
            SqliteErrorCode::sqlite);
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(localPath.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // Opened directly, the file is this connection's main database, so the table needs no `local.`
    // prefix.
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT value FROM states", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    // The text belongs to the statement and is valid only until it is stepped again or finalized,
    // so it is compared first.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "open");
    sqlite3_finalize(statement);
    sqlite3_close(raw);
}

TEST(SqliteDatabase, RollbackJournalOnEveryFileAndOldLogsSwitched)
{
    TemporaryFolder folder;
    auto portable = folder / "Portable.store";
    auto local = folder / "Local.store";
    // These openings use the default options, which leave each file in WAL mode. The mode is
    // recorded in the file, so the later connection finds it there and has to switch it.
    for (const auto& path : { portable, local }) {
        auto earlier = SqliteDatabase::open(path, notesOptions());
        insertNote(earlier, "written with a log");
    }
    auto options = notesOptions();
    options.journal = SqliteJournal::rollback;
    auto database = SqliteDatabase::open(portable, options);
    database.attach(local, "local");
    // Each attached database has its own journal mode, so checking main alone would not show that
    // attach switched `local` as well.
    for (const char* schema : { "main", "local" }) {
        auto mode = database.prepare(std::string("PRAGMA ") + schema + ".journal_mode");
        ASSERT_TRUE(mode.step());
        EXPECT_EQ(mode.columnText(0), "delete") << schema;
    }
    database.transaction([&] {
        insertNote(database, "both");
        database.prepare("INSERT INTO local.notes (title) VALUES (?1)").bindText(1, "both").run();
    });
    // One row from the earlier connection and one from this transaction. The earlier row also
    // shows that switching modes lost nothing.
    EXPECT_EQ(countRows(database), 2);
    EXPECT_EQ(countRows(database, "SELECT count(*) FROM local.notes"), 2);
    EXPECT_FALSE(std::filesystem::exists(folder / "Portable.store-wal"));

    // A file that another connection is reading in WAL mode cannot be switched: refused, not
    // silently kept in WAL mode.
    auto held = folder / "Held.store";
    auto holder = SqliteDatabase::open(held, notesOptions());
    // A plain BEGIN takes no lock; the count that follows starts the read that keeps the file in
    // use.
    holder.execute("BEGIN");
    EXPECT_EQ(countRows(holder), 0);
    // With no waiting time, the refused switch fails at once while `holder` is still reading.
    options.busyTimeout = std::chrono::milliseconds(0);
    EXPECT_EQ(sqliteErrorCodeOf([&] { SqliteDatabase::open(held, options); }), SqliteErrorCode::sqlite);
    EXPECT_EQ(sqliteErrorCodeOf([&] { database.attach(held, "held"); }), SqliteErrorCode::sqlite);
    holder.execute("COMMIT");
}

TEST(SqliteDatabase, BusyDatabaseReportsBusy)
{
    TemporaryFolder folder;
    auto path = folder / "Library.store";
    auto holder = SqliteDatabase::open(path, notesOptions());
    auto options = notesOptions();
    options.busyTimeout = std::chrono::milliseconds(0);
    // Opened before the lock is taken, so the busy error has to come from the transaction and not
    // from opening the file.
    auto waiter = SqliteDatabase::open(path, options);
    // IMMEDIATE takes the write lock right away, without waiting for a first write.
    holder.execute("BEGIN IMMEDIATE");
    try {
        waiter.transaction([&] { insertNote(waiter, "blocked"); });
        ADD_FAILURE() << "no busy error";
    } catch (const SqliteError& error) {
        EXPECT_EQ(error.primarySqliteCode(), SQLITE_BUSY);
    }
    // A transaction that failed to get its lock must not leave the connection marked as inside
    // one, or the retry below would be treated as nested.
    EXPECT_FALSE(waiter.inTransaction());
    holder.execute("COMMIT");
    waiter.transaction([&] { insertNote(waiter, "now"); });
    // Only "now" is there; "blocked" was never written.
    EXPECT_EQ(countRows(holder), 1);
}

TEST(SqliteDatabase, MissingFolderAndLateStatements)
{
    TemporaryFolder folder;
    try {
        // SQLite creates a missing file but not missing folders, hence SQLITE_CANTOPEN.
        SqliteDatabase::open(folder / "no/such/folder/Library.store", notesOptions());
        ADD_FAILURE() << "opened";
    } catch (const SqliteError& error) {
        EXPECT_EQ(error.code(), SqliteErrorCode::sqlite);
        EXPECT_EQ(error.primarySqliteCode(), SQLITE_CANTOPEN);
    }

    // A statement that outlives its connection is finalized safely after it.
    std::optional<SqliteStatement> statement;
    {
        auto database = SqliteDatabase::open(folder / "Library.store", notesOptions());
        statement.emplace(database.prepare("SELECT count(*) FROM notes"));
        // Stepping leaves the statement in the middle of its read when the connection goes away,
        // which is the harder case for closing.
        ASSERT_TRUE(statement->step());
        // Moving the connection must leave the prepared statement valid and the new owner usable.
        auto moved = std::move(database);
        EXPECT_EQ(countRows(moved), 0);
    }
    // Runs after the block has destroyed the connection. A plain sqlite3_close refuses while
    // statements remain, so the order matters to how the wrapper closes.
    statement.reset();
}

namespace {

// A pair of connections to one library of two databases (main and an attached "local"), as a
// store keeps it: on disk with rollback journals, or in this process's memory.
struct TwoDatabaseLibrary {
    const char* name;
    // Called twice for each library, to give a writer and a reader on the same two databases. The
    // lambdas refer to the test's folder and options, which must outlive them.
    std::function<SqliteDatabase()> connect;
};

// Stops the reader at the first row of its transaction, which it reads holding the lock of main
// only, until the writer holds what it writes.
struct ReaderPause {
    std::promise<void> readerHoldsMain;
    std::shared_future<void> writerHoldsLocks;
    bool paused = false;

    // A sqlite3_trace_v2 callback: `context` is the pointer given at registration, and for a row
    // event the next argument is the statement that produced the row.
    static int onRow(unsigned, void* context, void* statement, void*)
    {
        auto& pause = *static_cast<ReaderPause*>(context);
        auto* database = sqlite3_db_handle(static_cast<sqlite3_stmt*>(statement));
        // Autocommit is off only inside a transaction, so rows read outside one don't pause. The
        // flag keeps it to a single pause, since setting a promise twice throws.
        if (!pause.paused && !sqlite3_get_autocommit(database)) {
            pause.paused = true;
            pause.readerHoldsMain.set_value();
            // The limit lets the test go on and fail instead of hanging if the writer never gets
            // its locks.
            pause.writerHoldsLocks.wait_for(std::chrono::seconds(10));
        }
        return 0;
    }
};

}

// A writer that takes both databases while a reader holds main and is about to read local: the
// writer waits for the reader to leave main before it commits, so the reader must not wait for
// local holding main. In memory a writer's reserved lock keeps new readers out; on disk a
// transaction larger than its cache locks local exclusively before it commits.
TEST(SqliteDatabase, ReadOfTwoDatabasesNeverHoldsUpAWriterItWaitsFor)
{
    TemporaryFolder folder;
    auto options = notesOptions();
    options.journal = SqliteJournal::rollback;
    const std::vector<TwoDatabaseLibrary> libraries {
        { "files",
            [&] {
                auto database = SqliteDatabase::open(folder / "Portable.store", options);
                database.attach(folder / "Local.store", "local");
                return database;
            } },
        { "memory",
            [&] {
                auto database = SqliteDatabase::openSharedInMemory("two-database-test", options);
                // A memdb name that starts with "/" is shared by the connections of one process,
                // so writer and reader reach the same `local` database.
                database.execute("ATTACH DATABASE 'file:/ostrel-two-database-test-local?vfs=memdb' AS local");
                return database;
            } },
    };
    for (const auto& library : libraries) {
        SCOPED_TRACE(library.name);
        auto writer = library.connect();
        auto reader = library.connect();
        writer.execute("CREATE TABLE IF NOT EXISTS local.states (id INTEGER PRIMARY KEY, value BLOB)");
        // The 1048576-byte blob written below is 256 pages at SQLite's default 4096 bytes, far
        // more than these 16, so pages spill to the file before the commit and need the exclusive
        // lock.
        writer.execute("PRAGMA local.cache_size = 16");

        std::promise<void> writerHolds;
        ReaderPause pause;
        pause.writerHoldsLocks = writerHolds.get_future().share();
        auto readerHoldsMain = pause.readerHoldsMain.get_future();
        auto writing = std::async(std::launch::async, [&] {
            // The writer starts only when the reader has read its first row. If that never
            // happens, the exception is kept in the future and surfaces at `writing.get()`.
            if (readerHoldsMain.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
                throw std::runtime_error("the reader never read");
            writer.transaction([&] {
                insertNote(writer, "both");
                writer.execute("INSERT INTO local.states (value) VALUES (zeroblob(1048576))");
                // Signalled inside the transaction, with both databases written and the commit
                // still ahead, so the reader wakes up exactly in the conflict.
                writerHolds.set_value();
            });
        });
        // Installed after both connections are set up, so that no transaction during opening can
        // trigger the pause.
        sqlite3_trace_v2(reader.handle(), SQLITE_TRACE_ROW, &ReaderPause::onRow, &pause);
        // Stays at -1 if the read throws, so the comparison below can't pass by accident.
        std::pair<std::int64_t, std::int64_t> counts { -1, -1 };
        EXPECT_NO_THROW(counts = reader.readTransaction([&] {
            return std::pair { countRows(reader), countRows(reader, "SELECT count(*) FROM local.states") };
        }));
        // `pause` is destroyed before `reader`, so the callback must not keep pointing at it.
        sqlite3_trace_v2(reader.handle(), 0, nullptr, nullptr);
        // Waits for the writer and rethrows whatever stopped it.
        EXPECT_NO_THROW(writing.get());
        // The reader let the writer commit first and then read both databases as it left them.
        EXPECT_EQ(counts, std::pair(std::int64_t(1), std::int64_t(1)));
        EXPECT_FALSE(reader.inTransaction());
        EXPECT_EQ(countRows(reader), 1);
    }
}

TEST(SqliteDatabase, ReadTransactionSeesOneStateAndEndsOnFailure)
{
    TemporaryFolder folder;
    // Both connections use WAL, the default, in which a writer can commit while a reader keeps its
    // older view.
    auto database = SqliteDatabase::open(folder / "Library.store", notesOptions());
    auto other = SqliteDatabase::open(folder / "Library.store", notesOptions());
    database.readTransaction([&] {
        EXPECT_TRUE(database.inTransaction());
        EXPECT_EQ(countRows(database), 0);
        // Commits while the read is open. The next count must still be 0, and the new row shows up
        // only after the read transaction ends.
        other.transaction([&] { insertNote(other, "later"); });
        EXPECT_EQ(countRows(database), 0);
    });
    EXPECT_EQ(countRows(database), 1);
    EXPECT_THROW(database.readTransaction([] { throw std::runtime_error("stop"); }), std::runtime_error);
    EXPECT_FALSE(database.inTransaction());
    // Asks SQLite itself, in case the wrapper's own idea of the state differs from the
    // connection's.
    EXPECT_TRUE(sqlite3_get_autocommit(database.handle()));
    database.transaction([&] {
        // Unlike a nested transaction(), a read inside an open transaction is refused rather than
        // made a savepoint.
        EXPECT_EQ(sqliteErrorCodeOf([&] { database.readTransaction([] { }); }), SqliteErrorCode::misuse);
    });

    // A writer that never lets go: the read fails once the busy timeout has passed.
    auto options = notesOptions();
    // With a rollback journal an exclusive lock keeps readers out; in WAL mode the read below
    // would succeed.
    options.journal = SqliteJournal::rollback;
    auto holder = SqliteDatabase::open(folder / "Held.store", options);
    // Changed after `holder` was opened, so the short timeout applies to `waiter` alone.
    options.busyTimeout = std::chrono::milliseconds(50);
    auto waiter = SqliteDatabase::open(folder / "Held.store", options);
    holder.execute("BEGIN EXCLUSIVE");
    try {
        waiter.readTransaction([] { });
        ADD_FAILURE() << "read under an exclusive lock";
    } catch (const SqliteError& error) {
        EXPECT_EQ(error.primarySqliteCode(), SQLITE_BUSY);
    }
    EXPECT_FALSE(waiter.inTransaction());
    holder.execute("COMMIT");
    // The same connection reads normally once the lock is gone, so the failed attempt left nothing
    // behind.
    waiter.readTransaction([&] { EXPECT_EQ(countRows(waiter), 0); });
}
