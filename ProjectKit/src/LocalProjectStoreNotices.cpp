/*
 * Keeps the notices about watched folders and the stored paths that must follow when a folder
 * moves. Notices, grants, seen files and pointer references are rows of the local database, while
 * roots and pointers sit in the main one. A pointer or seen file is stored relative to its root,
 * and the root's grant holds the absolute path, so relocateFolder has to join the two to decide
 * what changes. The search methods at the end gather what is known of a pointer's file and the
 * folders to look in.
 */
#include <ProjectKit/LocalProjectStore.h>

#include <PlatformKit/FileDisplayText.h>

#include "LibraryTablesPrivate.h"

#include <ProjectKit/PathRules.h>
#include <ProjectKit/ProjectStoreError.h>


namespace ostrel {

using namespace library;

namespace {

// The part after the final "/", a trailing "/" ignored.
std::string lastComponent(std::string_view path)
{
    // Stops at one character, so "/" itself is not stripped to nothing.
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    return lastPathComponent(path);
}

// "lies in": equal, or beneath with a "/" after the prefix.
bool liesIn(std::string_view path, std::string_view folder)
{
    // The character after the prefix decides: "/a/bc" starts with "/a/b" but does not lie in it,
    // because "c" follows and not "/". The size test comes first so that the index stays inside
    // the path.
    return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

// As liesIn, but a path does not lie in itself. A match promises a "/" right after the folder,
// which callers count on when they drop one character with substr(1).
bool liesStrictlyIn(std::string_view path, std::string_view folder)
{
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// The caller must have checked that path starts with prefix; a longer prefix makes substr throw.
// The "/" stays on the rest: "/a/b/c" after "/a" gives "/b/c", and equal paths give an empty
// string.
std::string restAfter(std::string_view path, std::string_view prefix)
{
    return std::string(path.substr(prefix.size()));
}

struct SeenRow {
    std::int64_t rowid;
    std::string relativePath;
    std::optional<Bytes> bookmark;
};

}

// Newest first, with rowid settling equal times.
std::vector<Notice> LocalProjectStore::notices()
{
    auto statement = m_database.prepare("SELECT id, rootId, pointerId, kind, name, newPath, fileCount, at "
                                        "FROM local.LocalNoticeRecord ORDER BY at DESC, rowid");
    std::vector<Notice> result;
    while (statement.step()) {
        auto kind = noticeKindFromRawValue(statement.columnText(3));
        // A kind this code does not know is left out of the list, and its row stays in the table.
        if (!kind)
            continue;
        Notice notice;
        notice.id = columnUuid(statement, 0);
        notice.rootID = columnOptionalUuid(statement, 1);
        notice.pointerID = columnOptionalUuid(statement, 2);
        notice.kind = *kind;
        // Kept as the file was named; shown as text.
        notice.name = fileDisplayText(statement.columnText(4));
        notice.newPath = statement.columnOptionalText(5);
        notice.fileCount = statement.columnOptionalInt(6);
        // A row without a date is still listed, with a default LibraryDate in its place.
        notice.at = columnOptionalDate(statement, 7).value_or(LibraryDate());
        result.push_back(std::move(notice));
    }
    return result;
}

void LocalProjectStore::dismissNotice(const Uuid& notice)
{
    change([&] { executeWithUuid(m_database, "DELETE FROM local.LocalNoticeRecord WHERE id = ?1", notice); });
}

void LocalProjectStore::clearNotices()
{
    change([&] { m_database.execute("DELETE FROM local.LocalNoticeRecord"); });
}

// Throws unknownPointer when there is no such pointer, so inside change() callers stop before they
// write.
Uuid LocalProjectStore::rootID(const Uuid& pointerID)
{
    auto record = pointer(pointerID);
    if (!record)
        throw ProjectStoreError(ProjectStoreErrorCode::unknownPointer);
    return record->rootId;
}

// Keeps at most one standing notice for a root: while one is there, further reports change
// nothing, and after it is dismissed the next report adds a new one. The second argument is not
// read.
void LocalProjectStore::reportFolderGone(const Uuid& pointerID, bool)
{
    change([&] {
        auto root = rootID(pointerID);
        auto standing = m_database.prepare(
            "SELECT COUNT(*) FROM local.LocalNoticeRecord WHERE rootId = ?1 AND kind = 'folderGone'");
        bindUuid(standing, 1, root);
        if (standing.step() && standing.columnInt(0) != 0)
            return;
        auto seen = m_database.prepare("SELECT COUNT(*) FROM local.LocalSeenRecord WHERE rootId = ?1");
        bindUuid(seen, 1, root);
        // The number of files last recorded as seen under the root stands for what went with the
        // folder.
        std::int64_t fileCount = seen.step() ? seen.columnInt(0) : 0;
        auto table = paths();
        LocalNoticeRecord notice;
        notice.rootId = root;
        notice.pointerId = pointerID;
        notice.kind = "folderGone";
        auto found = table.find(pointerID);
        notice.name = found != table.end() ? lastComponent(found->second) : "Folder";
        notice.fileCount = fileCount;
        notice.at = libraryNow();
        save(m_database, notice);
    });
}

// Counts notices by root first, then hands the counts to the watched folder pointers of those
// roots. Notices tied to a pointer and folderGone notices are not counted. A folder with none has
// no entry in the result, not a zero.
std::unordered_map<Uuid, std::int64_t> LocalProjectStore::noticeCountsByFolder()
{
    std::unordered_map<Uuid, std::int64_t> perRoot;
    auto statement = m_database.prepare("SELECT rootId FROM local.LocalNoticeRecord "
                                        "WHERE pointerId IS NULL AND rootId IS NOT NULL AND kind <> 'folderGone'");
    while (statement.step()) {
        if (auto root = columnOptionalUuid(statement, 0))
            ++perRoot[*root];
    }
    std::unordered_map<Uuid, std::int64_t> result;
    for (const auto& folder : watchedFolderPointers()) {
        auto record = pointer(folder);
        if (!record)
            continue;
        if (auto count = perRoot.find(record->rootId); count != perRoot.end())
            result[folder] = count->second;
    }
    return result;
}

// Rewrites stored paths after a folder moved from one place to another, in three steps: grants at
// or below the old path, relative paths in roots that contain it, then pointer references. Returns
// the pointers whose files left their root, with their new absolute paths; their records are not
// changed here, so the caller has to deal with them.
std::unordered_map<Uuid, std::filesystem::path> LocalProjectStore::relocateFolder(const std::filesystem::path& from,
    const std::filesystem::path& to)
{
    const std::string oldPath = normalisedPath(from);
    const std::string newPath = normalisedPath(to);
    return change([&] {
        auto grants = fetchAll(m_database,
            std::string("SELECT ") + kGrantColumns + " FROM local.LocalGrantRecord ORDER BY rowid", readGrant);
        std::set<Uuid> moved;
        for (auto& grant : grants) {
            if (!liesIn(grant.lastKnownPath, oldPath))
                continue;
            grant.lastKnownPath = newPath + restAfter(grant.lastKnownPath, oldPath);
            // Equal only when the grant was for the moved folder itself and not for something
            // below it, so just that root takes the new name.
            if (grant.lastKnownPath == newPath) {
                if (auto record = root(grant.rootId)) {
                    // A path ending in "/" has an empty filename; for "/x/New/" the parent path is
                    // "/x/New", which gives "New".
                    record->displayName = to.filename().empty() ? to.parent_path().filename().string()
                                                                : to.filename().string();
                    save(m_database, *record);
                }
            }
            save(m_database, grant);
            // Roots that moved as a whole are skipped below: their files keep the same place
            // relative to the root, so the relative paths still hold.
            moved.insert(grant.rootId);
        }

        std::unordered_map<Uuid, std::filesystem::path> left;
        for (const auto& grant : grants) {
            const auto& folder = grant.lastKnownPath;
            if (moved.contains(grant.rootId) || !liesStrictlyIn(oldPath, folder))
                continue;
            // Roots marked as not being folders hold nothing beneath them. An unset mark, or a
            // root without a record, does not skip the grant.
            if (auto record = root(grant.rootId); record && record->isFolder.has_value() && !*record->isFolder)
                continue;
            // With a root at "/a" and a move from "/a/b", this is "b": the "/" is dropped because
            // stored relative paths have none in front.
            std::string oldRelative = restAfter(oldPath, folder).substr(1);
            // Stays unset when the new place is outside this root. Empty means the moved folder
            // now sits at the root's own path, so the two cases must be kept apart.
            std::optional<std::string> newRelative;
            if (newPath == folder)
                newRelative = "";
            else if (liesStrictlyIn(newPath, folder))
                newRelative = restAfter(newPath, folder).substr(1);

            auto pointers = fetchByUuid(m_database,
                std::string("SELECT ") + kPointerColumns + " FROM main.PointerRecord WHERE rootId = ?1 ORDER BY rowid",
                grant.rootId, readPointer);
            for (auto& record : pointers) {
                if (!liesIn(record.relativePath, oldRelative))
                    continue;
                std::string tail = restAfter(record.relativePath, oldRelative);
                if (newRelative) {
                    // For a move from "b" to "c", "b/x.txt" has the tail "/x.txt" and becomes
                    // "c/x.txt". With an empty new place the "/" is dropped too, giving "x.txt";
                    // otherwise the result would look like an absolute path.
                    record.relativePath = newRelative->empty() && tail.starts_with('/') ? tail.substr(1) : *newRelative + tail;
                    save(m_database, record);
                } else {
                    left[record.id] = std::filesystem::path(newPath + tail);
                }
            }
            auto seen = fetchByUuid(m_database,
                "SELECT rowid, relativePath FROM local.LocalSeenRecord WHERE rootId = ?1 ORDER BY rowid", grant.rootId,
                [](const SqliteStatement& s) { return std::pair(s.columnInt(0), s.columnText(1)); });
            for (const auto& [rowid, relative] : seen) {
                if (!liesIn(relative, oldRelative))
                    continue;
                if (newRelative) {
                    std::string tail = restAfter(relative, oldRelative);
                    std::string rewritten = newRelative->empty() && tail.starts_with('/') ? tail.substr(1) : *newRelative + tail;
                    auto update = m_database.prepare("UPDATE local.LocalSeenRecord SET relativePath = ?1 WHERE rowid = ?2");
                    update.bindText(1, rewritten);
                    update.bindInt(2, rowid);
                    update.run();
                } else {
                    // The file is no longer under this root, so its seen row goes, while a pointer
                    // in the same case is reported in left.
                    auto remove = m_database.prepare("DELETE FROM local.LocalSeenRecord WHERE rowid = ?1");
                    remove.bindInt(1, rowid);
                    remove.run();
                }
            }
        }

        auto refs = fetchAll(m_database, "SELECT pointerId, lastKnownPath FROM local.LocalPointerRefRecord ORDER BY rowid",
            [](const SqliteStatement& s) { return std::pair(columnUuid(s, 0), s.columnText(1)); });
        // References hold absolute paths, so they follow the move whatever root their pointer
        // belongs to.
        for (const auto& [id, path] : refs) {
            if (!liesIn(path, oldPath))
                continue;
            auto update = m_database.prepare("UPDATE local.LocalPointerRefRecord SET lastKnownPath = ?1 WHERE pointerId = ?2");
            update.bindText(1, newPath + restAfter(path, oldPath));
            bindUuid(update, 2, id);
            update.run();
        }
        return left;
    });
}

// Drops the seen row for exactly this path; rows for files beneath it stay. The path is tidied as
// text only, without a look at the disk. With nested grants, each one that contains the path loses
// its own row.
void LocalProjectStore::forgetSeenFiles(const std::filesystem::path& under)
{
    const std::string path = std::filesystem::path(under).lexically_normal().string();
    change([&] {
        auto grants = fetchAll(m_database,
            std::string("SELECT ") + kGrantColumns + " FROM local.LocalGrantRecord ORDER BY rowid", readGrant);
        for (const auto& grant : grants) {
            if (!liesStrictlyIn(path, grant.lastKnownPath))
                continue;
            auto remove = m_database.prepare("DELETE FROM local.LocalSeenRecord WHERE rootId = ?1 AND relativePath = ?2");
            bindUuid(remove, 1, grant.rootId);
            remove.bindText(2, restAfter(path, grant.lastKnownPath).substr(1));
            remove.run();
        }
    });
}

}

namespace ostrel {

// Gathers what can identify a pointer's file: its name, up to two hashes and a size. Returns
// nullopt when the pointer has no path. The last read hash and the last observed one may differ if
// the file changed in between, so both are offered; equal ones merge in the set.
std::optional<SearchTarget> LocalProjectStore::searchTarget(const Uuid& pointerID)
{
    auto table = paths();
    auto path = table.find(pointerID);
    if (path == table.end())
        return std::nullopt;
    SearchTarget target;
    target.name = lastPathComponent(path->second);
    if (auto record = pointer(pointerID); record && record->lastReadHash)
        target.hashes.insert(*record->lastReadHash);
    auto states = library::fetchByUuid(m_database,
        std::string("SELECT ") + library::kStateColumns
            + " FROM local.LocalStateRecord WHERE pointerId = ?1 ORDER BY rowid LIMIT 1",
        pointerID, library::readState);
    if (!states.empty()) {
        if (states.front().observedHash)
            target.hashes.insert(*states.front().observedHash);
        target.size = states.front().size;
    }
    return target;
}

// Lists folder roots in the order of their grants. Only roots marked as folders count, so an unset
// mark leaves a root out here, unlike in relocateFolder.
std::vector<std::filesystem::path> LocalProjectStore::searchFolders()
{
    std::set<Uuid> folders;
    for (const auto& id : library::fetchAll(m_database, "SELECT id FROM main.RootRecord WHERE isFolder = 1",
             [](const SqliteStatement& s) { return library::columnUuid(s, 0); }))
        folders.insert(id);
    std::vector<std::filesystem::path> result;
    for (const auto& grant : library::fetchAll(m_database,
             std::string("SELECT ") + library::kGrantColumns + " FROM local.LocalGrantRecord ORDER BY rowid",
             library::readGrant)) {
        if (!folders.contains(grant.rootId))
            continue;
        // The place comes from the bookmark and not from lastKnownPath; a grant whose bookmark
        // does not resolve is left out.
        if (auto resolved = m_bookmarks.resolve(grant.bookmark))
            result.push_back(resolved->url);
    }
    return result;
}

}
