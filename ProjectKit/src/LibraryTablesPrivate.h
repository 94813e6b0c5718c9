#pragma once

#include <ProjectKit/LibraryRecords.h>

#include <PlatformKit/SqliteDatabase.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Row access to the library's tables. Statements bind every value; "first fetched" is rowid
// order; writes are upserts on the record's unique field, never a delete-and-insert.
namespace ostrel::library {

// Creates whichever of the fourteen tables and their indexes are missing.
void createSchema(SqliteDatabase& database);
bool hasPortableSchema(SqliteDatabase& database);

void bindUuid(SqliteStatement& statement, int index, const Uuid& id);
void bindOptionalUuid(SqliteStatement& statement, int index, const std::optional<Uuid>& id);
void bindOptionalDate(SqliteStatement& statement, int index, const std::optional<LibraryDate>& date);
void bindOptionalInt(SqliteStatement& statement, int index, const std::optional<std::int64_t>& value);
Uuid columnUuid(const SqliteStatement& statement, int column);
std::optional<Uuid> columnOptionalUuid(const SqliteStatement& statement, int column);
std::optional<LibraryDate> columnOptionalDate(const SqliteStatement& statement, int column);

// Column lists in record field order, for "SELECT <columns> FROM <table> ...".
extern const char* const kRootColumns;
extern const char* const kPointerColumns;
extern const char* const kGrantColumns;
extern const char* const kNodeColumns;
extern const char* const kLabelColumns;
extern const char* const kProjectColumns;
extern const char* const kStateColumns;

RootRecord readRoot(const SqliteStatement& statement);
PointerRecord readPointer(const SqliteStatement& statement);
LocalGrantRecord readGrant(const SqliteStatement& statement);
NodeRecord readNode(const SqliteStatement& statement);
LabelRecord readLabel(const SqliteStatement& statement);
ProjectRecord readProject(const SqliteStatement& statement);
LocalStateRecord readState(const SqliteStatement& statement);

void save(SqliteDatabase& database, const RootRecord& record);
void save(SqliteDatabase& database, const PointerRecord& record);
void save(SqliteDatabase& database, const ReadingStateRecord& record);
void save(SqliteDatabase& database, const ProjectRecord& record);
void save(SqliteDatabase& database, const NodeRecord& record);
void save(SqliteDatabase& database, const LabelRecord& record);
void save(SqliteDatabase& database, const LabelAssignmentRecord& record);
void save(SqliteDatabase& database, const LocalGrantRecord& record);
void save(SqliteDatabase& database, const LocalRecentRecord& record);
void save(SqliteDatabase& database, const LocalStateRecord& record);
void save(SqliteDatabase& database, const DeviceRecord& record);
void save(SqliteDatabase& database, const LocalPointerRefRecord& record);
void save(SqliteDatabase& database, const LocalNoticeRecord& record);
// Saves many records of one table through one statement prepared once, so that a pass writing
// thousands of rows in one transaction does not parse the same SQL for each. For the tables a
// reconciliation pass writes per pointer: LocalStateRecord and LocalPointerRefRecord.
template<typename Record>
class RecordSaver {
public:
    explicit RecordSaver(SqliteDatabase& database);
    void save(const Record& record);

private:
    SqliteStatement m_statement;
};

// Seen files have no unique field: this always adds a row.
void insert(SqliteDatabase& database, const LocalSeenRecord& record);

// Runs "SELECT <columns> FROM <table> WHERE ..." with one bound UUID and reads every row.
template<typename Reader>
auto fetchByUuid(SqliteDatabase& database, const std::string& sql, const Uuid& id, Reader read)
{
    auto statement = database.prepare(sql);
    bindUuid(statement, 1, id);
    std::vector<decltype(read(statement))> rows;
    while (statement.step())
        rows.push_back(read(statement));
    return rows;
}

template<typename Reader>
auto fetchAll(SqliteDatabase& database, const std::string& sql, Reader read)
{
    auto statement = database.prepare(sql);
    std::vector<decltype(read(statement))> rows;
    while (statement.step())
        rows.push_back(read(statement));
    return rows;
}

void executeWithUuid(SqliteDatabase& database, const std::string& sql, const Uuid& id);

}
