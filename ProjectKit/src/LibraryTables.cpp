/*
 * Creates the library's tables and moves records in and out of them. Tables live in two schemas of
 * one connection, `main` and `local`, and statements name the schema they write to. A record
 * passes through a save function into its row and comes back through a column list and the reader
 * that matches it by position. The bind and column helpers fix how ids, dates and optional values
 * are stored, so both directions have to use them alike. Transactions are left to the caller.
 */
#include "LibraryTablesPrivate.h"

namespace ostrel::library {

namespace {

// The UNIQUE ids are what the upserts' ON CONFLICT clauses rely on. No foreign keys or triggers
// are declared, so deleting a project, pointer or label leaves the rows that refer to it, and the
// caller has to delete those as well. IF NOT EXISTS leaves an existing table as it is: a column
// added here does not reach a database that already has the table. The partial index on
// remoteOwner serves just those queries whose condition rules out NULL.
constexpr const char* kPortableSchema = R"sql(
CREATE TABLE IF NOT EXISTS main.RootRecord (id TEXT NOT NULL UNIQUE, kind TEXT NOT NULL, displayName TEXT NOT NULL,
  originDeviceId TEXT, isFolder INTEGER);
CREATE TABLE IF NOT EXISTS main.PointerRecord (id TEXT NOT NULL UNIQUE, rootId TEXT NOT NULL,
  relativePath TEXT NOT NULL, lastReadAt REAL, lastReadHash TEXT, remoteOwner TEXT, remoteRepo TEXT, remoteRef TEXT,
  remoteSHA TEXT);
CREATE INDEX IF NOT EXISTS main.PointerRecordRoot ON PointerRecord (rootId, relativePath);
-- The GitHub pointers are read at every start: a few rows among all the library's.
CREATE INDEX IF NOT EXISTS main.PointerRecordRemote ON PointerRecord (remoteOwner) WHERE remoteOwner IS NOT NULL;
CREATE TABLE IF NOT EXISTS main.ReadingStateRecord (pointerId TEXT NOT NULL UNIQUE, anchorLine INTEGER NOT NULL,
  anchorOffset REAL NOT NULL, tocOpen INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS main.ProjectRecord (id TEXT NOT NULL UNIQUE, name TEXT NOT NULL, sortKey REAL NOT NULL,
  createdAt REAL NOT NULL, icon TEXT, tint TEXT);
CREATE TABLE IF NOT EXISTS main.NodeRecord (id TEXT NOT NULL UNIQUE, projectId TEXT NOT NULL, parentId TEXT,
  sortKey REAL NOT NULL, kind TEXT NOT NULL, title TEXT, pointerId TEXT, icon TEXT);
CREATE INDEX IF NOT EXISTS main.NodeRecordPlace ON NodeRecord (projectId, parentId, sortKey);
CREATE INDEX IF NOT EXISTS main.NodeRecordParent ON NodeRecord (parentId);
CREATE INDEX IF NOT EXISTS main.NodeRecordPointer ON NodeRecord (pointerId);
CREATE INDEX IF NOT EXISTS main.NodeRecordKind ON NodeRecord (kind);
CREATE TABLE IF NOT EXISTS main.LabelRecord (id TEXT NOT NULL UNIQUE, name TEXT NOT NULL, tint TEXT NOT NULL,
  sortKey REAL NOT NULL, icon TEXT);
CREATE TABLE IF NOT EXISTS main.LabelAssignmentRecord (id TEXT NOT NULL UNIQUE, pointerId TEXT NOT NULL,
  labelId TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS main.LabelAssignmentRecordLabel ON LabelAssignmentRecord (labelId);
)sql";

// Tables keyed by rootId or pointerId hold at most one row for each, while LocalSeenRecord has no
// unique column and can hold repeats. The indexes on lastKnownPath and fileIdentity are not
// unique, so a lookup by either may find several grants.
constexpr const char* kLocalSchema = R"sql(
CREATE TABLE IF NOT EXISTS local.LocalGrantRecord (rootId TEXT NOT NULL UNIQUE, bookmark BLOB NOT NULL,
  lastKnownPath TEXT NOT NULL, fileIdentity TEXT);
CREATE INDEX IF NOT EXISTS local.LocalGrantRecordPath ON LocalGrantRecord (lastKnownPath);
CREATE INDEX IF NOT EXISTS local.LocalGrantRecordIdentity ON LocalGrantRecord (fileIdentity);
CREATE TABLE IF NOT EXISTS local.LocalRecentRecord (pointerId TEXT NOT NULL UNIQUE, openedAt REAL NOT NULL);
CREATE TABLE IF NOT EXISTS local.LocalStateRecord (pointerId TEXT NOT NULL UNIQUE, state TEXT NOT NULL,
  observedHash TEXT, modifiedAt REAL, size INTEGER);
CREATE TABLE IF NOT EXISTS local.DeviceRecord (id TEXT NOT NULL UNIQUE, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS local.LocalPointerRefRecord (pointerId TEXT NOT NULL UNIQUE, bookmark BLOB NOT NULL,
  lastKnownPath TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS local.LocalNoticeRecord (id TEXT NOT NULL UNIQUE, rootId TEXT, pointerId TEXT,
  relativePath TEXT NOT NULL, kind TEXT NOT NULL, name TEXT NOT NULL, newPath TEXT, fileCount INTEGER, at REAL NOT NULL);
CREATE INDEX IF NOT EXISTS local.LocalNoticeRecordPointer ON LocalNoticeRecord (pointerId);
CREATE TABLE IF NOT EXISTS local.LocalSeenRecord (rootId TEXT NOT NULL, relativePath TEXT NOT NULL, bookmark BLOB,
  size INTEGER, lastSeenAt REAL NOT NULL);
CREATE INDEX IF NOT EXISTS local.LocalSeenRecordRoot ON LocalSeenRecord (rootId);
)sql";

}

// A database must already be attached under the name `local`, or the second script fails. Running
// this again after a partial run creates just what is still absent.
void createSchema(SqliteDatabase& database)
{
    database.execute(kPortableSchema);
    database.execute(kLocalSchema);
}

// Looks for RootRecord alone, the first table the portable script creates; it says nothing about
// the other tables or the `local` schema. Nothing is created, so it can be asked before
// createSchema.
bool hasPortableSchema(SqliteDatabase& database)
{
    auto statement = database.prepare("SELECT count(*) FROM main.sqlite_schema WHERE type = 'table' AND name = 'RootRecord'");
    return statement.step() && statement.columnInt(0) > 0;
}

// Ids are stored as text and compared by SQLite byte for byte, so every id has to be written in
// the spelling toString gives. An id stored in another letter case would not be found.
void bindUuid(SqliteStatement& statement, int index, const Uuid& id)
{
    statement.bindText(index, id.toString());
}

// An empty id is stored as NULL, which "=" does not match in SQL: a query for nodes without a
// parent needs "IS" instead.
void bindOptionalUuid(SqliteStatement& statement, int index, const std::optional<Uuid>& id)
{
    if (id)
        statement.bindText(index, id->toString());
    else
        statement.bindNull(index);
}

// Stores seconds since the epoch as REAL, the form columnOptionalDate reads back.
void bindOptionalDate(SqliteStatement& statement, int index, const std::optional<LibraryDate>& date)
{
    if (date)
        statement.bindDouble(index, secondsSinceEpoch(*date));
    else
        statement.bindNull(index);
}

void bindOptionalInt(SqliteStatement& statement, int index, const std::optional<std::int64_t>& value)
{
    if (value)
        statement.bindInt(index, *value);
    else
        statement.bindNull(index);
}

Uuid columnUuid(const SqliteStatement& statement, int column)
{
    // A malformed id reads as the nil UUID, which matches no record.
    return Uuid::fromString(statement.columnTextView(column)).value_or(Uuid());
}

// Both NULL and a malformed id read as empty, whereas columnUuid turns a malformed one into the
// nil UUID.
std::optional<Uuid> columnOptionalUuid(const SqliteStatement& statement, int column)
{
    if (statement.isNull(column))
        return std::nullopt;
    return Uuid::fromString(statement.columnTextView(column));
}

std::optional<LibraryDate> columnOptionalDate(const SqliteStatement& statement, int column)
{
    // Checked first because SQLite reads NULL as 0.0, which would turn a missing date into the
    // epoch.
    if (statement.isNull(column))
        return std::nullopt;
    return libraryDateFromSeconds(statement.columnDouble(column));
}

// The readers fetch by position, counted from 0, so the order in each list has to match its
// reader. In kPointerColumns, for example, rootId is column 1 and remoteSHA is column 8. A new
// column needs a change to the schema, the list, the reader and the save function together.
const char* const kRootColumns = "id, kind, displayName, originDeviceId, isFolder";
const char* const kPointerColumns
    = "id, rootId, relativePath, lastReadAt, lastReadHash, remoteOwner, remoteRepo, remoteRef, remoteSHA";
const char* const kGrantColumns = "rootId, bookmark, lastKnownPath, fileIdentity";
const char* const kNodeColumns = "id, projectId, parentId, sortKey, kind, title, pointerId, icon";
const char* const kLabelColumns = "id, name, tint, sortKey, icon";
const char* const kProjectColumns = "id, name, sortKey, createdAt, icon, tint";
const char* const kStateColumns = "pointerId, state, observedHash, modifiedAt, size";

RootRecord readRoot(const SqliteStatement& s)
{
    RootRecord record;
    record.id = columnUuid(s, 0);
    record.kind = s.columnText(1);
    record.displayName = s.columnText(2);
    record.originDeviceId = columnOptionalUuid(s, 3);
    // Three states: NULL leaves isFolder unset, 0 is false and any other number is true.
    if (auto value = s.columnOptionalInt(4))
        record.isFolder = *value != 0;
    return record;
}

// The statement must have selected kPointerColumns and stand on a row. The four remote fields are
// read one by one, with no check that they are set together.
PointerRecord readPointer(const SqliteStatement& s)
{
    PointerRecord record(columnUuid(s, 0), columnUuid(s, 1), s.columnText(2));
    record.lastReadAt = columnOptionalDate(s, 3);
    record.lastReadHash = s.columnOptionalText(4);
    record.remoteOwner = s.columnOptionalText(5);
    record.remoteRepo = s.columnOptionalText(6);
    record.remoteRef = s.columnOptionalText(7);
    record.remoteSHA = s.columnOptionalText(8);
    return record;
}

LocalGrantRecord readGrant(const SqliteStatement& s)
{
    // Values fill the record by position, so this order has to follow its fields as well as
    // kGrantColumns.
    return { columnUuid(s, 0), s.columnBlob(1), s.columnText(2), s.columnOptionalText(3) };
}

// The kind is passed on as the stored text, without checking that it is a known one. A NULL
// parentId gives a node with no parent; a malformed parentId reads the same way.
NodeRecord readNode(const SqliteStatement& s)
{
    return { columnUuid(s, 0), columnUuid(s, 1), columnOptionalUuid(s, 2), s.columnDouble(3), s.columnText(4),
        s.columnOptionalText(5), columnOptionalUuid(s, 6), s.columnOptionalText(7) };
}

LabelRecord readLabel(const SqliteStatement& s)
{
    return { columnUuid(s, 0), s.columnText(1), s.columnText(2), s.columnDouble(3), s.columnOptionalText(4) };
}

ProjectRecord readProject(const SqliteStatement& s)
{
    // createdAt is NOT NULL in the schema, so it is converted directly, without the check for NULL
    // that the optional dates need.
    return { columnUuid(s, 0), s.columnText(1), s.columnDouble(2), libraryDateFromSeconds(s.columnDouble(3)),
        s.columnOptionalText(4), s.columnOptionalText(5) };
}

LocalStateRecord readState(const SqliteStatement& s)
{
    // The id and state are required; the other three columns may be NULL and then stay empty in
    // the record.
    LocalStateRecord record(columnUuid(s, 0), s.columnText(1));
    record.observedHash = s.columnOptionalText(2);
    record.modifiedAt = columnOptionalDate(s, 3);
    record.size = s.columnOptionalInt(4);
    return record;
}

void save(SqliteDatabase& database, const RootRecord& r)
{
    // On a conflict the existing row is updated in place and keeps its rowid. INSERT OR REPLACE
    // would delete it and add a new one, which would change its place in rowid order.
    auto s = database.prepare("INSERT INTO main.RootRecord (id, kind, displayName, originDeviceId, isFolder) "
                              "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (id) DO UPDATE SET kind = excluded.kind, "
                              "displayName = excluded.displayName, originDeviceId = excluded.originDeviceId, "
                              "isFolder = excluded.isFolder");
    bindUuid(s, 1, r.id);
    s.bindText(2, r.kind);
    s.bindText(3, r.displayName);
    bindOptionalUuid(s, 4, r.originDeviceId);
    // Unset becomes NULL, false 0 and true 1, the three states readRoot tells apart.
    bindOptionalInt(s, 5, r.isFolder ? std::optional<std::int64_t>(*r.isFolder ? 1 : 0) : std::nullopt);
    s.run();
}

// Every column but the id is overwritten, so an empty optional clears what was stored. To change
// one field, read the whole record, change it and save it; a record filled in just partly would
// erase lastReadAt or the remote fields.
void save(SqliteDatabase& database, const PointerRecord& r)
{
    auto s = database.prepare(
        "INSERT INTO main.PointerRecord (id, rootId, relativePath, lastReadAt, lastReadHash, remoteOwner, remoteRepo, "
        "remoteRef, remoteSHA) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (id) DO UPDATE SET "
        "rootId = excluded.rootId, relativePath = excluded.relativePath, lastReadAt = excluded.lastReadAt, "
        "lastReadHash = excluded.lastReadHash, remoteOwner = excluded.remoteOwner, remoteRepo = excluded.remoteRepo, "
        "remoteRef = excluded.remoteRef, remoteSHA = excluded.remoteSHA");
    bindUuid(s, 1, r.id);
    bindUuid(s, 2, r.rootId);
    s.bindText(3, r.relativePath);
    bindOptionalDate(s, 4, r.lastReadAt);
    s.bindOptionalText(5, r.lastReadHash);
    s.bindOptionalText(6, r.remoteOwner);
    s.bindOptionalText(7, r.remoteRepo);
    s.bindOptionalText(8, r.remoteRef);
    s.bindOptionalText(9, r.remoteSHA);
    s.run();
}

// The conflict is on pointerId, so a pointer has one reading state and a later save replaces the
// earlier.
void save(SqliteDatabase& database, const ReadingStateRecord& r)
{
    auto s = database.prepare("INSERT INTO main.ReadingStateRecord (pointerId, anchorLine, anchorOffset, tocOpen) "
                              "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (pointerId) DO UPDATE SET "
                              "anchorLine = excluded.anchorLine, anchorOffset = excluded.anchorOffset, "
                              "tocOpen = excluded.tocOpen");
    bindUuid(s, 1, r.pointerId);
    s.bindInt(2, r.anchorLine);
    s.bindDouble(3, r.anchorOffset);
    s.bindInt(4, r.tocOpen ? 1 : 0);
    s.run();
}

// The creation date is overwritten like the rest, so an update has to carry the original createdAt
// along.
void save(SqliteDatabase& database, const ProjectRecord& r)
{
    auto s = database.prepare("INSERT INTO main.ProjectRecord (id, name, sortKey, createdAt, icon, tint) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (id) DO UPDATE SET name = excluded.name, "
                              "sortKey = excluded.sortKey, createdAt = excluded.createdAt, icon = excluded.icon, "
                              "tint = excluded.tint");
    bindUuid(s, 1, r.id);
    s.bindText(2, r.name);
    s.bindDouble(3, r.sortKey);
    s.bindDouble(4, secondsSinceEpoch(r.createdAt));
    s.bindOptionalText(5, r.icon);
    s.bindOptionalText(6, r.tint);
    s.run();
}

// Saving a node with another parentId, projectId or sortKey moves it. Nodes below it are separate
// rows with their own projectId, so moving a subtree to another project means saving each of them
// too.
void save(SqliteDatabase& database, const NodeRecord& r)
{
    auto s = database.prepare(
        "INSERT INTO main.NodeRecord (id, projectId, parentId, sortKey, kind, title, pointerId, icon) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (id) DO UPDATE SET projectId = excluded.projectId, "
        "parentId = excluded.parentId, sortKey = excluded.sortKey, kind = excluded.kind, title = excluded.title, "
        "pointerId = excluded.pointerId, icon = excluded.icon");
    bindUuid(s, 1, r.id);
    bindUuid(s, 2, r.projectId);
    bindOptionalUuid(s, 3, r.parentId);
    s.bindDouble(4, r.sortKey);
    s.bindText(5, r.kind);
    s.bindOptionalText(6, r.title);
    bindOptionalUuid(s, 7, r.pointerId);
    s.bindOptionalText(8, r.icon);
    s.run();
}

// Only the id is unique. The name is stored as given, neither trimmed nor compared here, so two
// labels may share a name unless the caller checks first.
void save(SqliteDatabase& database, const LabelRecord& r)
{
    auto s = database.prepare("INSERT INTO main.LabelRecord (id, name, tint, sortKey, icon) VALUES (?1, ?2, ?3, ?4, ?5) "
                              "ON CONFLICT (id) DO UPDATE SET name = excluded.name, tint = excluded.tint, "
                              "sortKey = excluded.sortKey, icon = excluded.icon");
    bindUuid(s, 1, r.id);
    s.bindText(2, r.name);
    s.bindText(3, r.tint);
    s.bindDouble(4, r.sortKey);
    s.bindOptionalText(5, r.icon);
    s.run();
}

// The conflict is on the assignment's own id, not on the pair: two records with different ids can
// link the same pointer and label.
void save(SqliteDatabase& database, const LabelAssignmentRecord& r)
{
    auto s = database.prepare("INSERT INTO main.LabelAssignmentRecord (id, pointerId, labelId) VALUES (?1, ?2, ?3) "
                              "ON CONFLICT (id) DO UPDATE SET pointerId = excluded.pointerId, labelId = excluded.labelId");
    bindUuid(s, 1, r.id);
    bindUuid(s, 2, r.pointerId);
    bindUuid(s, 3, r.labelId);
    s.run();
}

// Conflicts on rootId, so a root holds one grant and a new bookmark replaces the old one along
// with its path and identity.
void save(SqliteDatabase& database, const LocalGrantRecord& r)
{
    auto s = database.prepare("INSERT INTO local.LocalGrantRecord (rootId, bookmark, lastKnownPath, fileIdentity) "
                              "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (rootId) DO UPDATE SET bookmark = excluded.bookmark, "
                              "lastKnownPath = excluded.lastKnownPath, fileIdentity = excluded.fileIdentity");
    bindUuid(s, 1, r.rootId);
    s.bindBlob(2, r.bookmark);
    s.bindText(3, r.lastKnownPath);
    s.bindOptionalText(4, r.fileIdentity);
    s.run();
}

// One row for each pointer: opening a file again moves its openedAt instead of adding an entry.
void save(SqliteDatabase& database, const LocalRecentRecord& r)
{
    auto s = database.prepare("INSERT INTO local.LocalRecentRecord (pointerId, openedAt) VALUES (?1, ?2) "
                              "ON CONFLICT (pointerId) DO UPDATE SET openedAt = excluded.openedAt");
    bindUuid(s, 1, r.pointerId);
    s.bindDouble(2, secondsSinceEpoch(r.openedAt));
    s.run();
}

// The statement is prepared once here and kept for the saver's lifetime, so the saver has to be
// gone before the database is closed.
template<>
RecordSaver<LocalStateRecord>::RecordSaver(SqliteDatabase& database)
    : m_statement(database.prepare("INSERT INTO local.LocalStateRecord (pointerId, state, observedHash, modifiedAt, size) "
                                   "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (pointerId) DO UPDATE SET state = excluded.state, "
                                   "observedHash = excluded.observedHash, modifiedAt = excluded.modifiedAt, "
                                   "size = excluded.size"))
{
}

template<>
void RecordSaver<LocalStateRecord>::save(const LocalStateRecord& r)
{
    auto& s = m_statement;
    // SQLite refuses new bindings on a statement that has been run and not reset. All five
    // parameters are then bound again, empty ones as NULL, so no value from the record before
    // carries over.
    s.reset();
    bindUuid(s, 1, r.pointerId);
    s.bindText(2, r.state);
    s.bindOptionalText(3, r.observedHash);
    bindOptionalDate(s, 4, r.modifiedAt);
    bindOptionalInt(s, 5, r.size);
    s.run();
}

// Prepares a statement for this one record; a loop over many should keep a RecordSaver instead.
void save(SqliteDatabase& database, const LocalStateRecord& r)
{
    RecordSaver<LocalStateRecord>(database).save(r);
}

void save(SqliteDatabase& database, const DeviceRecord& r)
{
    auto s = database.prepare("INSERT INTO local.DeviceRecord (id, name) VALUES (?1, ?2) "
                              "ON CONFLICT (id) DO UPDATE SET name = excluded.name");
    bindUuid(s, 1, r.id);
    s.bindText(2, r.name);
    s.run();
}

template<>
RecordSaver<LocalPointerRefRecord>::RecordSaver(SqliteDatabase& database)
    : m_statement(database.prepare("INSERT INTO local.LocalPointerRefRecord (pointerId, bookmark, lastKnownPath) "
                                   "VALUES (?1, ?2, ?3) ON CONFLICT (pointerId) DO UPDATE SET bookmark = excluded.bookmark, "
                                   "lastKnownPath = excluded.lastKnownPath"))
{
}

// Works like the LocalStateRecord saver: reset, bind every parameter, run. The bookmark column is
// NOT NULL here, so a saved reference needs one.
template<>
void RecordSaver<LocalPointerRefRecord>::save(const LocalPointerRefRecord& r)
{
    auto& s = m_statement;
    s.reset();
    bindUuid(s, 1, r.pointerId);
    s.bindBlob(2, r.bookmark);
    s.bindText(3, r.lastKnownPath);
    s.run();
}

void save(SqliteDatabase& database, const LocalPointerRefRecord& r)
{
    RecordSaver<LocalPointerRefRecord>(database).save(r);
}

// The conflict is on the notice's own id, so one pointer can have several notices. rootId,
// pointerId, newPath and fileCount may be empty and are stored as NULL.
void save(SqliteDatabase& database, const LocalNoticeRecord& r)
{
    auto s = database.prepare(
        "INSERT INTO local.LocalNoticeRecord (id, rootId, pointerId, relativePath, kind, name, newPath, fileCount, at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (id) DO UPDATE SET rootId = excluded.rootId, "
        "pointerId = excluded.pointerId, relativePath = excluded.relativePath, kind = excluded.kind, "
        "name = excluded.name, newPath = excluded.newPath, fileCount = excluded.fileCount, at = excluded.at");
    bindUuid(s, 1, r.id);
    bindOptionalUuid(s, 2, r.rootId);
    bindOptionalUuid(s, 3, r.pointerId);
    s.bindText(4, r.relativePath);
    s.bindText(5, r.kind);
    s.bindText(6, r.name);
    s.bindOptionalText(7, r.newPath);
    bindOptionalInt(s, 8, r.fileCount);
    s.bindDouble(9, secondsSinceEpoch(r.at));
    s.run();
}

// With no ON CONFLICT clause, saving the same root and path twice leaves two rows; a caller that
// wants one has to delete the earlier row first.
void insert(SqliteDatabase& database, const LocalSeenRecord& r)
{
    auto s = database.prepare("INSERT INTO local.LocalSeenRecord (rootId, relativePath, bookmark, size, lastSeenAt) "
                              "VALUES (?1, ?2, ?3, ?4, ?5)");
    bindUuid(s, 1, r.rootId);
    s.bindText(2, r.relativePath);
    // The bookmark may be missing in this table, unlike in LocalGrantRecord and
    // LocalPointerRefRecord, where the column is NOT NULL.
    if (r.bookmark)
        s.bindBlob(3, *r.bookmark);
    else
        s.bindNull(3);
    bindOptionalInt(s, 4, r.size);
    s.bindDouble(5, secondsSinceEpoch(r.lastSeenAt));
    s.run();
}

// For statements that return no rows, such as a delete by id. The SQL has to take the id as its
// first parameter; the number of rows changed is not reported, so an id that matches nothing
// passes unnoticed.
void executeWithUuid(SqliteDatabase& database, const std::string& sql, const Uuid& id)
{
    auto statement = database.prepare(sql);
    bindUuid(statement, 1, id);
    statement.run();
}

}
