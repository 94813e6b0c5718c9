#pragma once

#include <PlatformKit/SqliteError.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ostrel {

// One prepared statement. Values reach SQL only through bound parameters ("?1", ":name"):
// there is no call that pastes text into a statement. Parameters are numbered from 1,
// columns from 0. Every failure throws SqliteError. Move-only; use it on one thread at a time,
// and not after its database is gone.
class SqliteStatement {
public:
    SqliteStatement(SqliteStatement&&) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) noexcept;
    ~SqliteStatement();

    SqliteStatement& bindNull(int index);
    SqliteStatement& bindInt(int index, std::int64_t value);
    SqliteStatement& bindDouble(int index, double value);
    SqliteStatement& bindText(int index, std::string_view value);
    SqliteStatement& bindBlob(int index, std::span<const std::uint8_t> value);
    // Binds text, or NULL for an empty optional.
    SqliteStatement& bindOptionalText(int index, const std::optional<std::string>& value);

    // By name, with its prefix: ":name", "@name" or "$name". An unknown name throws misuse.
    SqliteStatement& bindNull(std::string_view name);
    SqliteStatement& bindInt(std::string_view name, std::int64_t value);
    SqliteStatement& bindDouble(std::string_view name, double value);
    SqliteStatement& bindText(std::string_view name, std::string_view value);
    SqliteStatement& bindBlob(std::string_view name, std::span<const std::uint8_t> value);

    // Advances to the next row: true when a row is ready to read, false when done.
    [[nodiscard]] bool step();
    // Steps to the end, for statements that return no rows.
    void run();
    // Makes the statement ready to step again; bindings are kept until clearBindings().
    void reset();
    void clearBindings();

    int columnCount() const;
    std::string columnName(int column) const;
    bool isNull(int column) const;
    std::int64_t columnInt(int column) const;
    double columnDouble(int column) const;
    std::string columnText(int column) const;
    // The same text without a copy: valid until the next step(), reset() or read of another
    // type from the same column.
    std::string_view columnTextView(int column) const;
    std::vector<std::uint8_t> columnBlob(int column) const;
    // Empty when the column is NULL.
    std::optional<std::int64_t> columnOptionalInt(int column) const;
    std::optional<std::string> columnOptionalText(int column) const;

private:
    friend class SqliteDatabase;
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    SqliteStatement(sqlite3* database, sqlite3_stmt* statement);
    int parameterIndex(std::string_view name) const;
    void check(int result, const char* what) const;
    void checkColumn(int column) const;

    sqlite3* m_database;
    std::unique_ptr<sqlite3_stmt, Finalizer> m_statement;
};

}
