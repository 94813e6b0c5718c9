/*
 * Keeps what the library remembers about opening and reading documents: the recent list, reading
 * positions, the content last read and the state of each pointer, and it lists where pointers'
 * files are. Direct writes run inside change(), while queueMarkRead hands its work to the
 * database's queue; both ways of marking read end in markReadInTransaction. A local path is put
 * together from the root's grant and the pointer's relative path. Where a pointer could have
 * several rows, rowid order decides between them, but the winner is not the same in every method.
 */
#include <ProjectKit/LocalProjectStore.h>

#include "LibraryTablesPrivate.h"

#include <ProjectKit/PathRules.h>
#include <ProjectKit/ProjectStoreError.h>

#include <PlatformKit/FileDisplayText.h>

namespace ostrel {

using namespace library;

namespace {

// An empty relative path means the root is the file itself, so the folder comes back without a
// trailing slash. "/a" and "b.md" give "/a/b.md"; "/" and "b.md" give "/b.md", not "//b.md".
std::string joinedPath(std::string_view folder, std::string_view relative)
{
    if (relative.empty())
        return std::string(folder);
    // One allocation per path: the whole library's paths are joined at every start.
    std::string path;
    path.reserve(folder.size() + 1 + relative.size());
    path += folder;
    if (folder != "/")
        path += '/';
    path += relative;
    return path;
}

}

// Records the opening and trims the list in the same change, so the table does not grow past
// kRecentLimit.
void LocalProjectStore::noteOpened(const Uuid& pointerID, LibraryDate at)
{
    change([&] {
        save(m_database, LocalRecentRecord { pointerID, at });
        // LIMIT -1 sets no upper bound and is there because SQLite accepts OFFSET only after a
        // LIMIT. With a limit of 3 and five rows, the three newest are skipped and the other two
        // deleted. The order matches recents(), so what goes is the tail of the list shown.
        auto statement = m_database.prepare("DELETE FROM local.LocalRecentRecord WHERE rowid IN (SELECT rowid FROM "
                                            "local.LocalRecentRecord ORDER BY openedAt DESC, rowid LIMIT -1 OFFSET ?1)");
        statement.bindInt(1, static_cast<std::int64_t>(kRecentLimit));
        statement.run();
    });
}

std::vector<RecentFile> LocalProjectStore::recents()
{
    auto rows = fetchAll(m_database, "SELECT pointerId, openedAt FROM local.LocalRecentRecord ORDER BY openedAt DESC, rowid",
        [](const SqliteStatement& s) { return LocalRecentRecord { columnUuid(s, 0), libraryDateFromSeconds(s.columnDouble(1)) }; });
    // States are fetched in one query for the recent pointers alone, rather than one query per row
    // in the loop below.
    auto stateRows = fetchAll(m_database,
        "SELECT pointerId, state FROM local.LocalStateRecord WHERE pointerId IN "
        "(SELECT pointerId FROM local.LocalRecentRecord) ORDER BY rowid",
        [](const SqliteStatement& s) { return std::pair(columnUuid(s, 0), s.columnText(1)); });
    std::unordered_map<Uuid, std::optional<PointerState>> stateOf;
    // try_emplace keeps the first row by rowid, whereas states() lets the last one decide. An
    // unknown raw value is stored as an empty optional and later counts as available.
    for (const auto& [id, raw] : stateRows)
        stateOf.try_emplace(id, pointerStateFromRawValue(raw));

    std::vector<RecentFile> result;
    for (const auto& recent : rows) {
        // A recent whose pointer is gone is left out of the result, but its row stays in the
        // table; this method deletes nothing.
        auto record = pointer(recent.pointerId);
        if (!record)
            continue;
        // A repository file has no local path to build, so it is listed before the grant and state
        // checks and is reported as available.
        if (auto remote = record->repoFile()) {
            result.push_back({ recent.pointerId, remote->name(), remote->owner + "/" + remote->repo + "/" + remote->path,
                RecentFile::State::available, recent.openedAt, remote });
            continue;
        }
        auto grantRecord = grant(record->rootId);
        if (!grantRecord || !root(record->rootId))
            continue;
        std::string path = joinedPath(grantRecord->lastKnownPath, record->relativePath);
        // Only missing and accessNeeded turn an entry to missing. Other states, such as moved,
        // changed or inTrash, and a pointer without a state row leave it available.
        auto state = RecentFile::State::available;
        if (auto entry = stateOf.find(recent.pointerId); entry != stateOf.end() && entry->second
            && (*entry->second == PointerState::missing || *entry->second == PointerState::accessNeeded))
            state = RecentFile::State::missing;
        result.push_back({ recent.pointerId, fileDisplayText(lastPathComponent(path)), path, state, recent.openedAt, std::nullopt });
    }
    return result;
}

void LocalProjectStore::removeRecent(const Uuid& pointerID)
{
    change([&] { executeWithUuid(m_database, "DELETE FROM local.LocalRecentRecord WHERE pointerId = ?1", pointerID); });
}

std::optional<ReadingPosition> LocalProjectStore::readingPosition(const Uuid& pointerID)
{
    auto rows = fetchByUuid(m_database,
        "SELECT anchorLine, anchorOffset FROM main.ReadingStateRecord WHERE pointerId = ?1 ORDER BY rowid LIMIT 1",
        pointerID, [](const SqliteStatement& s) { return ReadingPosition { s.columnInt(0), s.columnDouble(1) }; });
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

void LocalProjectStore::setReadingPosition(const ReadingPosition& position, const Uuid& pointerID)
{
    change([&] {
        auto rows = fetchByUuid(m_database,
            "SELECT pointerId, anchorLine, anchorOffset, tocOpen FROM main.ReadingStateRecord WHERE pointerId = ?1 "
            "ORDER BY rowid LIMIT 1",
            pointerID, [](const SqliteStatement& s) {
                // tocOpen is read although it is not changed here, so that saving the whole record
                // writes back the value it had.
                return ReadingStateRecord { columnUuid(s, 0), s.columnInt(1), s.columnDouble(2), s.columnInt(3) != 0 };
            });
        if (!rows.empty()) {
            auto record = rows.front();
            // An unchanged position writes nothing; the return leaves only the lambda, not
            // change().
            if (record.anchorLine == position.line && record.anchorOffset == position.offset)
                return;
            record.anchorLine = position.line;
            record.anchorOffset = position.offset;
            save(m_database, record);
            return;
        }
        // The first position stored for a pointer also creates its record, with tocOpen starting
        // as true.
        save(m_database, ReadingStateRecord { pointerID, position.line, position.offset, true });
    });
}

std::unordered_map<Uuid, PointerState> LocalProjectStore::states()
{
    auto statement = m_database.prepare("SELECT pointerId, state FROM local.LocalStateRecord ORDER BY rowid");
    std::unordered_map<Uuid, PointerState> result;
    // Sized once: a pointer has one state record, and the whole library's are read at every start.
    auto count = m_database.prepare("SELECT count(*) FROM local.LocalStateRecord");
    // The count only sizes the map, so a wrong or absent count would cost rehashing, not
    // correctness.
    if (count.step())
        result.reserve(static_cast<std::size_t>(count.columnInt(0)));
    while (statement.step()) {
        // The last record fetched for a pointer decides; one that names no state leaves none.
        auto id = columnUuid(statement, 0);
        if (auto state = pointerStateFromRawValue(statement.columnTextView(1)))
            result.insert_or_assign(id, *state);
        else
            result.erase(id);
    }
    return result;
}

void LocalProjectStore::markRead(const Uuid& pointerID, const ContentDigest& content)
{
    change([&] { markReadInTransaction(pointerID, content); });
}

// Same effect as markRead, but done later on the queue. The ID and digest are captured by value
// because the caller's references may be gone by then; the store itself is captured as a bare
// pointer and must still exist when the work runs. finishQueuedWrites waits for such work.
void LocalProjectStore::queueMarkRead(const Uuid& pointerID, const ContentDigest& content, WriteDone done)
{
    m_database.queueTransaction([this, pointerID, content](SqliteDatabase&) { markReadInTransaction(pointerID, content); },
        std::move(done));
}

void LocalProjectStore::finishQueuedWrites()
{
    m_database.waitForQueuedWrites();
}

// Opens no transaction of its own: markRead and queueMarkRead each supply one. An unknown pointer
// throws before anything is written.
void LocalProjectStore::markReadInTransaction(const Uuid& pointerID, const ContentDigest& content)
{
    auto record = pointer(pointerID);
    if (!record)
        throw ProjectStoreError(ProjectStoreErrorCode::unknownPointer);
    const std::string& hash = content.sha256;
    record->lastReadHash = hash;
    record->lastReadAt = libraryNow();
    save(m_database, *record);
    auto states = fetchByUuid(m_database,
        std::string("SELECT ") + kStateColumns + " FROM local.LocalStateRecord WHERE pointerId = ?1 ORDER BY rowid LIMIT 1",
        pointerID, readState);
    // An existing record is reused so that fields not set below, such as modifiedAt, keep their
    // values.
    LocalStateRecord state = states.empty() ? LocalStateRecord(pointerID, "current") : states.front();
    state.state = "current";
    state.observedHash = hash;
    state.size = content.size;
    save(m_database, state);
    // The document's "moved" notices are settled by reading it.
    executeWithUuid(m_database, "DELETE FROM local.LocalNoticeRecord WHERE pointerId = ?1 AND kind = 'moved'", pointerID);
}

LocalProjectStore::PointerTable LocalProjectStore::paths()
{
    return readPaths(m_database);
}

LocalProjectStore::PointerTable LocalProjectStore::readPaths(SqliteDatabase& database)
{
    // The inner join leaves out pointers whose root has no grant. If a root has several grants,
    // the one with the lowest rowid comes first and try_emplace below ignores the rest.
    auto statement = database.prepare("SELECT p.id, p.relativePath, g.lastKnownPath FROM main.PointerRecord p "
                                      "JOIN local.LocalGrantRecord g ON g.rootId = p.rootId ORDER BY p.rowid, g.rowid");
    PointerTable result;
    auto count = database.prepare("SELECT count(*) FROM main.PointerRecord");
    if (count.step())
        result.reserve(static_cast<std::size_t>(count.columnInt(0)));
    while (statement.step()) {
        // The text views belong to the current row, so joinedPath must copy them into its own
        // string before the next step().
        result.try_emplace(columnUuid(statement, 0), joinedPath(statement.columnTextView(2), statement.columnTextView(1)));
    }
    return result;
}

}
