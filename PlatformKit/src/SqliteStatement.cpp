/*
 * Wraps one prepared statement: values are bound by index or name, step() moves to the next row,
 * and the column methods read that row. Result codes from binding and stepping go through check(),
 * which turns failures into SqliteError. Parameters count from 1 and columns from 0. SQLite
 * refuses a bind after a step until reset() is called, and reset() leaves the bound values in
 * place.
 */
#include <PlatformKit/SqliteStatement.h>

#include <sqlite3.h>

#include <utility>

namespace ostrel {

void SqliteStatement::Finalizer::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

SqliteStatement::SqliteStatement(sqlite3* database, sqlite3_stmt* statement)
    : m_database(database)
    , m_statement(statement)
{
}

SqliteStatement::SqliteStatement(SqliteStatement&&) noexcept = default;
SqliteStatement& SqliteStatement::operator=(SqliteStatement&&) noexcept = default;
SqliteStatement::~SqliteStatement() = default;

void SqliteStatement::check(int result, const char* what) const
{
    if (result == SQLITE_OK)
        return;
    // This is the general text for the code. The connection's more detailed message replaces it
    // only while its latest error has the same code, since another call on that connection may
    // have overwritten it.
    std::string message = std::string("SQLite: ") + what + ": " + sqlite3_errstr(result);
    if (sqlite3_errcode(m_database) == result)
        message = std::string("SQLite: ") + what + ": " + sqlite3_errmsg(m_database);
    throw SqliteError(SqliteErrorCode::sqlite, std::move(message), result);
}

void SqliteStatement::checkColumn(int column) const
{
    // With three columns, 0 to 2 pass while -1 and 3 throw. SQLite leaves an out-of-range read
    // undefined, so the column readers come here first. Whether a row is current is not checked.
    if (column < 0 || column >= sqlite3_column_count(m_statement.get()))
        throw SqliteError(SqliteErrorCode::misuse, "SQLite: no column " + std::to_string(column), SQLITE_RANGE);
}

int SqliteStatement::parameterIndex(std::string_view name) const
{
    // A string_view need not end in a zero byte, which SQLite's lookup requires. The name includes
    // its prefix, as in ":id".
    std::string terminated(name);
    int index = sqlite3_bind_parameter_index(m_statement.get(), terminated.c_str());
    // Real parameters start at 1, so 0 can only mean not found.
    if (index == 0)
        throw SqliteError(SqliteErrorCode::misuse, "SQLite: no parameter named " + terminated, SQLITE_RANGE);
    return index;
}

SqliteStatement& SqliteStatement::bindNull(int index)
{
    check(sqlite3_bind_null(m_statement.get(), index), "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindInt(int index, std::int64_t value)
{
    check(sqlite3_bind_int64(m_statement.get(), index, value), "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindDouble(int index, double value)
{
    check(sqlite3_bind_double(m_statement.get(), index, value), "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindText(int index, std::string_view value)
{
    // A null data pointer would bind NULL; an empty string must stay an empty string.
    static const char empty = '\0';
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the caller's buffer may go
    // away before step().
    check(sqlite3_bind_text64(m_statement.get(), index, value.empty() ? &empty : value.data(), value.size(),
              SQLITE_TRANSIENT, SQLITE_UTF8),
        "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int index, std::span<const std::uint8_t> value)
{
    // An empty span may hold a null pointer, which would bind NULL; a zero-length zeroblob stays
    // an empty blob.
    if (value.empty()) {
        check(sqlite3_bind_zeroblob(m_statement.get(), index, 0), "bind");
        return *this;
    }
    check(sqlite3_bind_blob64(m_statement.get(), index, value.data(), value.size(), SQLITE_TRANSIENT), "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindOptionalText(int index, const std::optional<std::string>& value)
{
    return value ? bindText(index, *value) : bindNull(index);
}

SqliteStatement& SqliteStatement::bindNull(std::string_view name)
{
    return bindNull(parameterIndex(name));
}

SqliteStatement& SqliteStatement::bindInt(std::string_view name, std::int64_t value)
{
    return bindInt(parameterIndex(name), value);
}

SqliteStatement& SqliteStatement::bindDouble(std::string_view name, double value)
{
    return bindDouble(parameterIndex(name), value);
}

SqliteStatement& SqliteStatement::bindText(std::string_view name, std::string_view value)
{
    return bindText(parameterIndex(name), value);
}

SqliteStatement& SqliteStatement::bindBlob(std::string_view name, std::span<const std::uint8_t> value)
{
    return bindBlob(parameterIndex(name), value);
}

bool SqliteStatement::step()
{
    int result = sqlite3_step(m_statement.get());
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    // Leave the statement reusable; the error stays in `result`.
    sqlite3_reset(m_statement.get());
    check(result, "step");
    return false;
}

void SqliteStatement::run()
{
    while (step()) {
    }
}

void SqliteStatement::reset()
{
    // sqlite3_reset repeats the last step's error, which step() has already thrown.
    sqlite3_reset(m_statement.get());
}

// Sets the parameters back to NULL, which reset() does not do.
void SqliteStatement::clearBindings()
{
    sqlite3_clear_bindings(m_statement.get());
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement.get());
}

std::string SqliteStatement::columnName(int column) const
{
    checkColumn(column);
    const char* name = sqlite3_column_name(m_statement.get(), column);
    // SQLite returns null here when it runs out of memory.
    return name ? name : "";
}

bool SqliteStatement::isNull(int column) const
{
    checkColumn(column);
    return sqlite3_column_type(m_statement.get(), column) == SQLITE_NULL;
}

// NULL reads as 0 here; columnOptionalInt() tells the two apart.
std::int64_t SqliteStatement::columnInt(int column) const
{
    checkColumn(column);
    return sqlite3_column_int64(m_statement.get(), column);
}

double SqliteStatement::columnDouble(int column) const
{
    checkColumn(column);
    return sqlite3_column_double(m_statement.get(), column);
}

std::string SqliteStatement::columnText(int column) const
{
    return std::string(columnTextView(column));
}

// The view points into SQLite's own memory: it ends with the next step(), reset() or converting
// read of the same column. columnText() copies it out.
std::string_view SqliteStatement::columnTextView(int column) const
{
    checkColumn(column);
    // Text first, then its size: the size call must follow the conversion.
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement.get(), column));
    int size = sqlite3_column_bytes(m_statement.get(), column);
    if (!text)
        return {};
    return std::string_view(text, static_cast<std::size_t>(size));
}

std::vector<std::uint8_t> SqliteStatement::columnBlob(int column) const
{
    checkColumn(column);
    auto data = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_statement.get(), column));
    int size = sqlite3_column_bytes(m_statement.get(), column);
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both give an
    // empty vector.
    if (!data || size <= 0)
        return {};
    return std::vector<std::uint8_t>(data, data + size);
}

std::optional<std::int64_t> SqliteStatement::columnOptionalInt(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return columnInt(column);
}

std::optional<std::string> SqliteStatement::columnOptionalText(int column) const
{
    // The type is tested before the text is read, because a conversion can leave the reported type
    // undefined.
    if (isNull(column))
        return std::nullopt;
    return columnText(column);
}

}
