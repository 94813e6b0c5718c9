/*
 * Points an existing pointer at a file's new place and refreshes the bookmark and path kept for
 * it. Both relink overloads go through relinkPointer, which moves the pointer to a covering root
 * or a new one, drops the old root once nothing uses it, and resets what was known of the old
 * file. rememberPlace and queueRememberPlace leave the pointer's root and relative path alone and
 * store only its own reference; the queued one may also refresh the root's grant.
 */
#include <ProjectKit/LocalProjectStore.h>

#include "LibraryTablesPrivate.h"

#include <ProjectKit/PathRules.h>
#include <ProjectKit/ProjectStoreError.h>

namespace ostrel {

using namespace library;

void LocalProjectStore::relink(const Uuid& pointerID, const std::filesystem::path& url, const std::optional<Bytes>& bookmark)
{
    change([&] { relinkPointer(pointerID, url, bookmark, /*userChose=*/true); });
}

// Without a choice by the user, no old name is written into the project trees, and the bookmark is
// made from the url.
void LocalProjectStore::relink(const Uuid& pointerID, const std::filesystem::path& url)
{
    change([&] { relinkPointer(pointerID, url, std::nullopt, /*userChose=*/false); });
}

void LocalProjectStore::rememberPlace(const Uuid& pointerID, const std::filesystem::path& url)
{
    // Checked first, so an unknown pointer costs no bookmark and opens no change.
    if (!pointer(pointerID))
        throw ProjectStoreError(ProjectStoreErrorCode::unknownPointer);
    Bytes own = m_bookmarks.make(url);
    change([&] { save(m_database, LocalPointerRefRecord { pointerID, own, normalisedPath(url) }); });
}

void LocalProjectStore::queueRememberPlace(const Uuid& pointerID, const std::filesystem::path& url, WriteDone done)
{
    // The bookmark is made now, at the place the file was just written to.
    Bytes own;
    // A failed bookmark is not thrown to the caller: it is rethrown inside a queued transaction,
    // so done hears of it like any other failed write.
    try {
        own = m_bookmarks.make(url);
    } catch (...) {
        // Told in its turn, after the outcomes of the writes queued before it.
        m_database.queueTransaction([error = std::current_exception()](SqliteDatabase&) { std::rethrow_exception(error); },
            std::move(done));
        return;
    }
    const std::string path = normalisedPath(url);
    // A save writes the file anew: a root that is the file itself has lost it too. Taken now, the
    // next look-up finds it current and has nothing to write back on the main thread.
    auto identity = m_bookmarks.withAccess(url, [&] { return fileIdentity(path); });
    m_database.queueTransaction(
        [this, pointerID, own = std::move(own), path, identity = std::move(identity)](SqliteDatabase&) {
            // Looked up when the write runs, not when it is queued, since the pointer may have
            // been removed in between.
            auto record = pointer(pointerID);
            if (!record)
                throw ProjectStoreError(ProjectStoreErrorCode::unknownPointer);
            save(m_database, LocalPointerRefRecord { pointerID, own, path });
            // A relative path means the root is a folder above the file, and its grant must not
            // take over the file's bookmark or identity.
            if (!record->relativePath.empty() || !identity)
                return;
            // The path must still match, so a root that now points elsewhere is not overwritten.
            // Nothing is saved when bookmark and identity are both unchanged.
            if (auto rootGrant = grant(record->rootId); rootGrant && rootGrant->lastKnownPath == path
                && (rootGrant->bookmark != own || rootGrant->fileIdentity != identity)) {
                rootGrant->bookmark = own;
                rootGrant->fileIdentity = identity;
                save(m_database, *rootGrant);
            }
        },
        std::move(done));
}

// Expects to run inside the caller's change(). The old root and old name are read first, because
// the saves below replace what they are derived from.
void LocalProjectStore::relinkPointer(const Uuid& pointerID, const std::filesystem::path& url,
    const std::optional<Bytes>& bookmark, bool userChose)
{
    auto record = pointer(pointerID);
    if (!record)
        throw ProjectStoreError(ProjectStoreErrorCode::unknownPointer);
    Uuid oldRoot = record->rootId;
    auto names = fileNames({ pointerID });
    std::optional<std::string> oldName;
    if (auto entry = names.find(pointerID); entry != names.end())
        oldName = entry->second;

    std::string path = normalisedPath(url);
    std::string newName = lastPathComponent(url.string());
    // A place already under a granted folder reuses that root. With a grant on "/docs", the file
    // "/docs/a/b.md" gets that root and the relative path "a/b.md". Otherwise the file becomes a
    // root of its own, with an empty relative path.
    if (auto covering = coveringGrant(path)) {
        record->rootId = covering->first;
        record->relativePath = covering->second;
    } else {
        RootRecord newRoot { Uuid::random(), std::string(kRootKindDeviceLocal), newName, std::nullopt, std::nullopt };
        save(m_database, newRoot);
        auto identity = m_bookmarks.withAccess(url, [&] { return fileIdentity(path); });
        Bytes key = bookmark ? *bookmark : m_bookmarks.make(url);
        save(m_database, LocalGrantRecord { newRoot.id, key, path, identity });
        record->rootId = newRoot.id;
        record->relativePath.clear();
    }
    save(m_database, *record);

    // Project trees keep the name under which the user knew the document.
    if (userChose && oldName && *oldName != newName) {
        // Only nodes without a title get the old name; a title already set stays.
        auto statement = m_database.prepare("UPDATE main.NodeRecord SET title = ?2 WHERE pointerId = ?1 AND title IS NULL");
        bindUuid(statement, 1, pointerID);
        statement.bindText(2, *oldName);
        statement.run();
    }

    // Counted after the pointer is saved, or it would still count towards its old root. If it was
    // the only one there, the count is 0 and the root goes; if the covering root is the old root,
    // the count is at least 1 and it stays. count(*) returns a row even for no matches, so front()
    // is valid.
    auto remaining = fetchByUuid(m_database, "SELECT count(*) FROM main.PointerRecord WHERE rootId = ?1", oldRoot,
        [](const SqliteStatement& s) { return s.columnInt(0); });
    if (remaining.front() == 0 && root(oldRoot)) {
        executeWithUuid(m_database, "DELETE FROM local.LocalGrantRecord WHERE rootId = ?1", oldRoot);
        executeWithUuid(m_database, "DELETE FROM main.RootRecord WHERE id = ?1", oldRoot);
    }

    Bytes own = bookmark ? *bookmark : m_bookmarks.make(url);
    save(m_database, LocalPointerRefRecord { pointerID, own, path });

    // Hash, date and size described the file at the old place and are cleared, so they are not
    // taken for the new file's. A pointer without a state row gets none here.
    executeWithUuid(m_database,
        "UPDATE local.LocalStateRecord SET state = 'current', observedHash = NULL, modifiedAt = NULL, size = NULL "
        "WHERE pointerId = ?1",
        pointerID);
    // Notices of every kind go, not just "moved" as when marking read, since they told of the
    // place just replaced.
    executeWithUuid(m_database, "DELETE FROM local.LocalNoticeRecord WHERE pointerId = ?1", pointerID);
}

}
