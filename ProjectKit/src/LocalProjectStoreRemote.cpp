/*
 * Keeps files of a remote repository as pointers in the library, so that they can stand in project
 * trees beside local files. A pointer is found again by owner, repo, ref and path together, and
 * hangs under a root of kind 'github' named after the repository. Pointers and roots are written
 * to the main store, the state of each pointer to the local one. Adding a file to a tree registers
 * it first and then places a node for it, both inside one change().
 */
#include <ProjectKit/LocalProjectStore.h>

#include "LibraryTablesPrivate.h"

#include <ProjectKit/ProjectStoreError.h>

namespace ostrel {

using namespace library;

Uuid LocalProjectStore::registerRemoteFile(const RepoFile& file)
{
    return change([&] {
        auto existing = m_database.prepare("SELECT id FROM main.PointerRecord WHERE remoteOwner = ?1 AND remoteRepo = ?2 "
                                           "AND remoteRef = ?3 AND relativePath = ?4 ORDER BY rowid LIMIT 1");
        existing.bindText(1, file.owner);
        existing.bindText(2, file.repo);
        existing.bindText(3, file.ref);
        existing.bindText(4, file.path);
        if (existing.step())
            return columnUuid(existing, 0);

        // Owner "a" and repo "b" share the root "a/b" whatever the ref; two refs of one repository
        // differ in their pointers alone.
        std::string displayName = file.owner + "/" + file.repo;
        auto rootQuery = m_database.prepare(
            "SELECT id FROM main.RootRecord WHERE kind = 'github' AND displayName = ?1 ORDER BY rowid LIMIT 1");
        rootQuery.bindText(1, displayName);
        Uuid rootID;
        if (rootQuery.step()) {
            rootID = columnUuid(rootQuery, 0);
        } else {
            rootID = Uuid::random();
            save(m_database, RootRecord { rootID, std::string(kRootKindGitHub), displayName, std::nullopt, true });
        }
        PointerRecord record(Uuid::random(), rootID, file.path);
        record.remoteOwner = file.owner;
        record.remoteRepo = file.repo;
        record.remoteRef = file.ref;
        record.remoteSHA = file.sha;
        save(m_database, record);
        return record.id;
    });
}

std::optional<RepoFile> LocalProjectStore::remoteFile(const Uuid& pointerID)
{
    auto record = pointer(pointerID);
    if (!record)
        return std::nullopt;
    return record->repoFile();
}

void LocalProjectStore::markRemoteRead(const Uuid& pointerID, const ContentDigest& content,
    const std::optional<std::string>& sha)
{
    change([&] {
        markReadInTransaction(pointerID, content);
        // Without a sha the file is still marked as read, and the stored remoteSHA stays as it
        // was.
        if (!sha)
            return;
        auto statement = m_database.prepare("UPDATE main.PointerRecord SET remoteSHA = ?2 WHERE id = ?1");
        bindUuid(statement, 1, pointerID);
        statement.bindText(2, *sha);
        statement.run();
    });
}

void LocalProjectStore::setRemoteStates(const std::unordered_map<Uuid, PointerState>& states)
{
    change([&] {
        auto statement = m_database.prepare("INSERT INTO local.LocalStateRecord (pointerId, state) VALUES (?1, ?2) "
                                            "ON CONFLICT (pointerId) DO UPDATE SET state = excluded.state");
        for (const auto& [id, state] : states) {
            // The one statement serves every row, and SQLite refuses new bindings on a statement
            // that has been stepped and not reset.
            statement.reset();
            bindUuid(statement, 1, id);
            statement.bindText(2, rawValue(state));
            statement.run();
        }
    });
}

Uuid LocalProjectStore::addRemoteFile(const RepoFile& file, const Uuid& project, const std::optional<Uuid>& parent)
{
    return change([&] {
        Uuid pointerID = registerRemoteFile(file);
        auto siblings = childNodes(project, parent);
        // Naming the last sibling puts the new node at the end. An empty level has none to name,
        // and sortKey then gives 0.0.
        std::optional<Uuid> last;
        if (!siblings.empty())
            last = siblings.back().id;
        return addNode(TreeNode::Kind::filePointer, std::nullopt, pointerID, project, parent, last);
    });
}

std::unordered_map<Uuid, RepoFile> LocalProjectStore::remoteFiles()
{
    auto rows = fetchAll(m_database,
        std::string("SELECT ") + kPointerColumns
            + " FROM main.PointerRecord WHERE remoteOwner IS NOT NULL AND remoteRepo IS NOT NULL AND remoteRef IS NOT NULL "
              // Ordered after the search, so that the planner reads the remote pointers' index
              // rather than the whole table in its order.
              "ORDER BY +rowid",
        readPointer);
    std::unordered_map<Uuid, RepoFile> result;
    // The dereference relies on the query having left out rows without owner, repo or ref. Should
    // an id occur twice, the row with the lower rowid is kept.
    for (const auto& record : rows)
        result.try_emplace(record.id, *record.repoFile());
    return result;
}

}
