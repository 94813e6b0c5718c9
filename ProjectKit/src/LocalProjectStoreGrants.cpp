/*
 * Maps paths to stable pointers and pointers back to files that may have moved. Registering a path
 * looks for a file with its own grant, then for the innermost granted folder above it, and makes a
 * new root only when both fail. Finding a file goes in three steps: lookup copies the records,
 * resolve does the bookmark and disk work without the database, and apply writes back what
 * changed. Since the middle step needs no store, it can run on a worker, with lookup before the
 * wait and apply after it.
 */
#include <ProjectKit/LocalProjectStore.h>

#include "LibraryTablesPrivate.h"

#include <ProjectKit/PathRules.h>
#include <ProjectKit/ProjectStoreError.h>

#include <PlatformKit/FileDisplayText.h>

#include <system_error>

namespace ostrel {

using namespace library;

namespace {

std::string displayNameOf(const std::filesystem::path& url)
{
    return fileDisplayText(lastPathComponent(url.string()));
}

// A path given as text may still hold "." or ".." steps; such a path is covered by nothing, so
// "/granted/../elsewhere" never borrows the grant of "/granted".
bool hasDotComponent(std::string_view relative)
{
    // The loop runs while start equals the size too, so that "a/" yields its empty last part.
    // Empty parts count as dots do: "a//b" and the empty string are also refused.
    std::size_t start = 0;
    while (start <= relative.size()) {
        auto end = relative.find('/', start);
        if (end == std::string_view::npos)
            end = relative.size();
        auto component = relative.substr(start, end - start);
        if (component == "." || component == ".." || component.empty())
            return true;
        start = end + 1;
    }
    return false;
}

}

std::optional<PointerRecord> LocalProjectStore::pointer(const Uuid& id)
{
    auto rows = fetchByUuid(m_database,
        std::string("SELECT ") + kPointerColumns + " FROM main.PointerRecord WHERE id = ?1 ORDER BY rowid LIMIT 1", id,
        readPointer);
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

std::optional<RootRecord> LocalProjectStore::root(const Uuid& id)
{
    auto rows = fetchByUuid(m_database,
        std::string("SELECT ") + kRootColumns + " FROM main.RootRecord WHERE id = ?1 ORDER BY rowid LIMIT 1", id,
        readRoot);
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

// The first row by rowid is the one that counts if a root should have more than one grant.
std::optional<LocalGrantRecord> LocalProjectStore::grant(const Uuid& rootID)
{
    auto rows = fetchByUuid(m_database,
        std::string("SELECT ") + kGrantColumns + " FROM local.LocalGrantRecord WHERE rootId = ?1 ORDER BY rowid LIMIT 1",
        rootID, readGrant);
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

// The stored flag decides if it is set. Otherwise a root is taken for a folder when no pointer
// stands for the root itself, which also holds for a root without pointers.
bool LocalProjectStore::isFolderRoot(const Uuid& rootID)
{
    if (auto record = root(rootID); record && record->isFolder)
        return *record->isFolder;
    auto own = fetchByUuid(m_database,
        "SELECT count(*) FROM main.PointerRecord WHERE rootId = ?1 AND relativePath = ''", rootID,
        [](const SqliteStatement& s) { return s.columnInt(0); });
    return own.front() == 0;
}

// Finds the innermost granted folder above a path and the path relative to it. With grants on "/a"
// and "/a/b", "/a/b/c.md" gives the second one and "c.md". The comparison is on stored text, so
// the path must be normalised.
std::optional<std::pair<Uuid, std::string>> LocalProjectStore::coveringGrant(const std::string& path)
{
    auto grants = fetchAll(m_database, "SELECT rootId, lastKnownPath FROM local.LocalGrantRecord ORDER BY rowid",
        [](const SqliteStatement& s) { return std::pair(columnUuid(s, 0), s.columnText(1)); });
    std::optional<std::pair<Uuid, std::string>> best;
    std::size_t bestLength = 0;
    for (const auto& [rootID, grantPath] : grants) {
        // A folder covers what lies strictly beneath it, never its own path; "/" covers nothing.
        auto relative = relativePathIn(path, grantPath);
        if (!relative || relative->empty() || grantPath == "/" || hasDotComponent(*relative))
            continue;
        // The length is compared first because isFolderRoot costs queries. Of two grants with
        // equal length the earlier row stays.
        if (best && grantPath.size() <= bestLength)
            continue;
        if (!isFolderRoot(rootID))
            continue;
        best = std::pair(rootID, *relative);
        bestLength = grantPath.size();
    }
    return best;
}

// Finds the pointer of a file that has its own grant, even if the file was moved to this path
// since. Candidates are gathered from the cheapest and likeliest match to the broadest, and the
// first whose bookmark leads to the path wins.
std::optional<Uuid> LocalProjectStore::existingFilePointer(const std::string& path)
{
    std::vector<LocalGrantRecord> candidates;
    auto byPath = m_database.prepare(std::string("SELECT ") + kGrantColumns
        + " FROM local.LocalGrantRecord WHERE lastKnownPath = ?1 ORDER BY rowid");
    byPath.bindText(1, path);
    while (byPath.step())
        candidates.push_back(readGrant(byPath));
    // The same file may be recorded under an older path. Rows with the path itself are excluded,
    // as they are already in the list.
    if (auto identity = fileIdentity(path)) {
        auto byIdentity = m_database.prepare(std::string("SELECT ") + kGrantColumns
            + " FROM local.LocalGrantRecord WHERE fileIdentity = ?1 AND lastKnownPath <> ?2 ORDER BY rowid");
        byIdentity.bindText(1, *identity);
        byIdentity.bindText(2, path);
        while (byIdentity.step())
            candidates.push_back(readGrant(byIdentity));
    }
    // Grants without a recorded identity cannot be ruled out by a query, so each has to be
    // resolved.
    auto withoutIdentity = m_database.prepare(std::string("SELECT ") + kGrantColumns
        + " FROM local.LocalGrantRecord WHERE fileIdentity IS NULL AND lastKnownPath <> ?1 ORDER BY rowid");
    withoutIdentity.bindText(1, path);
    while (withoutIdentity.step())
        candidates.push_back(readGrant(withoutIdentity));

    for (const auto& candidate : candidates) {
        auto own = fetchByUuid(m_database,
            "SELECT id FROM main.PointerRecord WHERE rootId = ?1 AND relativePath = '' ORDER BY rowid LIMIT 1",
            candidate.rootId, [](const SqliteStatement& s) { return columnUuid(s, 0); });
        // No pointer stands for this root itself, so there is no file pointer to return.
        if (own.empty())
            continue;
        auto resolved = m_bookmarks.resolve(candidate.bookmark);
        // The bookmark has the last word. A grant whose file has moved away is passed over even
        // when its last known path matches.
        if (!resolved || normalisedPath(resolved->url) != path)
            continue;
        // The match came through an old path or a stale bookmark. Going through apply stores the
        // new place, so the next search finds it by path.
        if (candidate.lastKnownPath != path || resolved->isStale) {
            auto found = lookup(own.front());
            apply(resolve(found, m_bookmarks), found);
        }
        return own.front();
    }
    return std::nullopt;
}

Uuid LocalProjectStore::pointerID(const std::filesystem::path& url)
{
    return pointerID(url, std::nullopt);
}

Uuid LocalProjectStore::pointerID(const std::filesystem::path& url, const std::optional<Bytes>& bookmark)
{
    return change([&] { return registerPointer(url, bookmark); });
}

// Returns the pointer for a file and makes one if needed. It saves several records that belong
// together, so callers run it inside a change.
Uuid LocalProjectStore::registerPointer(const std::filesystem::path& url, const std::optional<Bytes>& bookmark)
{
    std::string path = normalisedPath(url);
    // Asked before the folders, so a file that was added singly keeps its pointer when a folder
    // above it is granted later.
    if (auto existing = existingFilePointer(path))
        return *existing;

    auto covering = coveringGrant(path);
    if (!covering) {
        // A bookmark handed in by the caller is used as it is. Making one here may throw, and then
        // the file is not registered, since without a folder above it nothing else would open it.
        Bytes key = bookmark ? *bookmark : m_bookmarks.make(url);
        RootRecord newRoot { Uuid::random(), std::string(kRootKindDeviceLocal), displayNameOf(url), std::nullopt, false };
        save(m_database, newRoot);
        // The empty relative path makes this pointer the root itself, which is how
        // existingFilePointer finds it again.
        PointerRecord newPointer(Uuid::random(), newRoot.id, "");
        save(m_database, newPointer);
        save(m_database, LocalPointerRefRecord { newPointer.id, key, path });
        // The identity is read under the file's own access and lets the file be recognised after
        // it is renamed.
        auto identity = m_bookmarks.withAccess(url, [&] { return fileIdentity(path); });
        save(m_database, LocalGrantRecord { newRoot.id, key, path, identity });
        return newPointer.id;
    }

    const auto& [rootID, relative] = *covering;
    // A document already known below this folder keeps its pointer, and with it its reading state.
    auto statement = m_database.prepare(
        "SELECT id FROM main.PointerRecord WHERE rootId = ?1 AND relativePath = ?2 ORDER BY rowid LIMIT 1");
    bindUuid(statement, 1, rootID);
    statement.bindText(2, relative);
    if (statement.step())
        return columnUuid(statement, 0);

    PointerRecord newPointer(Uuid::random(), rootID, relative);
    save(m_database, newPointer);
    std::optional<Bytes> key = bookmark;
    if (!key) {
        // The bookmark is made while the folder's access is held, because the document has no
        // grant of its own.
        if (auto scope = grantURLCovering(url)) {
            auto lease = m_bookmarks.acquire(*scope);
            try {
                key = m_bookmarks.make(url);
            } catch (...) {
                // Without a bookmark of its own the document is still reached through the folder.
            }
        }
    }
    // The document's own bookmark is an extra here: locationFromOwnBookmark uses it when the way
    // through the folder fails.
    if (key)
        save(m_database, LocalPointerRefRecord { newPointer.id, *key, path });
    return newPointer.id;
}

Uuid LocalProjectStore::addRoot(const std::filesystem::path& folder)
{
    return change([&] { return addRootInTransaction(folder); });
}

// Returns the root for a folder and makes one if the path has no folder grant yet. It must run
// inside a change.
Uuid LocalProjectStore::addRootInTransaction(const std::filesystem::path& folder)
{
    std::string path = normalisedPath(folder);
    auto statement = m_database.prepare(std::string("SELECT ") + kGrantColumns
        + " FROM local.LocalGrantRecord WHERE lastKnownPath = ?1 ORDER BY rowid");
    statement.bindText(1, path);
    std::vector<LocalGrantRecord> grants;
    while (statement.step())
        grants.push_back(readGrant(statement));
    for (auto& existing : grants) {
        // A file root may be recorded at the same path; it must not be turned into a folder.
        if (!isFolderRoot(existing.rootId))
            continue;
        // Adding a folder again renews its bookmark and settles the folder flag if it was unset,
        // while the root id and the pointers below it stay.
        existing.bookmark = m_bookmarks.make(folder);
        save(m_database, existing);
        if (auto record = root(existing.rootId)) {
            record->isFolder = true;
            save(m_database, *record);
        }
        return existing.rootId;
    }
    RootRecord newRoot { Uuid::random(), std::string(kRootKindDeviceLocal), displayNameOf(folder), std::nullopt, true };
    Bytes key = m_bookmarks.make(folder);
    save(m_database, newRoot);
    save(m_database, LocalGrantRecord { newRoot.id, key, path, std::nullopt });
    return newRoot.id;
}

// True for what lies beneath a granted folder, not for the folder itself nor for a file with a
// grant of its own.
bool LocalProjectStore::hasGrant(const std::filesystem::path& url)
{
    return coveringGrant(normalisedPath(url)).has_value();
}

// Returns the folder's present place as its bookmark gives it, which can differ from the last
// known path used for the match.
std::optional<std::filesystem::path> LocalProjectStore::grantURLCovering(const std::filesystem::path& url)
{
    auto covering = coveringGrant(normalisedPath(url));
    if (!covering)
        return std::nullopt;
    auto record = grant(covering->first);
    if (!record)
        return std::nullopt;
    auto resolved = m_bookmarks.resolve(record->bookmark);
    if (!resolved)
        return std::nullopt;
    return resolved->url;
}

// The database part runs before the wait and only the bookmark bytes go to the worker. The path is
// taken as it stands, without normalising. A database error is answered like a path without a
// grant.
Task<std::optional<std::filesystem::path>> LocalProjectStore::grantURLCoveringPath(std::string path)
{
    std::optional<Bytes> bookmark;
    try {
        if (auto covering = coveringGrant(path)) {
            if (auto record = grant(covering->first))
                bookmark = record->bookmark;
        }
    } catch (const SqliteError&) {
        co_return std::nullopt;
    }
    if (!bookmark)
        co_return std::nullopt;
    auto resolved = co_await onWorker(
        m_pool, [](BookmarkService* bookmarks, Bytes bytes) { return bookmarks->resolve(bytes); }, &m_bookmarks,
        std::move(*bookmark));
    if (!resolved)
        co_return std::nullopt;
    co_return resolved->url;
}

// Copies into plain values all that resolve needs. A pointer whose root or grant is lacking is
// reported as unknown, just like a pointer that does not exist.
LocalProjectStore::Lookup LocalProjectStore::lookup(const Uuid& pointerID)
{
    auto record = pointer(pointerID);
    if (!record)
        throw ProjectStoreError(ProjectStoreErrorCode::unknownPointer);
    auto grantRecord = grant(record->rootId);
    if (!grantRecord || !root(record->rootId))
        throw ProjectStoreError(ProjectStoreErrorCode::unknownPointer);
    auto own = fetchByUuid(m_database,
        "SELECT bookmark FROM local.LocalPointerRefRecord WHERE pointerId = ?1 ORDER BY rowid LIMIT 1", pointerID,
        [](const SqliteStatement& s) { return s.columnBlob(0); });
    return Lookup { pointerID, record->rootId, record->relativePath, grantRecord->bookmark, grantRecord->lastKnownPath,
        own.empty() ? std::nullopt : std::optional<Bytes>(own.front()) };
}

bool LocalProjectStore::fileExists(const std::filesystem::path& url)
{
    std::error_code error;
    if (std::filesystem::exists(url, error))
        return true;
    // Behind a folder that may not be searched a file cannot be told from a gone one: it is
    // taken to be there, and reading it says what is wrong.
    return error == std::errc::permission_denied;
}

// The second way to a document, used when its root does not resolve or the file is no longer in
// its place there. The file is then its own scope, and the location is marked as moved.
std::optional<FileLocation> LocalProjectStore::locationFromOwnBookmark(const Lookup& lookup, BookmarkService& bookmarks)
{
    if (!lookup.ownBookmark)
        return std::nullopt;
    auto resolved = bookmarks.resolve(*lookup.ownBookmark);
    if (!resolved)
        return std::nullopt;
    return FileLocation { lookup.pointerID, resolved->url, displayNameOf(resolved->url), true, resolved->url, std::nullopt };
}

// Works from the copied values alone and writes nothing. What the library should learn is returned
// as a refresh, for apply to save.
LocalProjectStore::Found LocalProjectStore::resolve(const Lookup& lookup, BookmarkService& bookmarks)
{
    auto resolved = bookmarks.resolve(lookup.bookmark);
    if (!resolved)
        return Found { locationFromOwnBookmark(lookup, bookmarks), std::nullopt };
    const std::filesystem::path& base = resolved->url;
    std::string current = normalisedPath(base);
    bool moved = current != lookup.lastKnownPath;

    std::optional<Refresh> refresh;
    if (resolved->isStale || moved) {
        Refresh made;
        // A bookmark that cannot be renewed is left empty, and apply then keeps the old one while
        // still storing the new path.
        try {
            made.bookmark = bookmarks.make(base);
        } catch (...) {
        }
        made.identity = bookmarks.withAccess(base, [&] { return fileIdentity(current); });
        made.path = current;
        made.name = displayNameOf(base);
        refresh = std::move(made);
    }

    // A stored relative path that would lead out of its root ("..", a symbolic link out) is
    // treated as not found there.
    auto fileURL = pathBeneath(base, lookup.relativePath);
    if (!lookup.relativePath.empty()) {
        // The existence test runs under the root's access and is skipped when the path leads out
        // of the root.
        bool exists = fileURL && bookmarks.withAccess(base, [&] { return fileExists(*fileURL); });
        if (!exists)
            return Found { locationFromOwnBookmark(lookup, bookmarks), refresh };
    }
    return Found { FileLocation { lookup.pointerID, *fileURL, displayNameOf(*fileURL), moved, base, std::nullopt },
        refresh };
}

// Saves the refresh, if there is one, then returns the location or throws if the file was not
// found.
FileLocation LocalProjectStore::apply(const Found& found, const Lookup& lookup)
{
    if (found.refresh) {
        // Committed on its own: the library follows a moved folder even when the document
        // itself is then reported missing.
        change([&] {
            // The grant is read again because it may have changed while a worker was resolving. If
            // its bookmark is no longer the one that was resolved, the newer record stays
            // untouched.
            auto record = grant(lookup.rootID);
            if (!record || record->bookmark != lookup.bookmark)
                return;
            if (found.refresh->bookmark)
                record->bookmark = *found.refresh->bookmark;
            record->lastKnownPath = found.refresh->path;
            record->fileIdentity = found.refresh->identity;
            save(m_database, *record);
            // The refreshed name is that of the root. It is stored only when the pointer is the
            // root itself, not when a document below it was looked up.
            if (lookup.relativePath.empty()) {
                if (auto rootRecord = root(lookup.rootID)) {
                    rootRecord->displayName = found.refresh->name;
                    save(m_database, *rootRecord);
                }
            }
        });
    }
    if (!found.location)
        throw ProjectStoreError(ProjectStoreErrorCode::missing);
    return *found.location;
}

FileLocation LocalProjectStore::location(const Uuid& pointerID)
{
    auto found = lookup(pointerID);
    return apply(resolve(found, m_bookmarks), found);
}

// The same three steps as location, with the middle one on a worker. The lookup is copied, so the
// values that were resolved can be compared with the database afterwards.
Task<FileLocation> LocalProjectStore::resolvedLocation(Uuid pointerID)
{
    auto alive = m_alive;
    auto found = lookup(pointerID);
    auto result = co_await onWorker(
        m_pool, [](BookmarkService* bookmarks, Lookup values) { return resolve(values, *bookmarks); }, &m_bookmarks, found);
    // apply uses the database, so a store that was destroyed during the wait ends the task here.
    if (!*alive)
        throw Cancelled();
    co_return apply(result, found);
}

}
