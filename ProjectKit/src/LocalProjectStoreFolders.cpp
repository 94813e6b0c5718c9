/*
 * Turns folders and files on disk into tree nodes of a project, lists the files of a watched
 * folder, and works out where documents can be read. Adding runs inside one change, so root,
 * pointer and node are saved together or not at all. Listing and scanning first read the database
 * on the calling side, then hand copied values to the worker pool for the slow disk and bookmark
 * work. A folder that could not be read has its gaps filled from the files seen earlier. The last
 * part lists folder grants with their use and removes those that are free.
 */
#include <ProjectKit/LocalProjectStore.h>

#include "LibraryTablesPrivate.h"

#include <ProjectKit/FolderListing.h>
#include <ProjectKit/PathRules.h>
#include <ProjectKit/ProjectStoreError.h>

#include <PlatformKit/Text.h>

#include <algorithm>
#include <unordered_set>

namespace ostrel {

using namespace library;

namespace {

// A grant copied out of the database, so that the worker can resolve it without a connection.
struct ScanGrant {
    Bytes bookmark;
    std::string path;
    bool isFolder = false;
};

struct ScanPointer {
    Uuid id;
    Uuid rootID;
    std::string relativePath;
};

std::unordered_map<Uuid, ScanLocation> locateAll(BookmarkService* bookmarks,
    std::unordered_map<Uuid, ScanGrant> grants, std::unordered_map<Uuid, std::string> ownPaths,
    std::vector<ScanPointer> pointers);

// The sibling after which addNode puts a new node, or nothing when the parent has no children yet.
// It relies on childNodes returning them in sibling order.
std::optional<Uuid> lastChild(const std::vector<NodeRecord>& children)
{
    if (children.empty())
        return std::nullopt;
    return children.back().id;
}

}

// Adding to projects.

Uuid LocalProjectStore::addWatchedFolder(const std::filesystem::path& folder, const Uuid& project,
    const std::optional<Uuid>& parent)
{
    return change([&] {
        Uuid rootID = addRootInTransaction(folder);
        auto own = fetchByUuid(m_database,
            "SELECT id FROM main.PointerRecord WHERE rootId = ?1 AND relativePath = '' ORDER BY rowid LIMIT 1", rootID,
            [](const SqliteStatement& s) { return columnUuid(s, 0); });
        // The pointer with an empty relative path stands for the folder itself. It is reused if
        // present, so a folder watched from two places has two nodes but one pointer.
        Uuid folderPointer;
        if (own.empty()) {
            PointerRecord record(Uuid::random(), rootID, "");
            save(m_database, record);
            folderPointer = record.id;
        } else {
            folderPointer = own.front();
        }
        return addNode(TreeNode::Kind::watchedFolder, std::nullopt, folderPointer, project, parent,
            lastChild(childNodes(project, parent)));
    });
}

Uuid LocalProjectStore::addFile(const std::filesystem::path& file, const std::optional<Bytes>& bookmark, const Uuid& project,
    const std::optional<Uuid>& parent)
{
    return change([&] {
        Uuid pointerID = registerPointer(file, bookmark);
        return addNode(TreeNode::Kind::filePointer, std::nullopt, pointerID, project, parent,
            lastChild(childNodes(project, parent)));
    });
}

// Adds the given files at the end of the parent's children and returns the ids of the nodes made.
// Paths that lead out of the folder, or that are already among the children, are skipped silently,
// so the result can be shorter than the input.
std::vector<Uuid> LocalProjectStore::addFolderFiles(const std::vector<std::string>& relativePaths,
    const std::filesystem::path& folder, const Uuid& project, const std::optional<Uuid>& parent)
{
    return change([&] {
        // Checked here because the nodes below are saved directly and do not pass through addNode.
        if (!projectRecord(project))
            throw ProjectStoreError(ProjectStoreErrorCode::unknownProject);
        Uuid rootID = addRootInTransaction(folder);
        std::string folderPath = normalisedPath(folder);

        // Both tables are read once before the loop, so a large folder does not cost several
        // queries for each file. If two pointers share a path, the one with the higher rowid wins.
        std::unordered_map<std::string, Uuid> byRelativePath;
        for (const auto& record : fetchByUuid(m_database,
                 "SELECT id, relativePath FROM main.PointerRecord WHERE rootId = ?1 ORDER BY rowid", rootID,
                 [](const SqliteStatement& s) { return std::pair(columnUuid(s, 0), s.columnText(1)); }))
            byRelativePath.insert_or_assign(record.second, record.first);
        // Pointers that are a root of their own, keyed by the path of their grant. They let a file
        // that was added singly before its folder be found again.
        std::unordered_map<std::string, Uuid> byAbsolutePath;
        for (const auto& record : fetchAll(m_database,
                 "SELECT p.id, (SELECT g.lastKnownPath FROM local.LocalGrantRecord g WHERE g.rootId = p.rootId "
                 "ORDER BY g.rowid LIMIT 1) FROM main.PointerRecord p WHERE p.relativePath = '' ORDER BY p.rowid",
                 [](const SqliteStatement& s) { return std::pair(columnUuid(s, 0), s.columnOptionalText(1)); })) {
            if (record.second)
                byAbsolutePath.insert_or_assign(*record.second, record.first);
        }

        auto children = childNodes(project, parent);
        std::unordered_set<Uuid> present;
        for (const auto& child : children) {
            if (child.pointerId)
                present.insert(*child.pointerId);
        }
        // New nodes are numbered upwards from the last child: after a last key of 4.0 they get
        // 5.0, 6.0 and so on, and an empty parent starts at 0.0.
        double nextKey = children.empty() ? 0.0 : children.back().sortKey + 1.0;

        std::vector<Uuid> added;
        // Access to the folder is held over the whole loop, since a bookmark may be made for each
        // new file beneath it.
        auto lease = m_bookmarks.acquire(folder);
        for (const auto& relative : relativePaths) {
            // Only files beneath the folder are taken: no "..", no link leading out of it.
            auto fileURL = pathBeneath(folder, relative);
            if (!fileURL || relative.empty())
                continue;
            // Built from the normalised folder path and the relative text, so that it compares
            // equal to the paths stored with the grants. The URL from pathBeneath serves the check
            // and the bookmark only.
            std::string absolute = folderPath + "/" + relative;
            std::optional<Uuid> pointerID;
            // A file with a grant of its own is matched before the pointer below this folder, so
            // the document keeps the pointer it was first given.
            if (auto entry = byAbsolutePath.find(absolute); entry != byAbsolutePath.end())
                pointerID = entry->second;
            else if (auto entry = byRelativePath.find(relative); entry != byRelativePath.end())
                pointerID = entry->second;
            if (!pointerID) {
                PointerRecord record(Uuid::random(), rootID, relative);
                save(m_database, record);
                // A failed bookmark is tolerated, but a database error must go on up, or the
                // change would be committed with a record lacking.
                try {
                    save(m_database, LocalPointerRefRecord { record.id, m_bookmarks.make(*fileURL), absolute });
                } catch (const SqliteError&) {
                    throw;
                } catch (...) {
                    // The document is still reached through its folder.
                }
                // Entered at once, so that a path given twice in the input finds this pointer
                // instead of making a second one.
                byRelativePath.insert_or_assign(relative, record.id);
                pointerID = record.id;
            }
            // The insert both tests and records. A file already shown under this parent is passed
            // over without using up a sort key.
            if (!present.insert(*pointerID).second)
                continue;
            NodeRecord node { Uuid::random(), project, parent, nextKey, "filePointer", std::nullopt, *pointerID, std::nullopt };
            save(m_database, node);
            added.push_back(node.id);
            nextKey += 1.0;
        }
        lease.reset();
        return added;
    });
}

// Listing and scanning.

Task<std::vector<std::string>> LocalProjectStore::folderListing(Uuid watchedFolderPointer, bool includingText)
{
    // The store may be destroyed while the worker runs. This copy of the flag outlives it and can
    // still be read afterwards.
    auto alive = m_alive;
    // Needs the database, so it runs before the wait. It throws if the folder is missing.
    auto place = location(watchedFolderPointer);
    auto scan = co_await onWorker(
        m_pool,
        [](BookmarkService* bookmarks, FileLocation folder, bool text) {
            return bookmarks->withAccess(folder.scopeURL, [&] { return FolderListing::scan(folder.url, text); });
        },
        &m_bookmarks, place, includingText);
    // A complete scan needs nothing more from the store, so it is returned without asking whether
    // the store is still there.
    if (scan.unreadable.empty())
        co_return std::move(scan.files);
    if (!*alive)
        throw Cancelled();
    co_return withUnreadableFiles(std::move(scan), rootID(watchedFolderPointer));
}

// Adds to an incomplete scan the recorded files that lie below its unreadable folders, then sorts
// the whole again.
std::vector<std::string> LocalProjectStore::withUnreadableFiles(FolderListing::Scan scan, const Uuid& rootID)
{
    // A folder that may not be read is not a folder whose files are gone: the files last seen
    // below it stay listed, so that they open on the lock page and raise no notice.
    auto below = [&](const std::string& path) {
        // The slash after the folder's name is required: "a/b" takes in "a/b/c.md" but not
        // "a/bc.md". An empty entry means the watched folder itself could not be read, and then
        // every recorded path counts as below.
        return std::any_of(scan.unreadable.begin(), scan.unreadable.end(), [&](const std::string& folder) {
            return folder.empty() || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
        });
    };
    std::unordered_set<std::string> listed(scan.files.begin(), scan.files.end());
    auto& files = scan.files;
    for (auto& path : fetchByUuid(m_database,
             "SELECT relativePath FROM local.LocalSeenRecord WHERE rootId = ?1 ORDER BY rowid", rootID,
             [](const SqliteStatement& s) { return s.columnText(0); })) {
        // Recorded files obey the same limit as a scan. Those with the lowest rowids are taken
        // first.
        if (files.size() >= FolderListing::limit)
            break;
        // The set takes a copy of the path before the string is moved into the list. The test on
        // the set keeps out a file that the scan did find.
        if (below(path) && listed.insert(path).second)
            files.push_back(std::move(path));
    }
    // The recorded files were appended at the end, so the order has to be made anew.
    std::stable_sort(files.begin(), files.end(), LocalizedStandardLess());
    return std::move(files);
}

// Finds the folder's present place first, which may also refresh its grant, and joins the relative
// path to that. A path that leads out of the folder is reported as missing.
std::filesystem::path LocalProjectStore::fileURL(const std::string& relativePath, const Uuid& watchedFolderPointer)
{
    auto place = location(watchedFolderPointer);
    auto url = pathBeneath(place.url, relativePath);
    if (!url)
        throw ProjectStoreError(ProjectStoreErrorCode::missing);
    return *url;
}

// Reads the tables whole and leaves the matching to locateAll on a worker. After the wait only the
// finished table is used, so no check of the alive flag is needed.
Task<std::unordered_map<Uuid, ScanLocation>> LocalProjectStore::scanLocations()
{
    std::unordered_set<Uuid> folderRoots;
    for (const auto& id : fetchAll(m_database, "SELECT id FROM main.RootRecord WHERE isFolder = 1",
             [](const SqliteStatement& s) { return columnUuid(s, 0); }))
        folderRoots.insert(id);
    std::unordered_map<Uuid, ScanGrant> grants;
    // try_emplace keeps the first row for a root, the same one that grant() picks with its LIMIT
    // 1.
    for (auto& record : fetchAll(m_database, std::string("SELECT ") + kGrantColumns + " FROM local.LocalGrantRecord ORDER BY rowid", readGrant))
        grants.try_emplace(record.rootId, ScanGrant { std::move(record.bookmark), record.lastKnownPath, folderRoots.contains(record.rootId) });
    std::unordered_map<Uuid, std::string> ownPaths;
    for (auto& [id, path] : fetchAll(m_database, "SELECT pointerId, lastKnownPath FROM local.LocalPointerRefRecord ORDER BY rowid",
             [](const SqliteStatement& s) { return std::pair(columnUuid(s, 0), s.columnText(1)); }))
        ownPaths.try_emplace(id, std::move(path));
    // Pointers with a remote owner are left out of the scan.
    auto pointers = fetchAll(m_database,
        "SELECT id, rootId, relativePath FROM main.PointerRecord WHERE remoteOwner IS NULL ORDER BY rowid",
        [](const SqliteStatement& s) { return ScanPointer { columnUuid(s, 0), columnUuid(s, 1), s.columnText(2) }; });

    auto table = co_await onWorker(m_pool, &locateAll, &m_bookmarks, std::move(grants), std::move(ownPaths),
        std::move(pointers));
    co_return table;
}

namespace {

// Gives each pointer the path to read and the folder whose access opens it. It works on its
// arguments alone and so can run off the store's thread. Pointers for which no grant helps are
// absent from the result.
std::unordered_map<Uuid, ScanLocation> locateAll(BookmarkService* bookmarks,
    std::unordered_map<Uuid, ScanGrant> grants, std::unordered_map<Uuid, std::string> ownPaths,
    std::vector<ScanPointer> pointers)
{
    // The innermost granted folder above a path is found by walking up its folders, so each
    // document costs its depth rather than the number of grants.
    std::unordered_map<std::string, std::filesystem::path> folders;
    // Each distinct folder path is resolved once. A folder that does not resolve is left out, and
    // the walk upwards then goes on to a granted folder further out.
    for (const auto& [rootID, scanGrant] : grants) {
        if (!scanGrant.isFolder || folders.contains(scanGrant.path))
            continue;
        if (auto resolved = bookmarks->resolve(scanGrant.bookmark))
            folders.emplace(scanGrant.path, resolved->url);
    }
    // For "/a/b/c.md" this tries "/a/b", then "/a", and stops at the leading slash. The path
    // itself is not tried, so a folder does not cover itself.
    auto innermostFolder = [&](const std::string& path) -> const std::filesystem::path* {
        std::string_view rest = path;
        while (true) {
            auto slash = rest.rfind('/');
            if (slash == std::string_view::npos || slash == 0)
                return nullptr;
            rest = rest.substr(0, slash);
            if (auto found = folders.find(std::string(rest)); found != folders.end())
                return &found->second;
        }
    };

    std::unordered_map<Uuid, ScanLocation> result;
    for (const auto& scanPointer : pointers) {
        auto scanGrant = grants.find(scanPointer.rootID);
        if (scanGrant == grants.end())
            continue;
        // The path stored for the pointer comes first, then the grant's path joined with the
        // relative one. These are last known paths; whether the file is there is not checked here.
        std::string path;
        if (auto own = ownPaths.find(scanPointer.id); own != ownPaths.end())
            path = own->second;
        else if (!scanPointer.relativePath.empty())
            path = scanGrant->second.path + "/" + scanPointer.relativePath;
        else
            path = scanGrant->second.path;
        if (const auto* folder = innermostFolder(path)) {
            result.insert_or_assign(scanPointer.id, ScanLocation { path, *folder });
            continue;
        }
        // Below a root the only way in is a folder grant, and none was usable. A pointer that is
        // the root itself can still be opened by its own bookmark.
        if (!scanPointer.relativePath.empty())
            continue;
        if (auto resolved = bookmarks->resolve(scanGrant->second.bookmark))
            result.insert_or_assign(scanPointer.id, ScanLocation { resolved->url, resolved->url });
    }
    return result;
}

}

// Folder grants.

std::vector<FolderGrant> LocalProjectStore::folderGrants()
{
    auto grants = fetchAll(m_database,
        "SELECT g.rootId, g.lastKnownPath FROM local.LocalGrantRecord g WHERE g.rootId IN "
        "(SELECT id FROM main.RootRecord WHERE isFolder = 1) ORDER BY g.rowid",
        [](const SqliteStatement& s) { return std::pair(columnUuid(s, 0), s.columnText(1)); });
    // Documents below each folder. The folder's own pointer, with its empty relative path, is not
    // counted, and a root without documents has no row and is shown as 0.
    std::unordered_map<Uuid, std::int64_t> counts;
    for (const auto& [rootID, count] : fetchAll(m_database,
             "SELECT rootId, count(*) FROM main.PointerRecord WHERE relativePath <> '' GROUP BY rootId",
             [](const SqliteStatement& s) { return std::pair(columnUuid(s, 0), s.columnInt(1)); }))
        counts[rootID] = count;
    // Roots whose own pointer is used by a watched folder node in some project.
    std::unordered_set<Uuid> watched;
    for (const auto& rootID : fetchAll(m_database,
             "SELECT DISTINCT p.rootId FROM main.PointerRecord p WHERE p.relativePath = '' AND p.id IN "
             "(SELECT pointerId FROM main.NodeRecord WHERE kind = 'watchedFolder' AND pointerId IS NOT NULL)",
             [](const SqliteStatement& s) { return columnUuid(s, 0); }))
        watched.insert(rootID);

    std::vector<FolderGrant> result;
    result.reserve(grants.size());
    for (const auto& [rootID, path] : grants) {
        auto count = counts.find(rootID);
        result.push_back({ rootID, path, count == counts.end() ? 0 : count->second, watched.contains(rootID) });
    }
    std::stable_sort(result.begin(), result.end(),
        [](const FolderGrant& a, const FolderGrant& b) { return localizedStandardCompare(a.path, b.path) < 0; });
    return result;
}

// Gives up a folder grant together with its pointers and root. A root that is not listed as a
// folder is refused as unknown, and one still in use is refused too.
void LocalProjectStore::removeGrant(const Uuid& rootID)
{
    change([&] {
        // The use is read inside the same change as the deletes, so the decision and the removal
        // see the same library.
        auto grants = folderGrants();
        auto entry = std::find_if(grants.begin(), grants.end(), [&](const FolderGrant& g) { return g.id == rootID; });
        if (entry == grants.end())
            throw ProjectStoreError(ProjectStoreErrorCode::unknownNode);
        if (entry->inUse())
            throw ProjectStoreError(ProjectStoreErrorCode::folderInUse);
        executeWithUuid(m_database, "DELETE FROM main.PointerRecord WHERE rootId = ?1", rootID);
        executeWithUuid(m_database, "DELETE FROM local.LocalGrantRecord WHERE rootId = ?1", rootID);
        executeWithUuid(m_database, "DELETE FROM main.RootRecord WHERE id = ?1", rootID);
    });
}

}
