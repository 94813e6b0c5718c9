/*
 * Checks that transactions queued on a SqliteDatabase are committed away from the calling thread,
 * land in the order they were queued, and fail without harming their neighbours. Each test opens a
 * fresh store through entriesOptions, queues bodies that insert rows, and then compares the tables
 * with what those bodies should have left. Where a test follows completion, the callbacks append
 * to an Outcomes while the test runs the main loop. Reading, moving, closing and an enclosing
 * transaction are each tried while writes are queued.
 */
#include <PlatformKit/SqliteDatabase.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/SqliteError.h>
#include <PlatformKitTesting/SqliteCommitGate.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel;
using ostrel::testing::SqliteCommitGate;
using ostrel::testing::TemporaryFolder;

namespace {

using namespace std::chrono_literals;

SqliteOpenOptions entriesOptions()
{
    SqliteOpenOptions options;
    options.applicationId = 0x4f535751;
    options.journal = SqliteJournal::rollback;
    options.migrate = [](SqliteDatabase& database, std::int32_t) {
        // UNIQUE on value is what lets a test provoke a refusal by inserting a number twice. The
        // CHECK holds tally to a single row, which starts at 0 like the expected total computed
        // beside it. Plain CREATE TABLE fails if the tables exist, so this must not run again when
        // a store is reopened.
        database.execute("CREATE TABLE entries (id INTEGER PRIMARY KEY, value INTEGER NOT NULL UNIQUE);"
                         "CREATE TABLE tally (id INTEGER PRIMARY KEY CHECK (id = 1), total INTEGER NOT NULL);"
                         "INSERT INTO tally VALUES (1, 0)");
    };
    return options;
}

// Leaves id out, so SQLite picks one above the largest present and sorting by id later gives the
// order of insertion.
void insertEntry(SqliteDatabase& database, int value)
{
    database.prepare("INSERT INTO entries (value) VALUES (?1)").bindInt(1, value).run();
}

std::vector<std::int64_t> entries(SqliteDatabase& database)
{
    std::vector<std::int64_t> values;
    auto statement = database.prepare("SELECT value FROM entries ORDER BY id");
    while (statement.step())
        values.push_back(statement.columnInt(0));
    return values;
}

// Gives -1 if the row is missing, which cannot be mistaken for a total: the updates here keep it
// from 0 to 1000002.
std::int64_t total(SqliteDatabase& database)
{
    auto statement = database.prepare("SELECT total FROM tally");
    return statement.step() ? statement.columnInt(0) : -1;
}

// What a queued transaction's `done` was given, once it came.
struct Outcomes {
    std::vector<std::exception_ptr> received;

    // The callback holds a pointer to this object, so an Outcomes must stay where it is until the
    // last write has reported. A null exception_ptr is stored too and stands for success.
    std::function<void(std::exception_ptr)> collect()
    {
        return [this](std::exception_ptr error) { received.push_back(error); };
    }
    // Accepts more than count, so a test that needs an exact number checks the size afterwards.
    bool waitFor(std::size_t count)
    {
        return MainLoop::runUntil([&] { return received.size() >= count; });
    }
};

}

TEST(SqliteWriteQueue, TheCallerReturnsWhileTheCommitWaitsOnTheWriterThread)
{
    TemporaryFolder folder;
    auto database = SqliteDatabase::open(folder / "entries.store", entriesOptions());
    Outcomes outcomes;
    // Set up before anything is queued, so the commit cannot slip past before the gate is there to
    // hold it.
    SqliteCommitGate gate(database);

    database.queueTransaction([](SqliteDatabase& writer) { insertEntry(writer, 7); }, outcomes.collect());
    // The commit is held inside SQLite, and this thread goes on: it did not wait for it.
    ASSERT_TRUE(gate.waitUntilHeld());
    auto threads = gate.threads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    EXPECT_TRUE(outcomes.received.empty());

    // The read below expects the row without running the main loop first, so the commit has to be
    // let go here.
    gate.release();
    // A read after the queued write sees it.
    EXPECT_EQ(entries(database), std::vector<std::int64_t> { 7 });
    ASSERT_TRUE(outcomes.waitFor(1));
    EXPECT_EQ(outcomes.received.front(), nullptr);
}

TEST(SqliteWriteQueue, QueuedWritesLandInOrderAndSurviveClosing)
{
    TemporaryFolder folder;
    auto path = folder / "entries.store";
    constexpr int kWrites = 40;
    std::vector<std::int64_t> expected;
    std::int64_t expectedTotal = 0;
    {
        auto first = SqliteDatabase::open(path, entriesOptions());
        for (int index = 0; index < kWrites; ++index) {
            // Each total depends on the one before: written out of order, it comes out different.
            first.queueTransaction([index](SqliteDatabase& writer) {
                insertEntry(writer, index);
                // In order, 0, 1, 2 give 0, 1, 5; with 1 and 2 swapped they give 0, 2, 7. The
                // modulus keeps the expected total well within 64 bits.
                writer.prepare("UPDATE tally SET total = (total * 3 + ?1) % 1000003").bindInt(1, index).run();
            });
            expected.push_back(index);
            expectedTotal = (expectedTotal * 3 + index) % 1000003;
            // At index 20, 21 writes have been queued and 19 are still to come. Going out and back
            // exercises both move construction and move assignment.
            if (index == kWrites / 2) {
                // Moved with writes still queued: they and the later ones all land.
                SqliteDatabase moved = std::move(first);
                first = std::move(moved);
            }
        }
        // Closed straight after queueing more: closing waits for them.
        for (int index = kWrites; index < 2 * kWrites; ++index) {
            // No callback is passed and this test never runs the main loop, so a lost write shows
            // up only as a missing row after reopening.
            first.queueTransaction([index](SqliteDatabase& writer) { insertEntry(writer, index); });
            expected.push_back(index);
        }
    }
    auto reopened = SqliteDatabase::open(path, entriesOptions());
    EXPECT_EQ(entries(reopened), expected);
    EXPECT_EQ(total(reopened), expectedTotal);
}

TEST(SqliteWriteQueue, FailuresReachTheCallerAndUndoOnlyTheirOwnWrite)
{
    TemporaryFolder folder;
    auto database = SqliteDatabase::open(folder / "entries.store", entriesOptions());
    Outcomes outcomes;
    database.queueTransaction([](SqliteDatabase& writer) { insertEntry(writer, 1); }, outcomes.collect());
    // A statement SQLite refuses, after a row of the same transaction.
    database.queueTransaction([](SqliteDatabase& writer) {
        // This insert succeeds by itself; the duplicate 1 after it must take it back, which is why
        // 2 is absent from the final rows.
        insertEntry(writer, 2);
        insertEntry(writer, 1);
    },
        outcomes.collect());
    // The body's own failure.
    database.queueTransaction([](SqliteDatabase& writer) {
        insertEntry(writer, 3);
        throw std::runtime_error("the record is unknown");
    },
        outcomes.collect());
    database.queueTransaction([](SqliteDatabase& writer) { insertEntry(writer, 4); }, outcomes.collect());

    ASSERT_TRUE(outcomes.waitFor(4));
    ASSERT_EQ(outcomes.received.size(), 4u);
    EXPECT_EQ(outcomes.received[0], nullptr);
    EXPECT_EQ(outcomes.received[3], nullptr);
    try {
        std::rethrow_exception(outcomes.received[1]);
    } catch (const SqliteError& error) {
        // The primary code is compared because SQLite's extended codes tell a unique violation
        // from other constraint failures.
        EXPECT_EQ(error.primarySqliteCode(), SQLITE_CONSTRAINT);
    } catch (...) {
        ADD_FAILURE() << "not SQLite's refusal";
    }
    try {
        std::rethrow_exception(outcomes.received[2]);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the record is unknown");
    } catch (...) {
        ADD_FAILURE() << "not the body's failure";
    }
    EXPECT_EQ(entries(database), (std::vector<std::int64_t> { 1, 4 }));
    EXPECT_FALSE(database.inTransaction());
}

TEST(SqliteWriteQueue, QueuedInsideATransactionItIsPartOfIt)
{
    TemporaryFolder folder;
    auto database = SqliteDatabase::open(folder / "entries.store", entriesOptions());
    Outcomes outcomes;
    EXPECT_THROW(database.transaction([&] {
        insertEntry(database, 1);
        // Uses the database that already has a transaction open on this thread, so the row joins
        // that transaction and is undone with it when the outer body throws.
        database.queueTransaction([](SqliteDatabase& writer) { insertEntry(writer, 2); }, outcomes.collect());
        // Already written, on this thread, in this transaction.
        EXPECT_EQ(entries(database), (std::vector<std::int64_t> { 1, 2 }));
        throw std::logic_error("the outer change fails");
    }),
        std::logic_error);
    EXPECT_TRUE(entries(database).empty());
    // Checks only that the callback comes, not what it was given.
    ASSERT_TRUE(outcomes.waitFor(1));
}
