/*
 * Supplies what the library tests share. Helpers turn a thrown store error into a code that can be
 * compared, run a task on the main loop to its result, and read a store file directly through
 * SQLite. The fixture owns a LocalProjectStore on disk and hands it the bookmarks and the worker
 * pool by pointer; reopening rebuilds the store over the same folder, so a test can see what was
 * kept. At teardown the store is closed first, and its files are then checked through a separate
 * connection.
 */
#pragma once

#include <ProjectKit/BookmarkService.h>
#include <ProjectKit/LocalProjectStore.h>
#include <ProjectKit/PathRules.h>
#include <ProjectKit/ProjectStoreError.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Task.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace ostrel::testing {

// The code of the ProjectStoreError that `body` throws; a test failure when it throws none.
inline ProjectStoreErrorCode errorOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const ProjectStoreError& error) {
        return error.code();
    }
    // Reached when the body returns normally. An exception of another type is not caught above and
    // passes on to the caller.
    ADD_FAILURE() << "no ProjectStoreError";
    return ProjectStoreErrorCode::unknownPointer;
}

// Runs a task on the test's main loop to its end; rethrows its failure.
template<class T>
T runTask(Task<T> task)
{
    std::optional<Outcome<T>> outcome;
    // The callback writes to a local by reference, so the loop below has to run until the outcome
    // is there before this function returns.
    startDetached(std::move(task), [&](Outcome<T> result) { outcome.emplace(std::move(result)); });
    EXPECT_TRUE(MainLoop::runUntil([&] { return outcome.has_value(); }));
    return std::move(*outcome).value();
}

// The stand-in bookmarks, with a switch that makes bookmark making fail after a number of
// successful calls (to force failures half-way through an operation).
class CountingBookmarks final : public BookmarkService {
public:
    std::vector<std::uint8_t> make(const std::filesystem::path& path) override
    {
        // With failAfter at 2, two calls pass and the third throws because made is already 2. A
        // refused call leaves made as it was, so later calls throw too. Zero refuses the first
        // call, and a negative value refuses none.
        if (failAfter >= 0 && made.load() >= failAfter)
            throw std::runtime_error("bookmark refused");
        ++made;
        return m_inner->make(path);
    }
    std::optional<Resolved> resolve(std::span<const std::uint8_t> bookmark) override { return m_inner->resolve(bookmark); }
    Lease acquire(const std::filesystem::path& path) override { return m_inner->acquire(path); }

    // Counts calls that got past the failAfter check, even one whose inner call then throws.
    std::atomic<int> made { 0 };
    int failAfter = -1;

private:
    std::unique_ptr<BookmarkService> m_inner = BookmarkService::makePathBookmarks();
};

// The tables a store file holds.
inline std::set<std::string> tablesIn(const std::filesystem::path& file)
{
    sqlite3* raw = nullptr;
    std::set<std::string> names;
    // A read-only open does not create a missing file. When the open fails the set stays empty,
    // and the handle is still closed below because SQLite can hand one out even then.
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        // A failed prepare leaves the statement null; the loop is then skipped, and
        // sqlite3_finalize accepts null.
        sqlite3_prepare_v2(raw, "SELECT name FROM sqlite_schema WHERE type = 'table'", -1, &statement, nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
            names.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(raw);
    return names;
}

inline std::string integrityOf(const std::filesystem::path& file)
{
    sqlite3* raw = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &statement, nullptr);
        if (statement && sqlite3_step(statement) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(raw);
    return result;
}

// A library on disk in a temporary folder, with user files in another.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override { reopen(); }

    void TearDown() override
    {
        store.reset();
        for (const char* name : { "Portable.store", "Local.store" }) {
            if (std::filesystem::exists(library.path() / name)) {
                EXPECT_EQ(integrityOf(library.path() / name), "ok") << name;
            }
        }
    }

    void reopen()
    {
        // The old store has to go first: assignment alone would build the new one while the old
        // one still had the folder open.
        store.reset();
        store = std::make_unique<LocalProjectStore>(library.path(), LocalProjectStore::Options { &bookmarks, &pool });
    }

    // Normalised path of a user file or folder.
    std::string real(std::string_view relative) const { return normalisedPath(files.path() / relative); }
    // Returns the path as joined, not normalised, unlike real().
    std::filesystem::path folder(std::string_view relative) const
    {
        std::filesystem::create_directories(files.path() / relative);
        return files.path() / relative;
    }

    // Reads the first column of the first row. -1 means there was no row, so it differs from a
    // COUNT(*) of 0.
    std::int64_t count(const std::string& sql)
    {
        auto statement = store->database().prepare(sql);
        return statement.step() ? statement.columnInt(0) : -1;
    }

    // Members are destroyed in reverse order, so the store, declared last, goes before the pool,
    // bookmarks and folders it uses.
    TemporaryFolder library;
    TemporaryFolder files;
    CountingBookmarks bookmarks;
    WorkerPool pool { 2 };
    std::unique_ptr<LocalProjectStore> store;
};

}
