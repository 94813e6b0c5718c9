#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace ostrel {

// The history's own thin SQLite connection: bound parameters only, one transaction per
// operation. Every failure throws HistoryError(databaseFailed) with SQLite's message.
// FIXME: move onto PlatformKit's database layer once it exists; the surface here mirrors it.
class HistoryStatement {
public:
    HistoryStatement(sqlite3* database, std::string_view sql);
    HistoryStatement(HistoryStatement&&) noexcept = default;
    HistoryStatement& operator=(HistoryStatement&&) noexcept = default;

    HistoryStatement& bind(int index, std::int64_t value);
    HistoryStatement& bind(int index, std::string_view text);
    HistoryStatement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    HistoryStatement& bind(int index, const std::optional<std::string>& text);
    HistoryStatement& bindNull(int index);

    // True while there is a row to read.
    bool step();
    void reset();

    std::int64_t integer(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;

private:
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    sqlite3* m_database;
    std::unique_ptr<sqlite3_stmt, Finalizer> m_statement;
};

class HistoryDatabase {
public:
    // Opens or creates the database at `file`. A file that is no database, carries another
    // application id, or has a newer schema than `schemaVersion` throws HistoryError(storeUnavailable).
    // `createSchema` runs once, inside a transaction, on a new file.
    HistoryDatabase(const std::filesystem::path& file, std::int32_t applicationId, std::int32_t schemaVersion,
        const std::function<void(HistoryDatabase&)>& createSchema);

    void execute(std::string_view sql);
    HistoryStatement prepare(std::string_view sql);
    // Runs `body` inside BEGIN IMMEDIATE ... COMMIT; any exception rolls back and passes on.
    void transaction(const std::function<void()>& body);

private:
    struct Closer {
        void operator()(sqlite3* database) const;
    };
    std::unique_ptr<sqlite3, Closer> m_database;
};

}
