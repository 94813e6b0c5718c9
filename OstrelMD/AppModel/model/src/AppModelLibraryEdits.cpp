/*
 * Changes the library's project trees through the store and makes those changes undoable, and
 * points documents at other files. An edit runs first, in a store transaction when it covers
 * several nodes; only if it succeeded are the properties reloaded and an undo action registered.
 * Removals return a snapshot whose undo restores it, and a restore registers the matching removal,
 * so undo and redo alternate between the two. Store failures are logged and end the edit, except
 * in relink, which also returns a message.
 */
#include <AppModel/AppModel.h>

#include "AppModelPrivate.h"

#include <AppModel/MarkdownFile.h>
#include <AppModel/TrackedFiles.h>
#include <FileAccessKit/ScopeManager.h>
#include <PlatformKit/FileDisplayText.h>
#include <PlatformKit/UndoManager.h>
#include <ProjectKit/FolderListing.h>
#include <ProjectKit/ProjectStoreError.h>

#include <utility>

namespace ostrel {

// Without an undo manager the edit simply cannot be undone. The action receives the model as its
// argument, after the check that it still exists, so actions should use that argument and not
// capture the model themselves.
void AppModel::registerUndo(UndoManager* undoManager, std::function<void(AppModel&)> action, const char* name)
{
    if (!undoManager)
        return;
    // The undo manager belongs to a window and may outlive the model.
    undoManager->registerUndo([alive = std::weak_ptr<bool>(m_alive), model = this, action = std::move(action)] {
        if (alive.lock())
            action(*model);
    });
    // An undo or redo step keeps the name of the step it replays: undoing "New Project" offers
    // "Redo New Project", not the name of the removal that does the undoing.
    if (name && !undoManager->isUndoing() && !undoManager->isRedoing())
        undoManager->setActionName(name);
}

void AppModel::logChangeFailure(const std::exception& error) const
{
    m_log.error("Library change failed: %{public}s", error.what());
}

// A failed read keeps the paths already held. Setting an equal table still runs the write rule,
// which empties the children cache and raises foldersRevision.
void AppModel::reloadPaths()
{
    paths.set(appmodel::readOr([&] { return m_store->paths(); }, paths.get()));
}

// Only an exception that leaves the body makes this return false. A body that catches a failure
// for one item, as addFiles does, still has its other items committed.
bool AppModel::inOneStoreTransaction(const std::function<void()>& body)
{
    try {
        m_store->inOneTransaction(body);
        return true;
    } catch (const std::exception& error) {
        logChangeFailure(error);
    }
    // Nothing was kept; what the body read into the children cache may show what was taken back.
    reloadProjects();
    return false;
}

// Returns how many files were added. Files that are not markdown, and files the store refuses, are
// skipped without stopping the others.
int AppModel::addFiles(const std::vector<FileEntry>& files, const Uuid& project, const std::optional<Uuid>& parent,
    UndoManager* undoManager)
{
    std::vector<Uuid> added;
    const bool committed = inOneStoreTransaction([&] {
        for (const auto& file : files) {
            if (!isMarkdownFile(file.url))
                continue;
            try {
                added.push_back(m_store->addFile(file.url, file.bookmark, project, parent));
            } catch (const ProjectStoreError& error) {
                if (error.code() == ProjectStoreErrorCode::alreadyInGroup)
                    m_log.info("Skipped a file already in the group");
                else
                    m_log.error("Could not add a file: %{public}s", error.what());
            } catch (const std::exception& error) {
                m_log.error("Could not add a file: %{public}s", error.what());
            }
        }
    });
    // After a failed transaction the collected ids name nodes that were not kept, so they must not
    // reach the undo action.
    if (!committed || added.empty())
        return 0;
    reloadProjects();
    reloadPaths();
    documentsAdded();
    // Its undo registers nothing, so an addition is not redone.
    registerUndo(undoManager, [added](AppModel& model) { model.removeAddedNodes(added); },
        added.size() == 1 ? "Add File" : "Add Files");
    return static_cast<int>(added.size());
}

void AppModel::removeAddedNodes(const std::vector<Uuid>& nodes)
{
    if (nodes.empty())
        return;
    bool removed = false;
    // The removal stands before the "or" so that it runs for every node; the other way round, the
    // first success would skip the rest. A node that cannot be removed is logged and does not undo
    // the others.
    const bool committed = inOneStoreTransaction([&] {
        for (const auto& node : nodes)
            removed = removeNodeLogged(node).has_value() || removed;
    });
    if (committed && removed)
        reloadProjects();
}

std::optional<TreeSnapshot> AppModel::removeNodeLogged(const Uuid& node)
{
    try {
        return m_store->removeNode(node);
    } catch (const std::exception& error) {
        logChangeFailure(error);
        return std::nullopt;
    }
}

void AppModel::registerRestore(TreeSnapshot snapshot, UndoManager* undoManager, const char* name)
{
    registerUndo(undoManager,
        [snapshot = std::move(snapshot), undoManager](AppModel& model) { model.restoreSnapshot(snapshot, undoManager); },
        name);
}

bool AppModel::removeNodesWithUndo(const std::function<void(std::vector<TreeSnapshot>&)>& remove,
    UndoManager* undoManager)
{
    std::vector<TreeSnapshot> snapshots;
    // A failed transaction discards its snapshots: registering them would offer to restore nodes
    // that were never removed.
    if (!inOneStoreTransaction([&] { remove(snapshots); }) || snapshots.empty())
        return false;
    reloadProjects();
    // One action per removed subtree; the undo manager makes them one step of this event.
    for (auto& snapshot : snapshots)
        registerRestore(std::move(snapshot), undoManager, "Remove from Project");
    return true;
}

void AppModel::removeFromProject(const Uuid& node, UndoManager* undoManager)
{
    auto snapshot = removeNodeLogged(node);
    if (!snapshot)
        return;
    reloadProjects();
    registerRestore(std::move(*snapshot), undoManager, "Remove from Project");
}

void AppModel::removeProject(const Uuid& project, UndoManager* undoManager)
{
    TreeSnapshot snapshot;
    try {
        snapshot = m_store->deleteProject(project);
    } catch (const std::exception& error) {
        logChangeFailure(error);
        return;
    }
    reloadProjects();
    registerRestore(std::move(snapshot), undoManager, "Remove Project");
}

void AppModel::restoreSnapshot(const TreeSnapshot& snapshot, UndoManager* undoManager)
{
    try {
        m_store->restore(snapshot);
    } catch (const std::exception& error) {
        logChangeFailure(error);
        return;
    }
    reloadProjects();
    // The inverse of restoring a whole project is removing that project; otherwise it is removing
    // the snapshot's first node. Either removal registers a restore again, which gives redo its
    // step. No name is passed, so the step's existing name stays.
    if (auto project = snapshot.projectID()) {
        registerUndo(undoManager, [project = *project, undoManager](AppModel& model) {
            model.removeProject(project, undoManager);
        }, nullptr);
    } else if (auto node = snapshot.firstNodeID()) {
        registerUndo(undoManager, [node = *node, undoManager](AppModel& model) {
            model.removeFromProject(node, undoManager);
        }, nullptr);
    }
}

std::vector<std::string> AppModel::markdownFiles(const std::filesystem::path& folder) const
{
    return FolderListing::markdownFiles(folder, m_services.settings.boolValue("files.watchTextFiles", false));
}

// Returns none on success, otherwise the message to show. A file that already belongs to another
// document is refused before the store is touched.
std::optional<std::string> AppModel::relink(const Uuid& pointer, const std::filesystem::path& url,
    const std::optional<Bytes>& bookmark)
{
    auto table = appmodel::readOr([&] { return m_store->paths(); }, ProjectStore::PointerTable {});
    auto known = table.find(pointer);
    const std::string documentPath = known == table.end() ? std::string() : known->second;
    if (auto owner = TrackedFiles(table).owner(url, pointer)) {
        m_log.error("Relink failed: the file is already another document's");
        // The owner was found in this same table, so at() has its entry.
        return relinkRefusal(documentPath, table.at(*owner));
    }
    auto grant = appmodel::readOr([&] { return m_store->grantURLCovering(url); }, std::optional<std::filesystem::path> {});
    try {
        auto lease = ScopeManager::shared().acquire(grant.value_or(url));
        // Ends the lease on the normal way out and when relink throws. It is declared after the
        // lease it refers to, so it is destroyed first.
        struct EndLease {
            ScopeLease& lease;
            ~EndLease() { lease.end(); }
        } endLease { lease };
        m_store->relink(pointer, url, bookmark);
    } catch (const std::exception& error) {
        m_log.error("Relink failed: %{public}s", error.what());
        auto name = documentPath.empty() ? std::string("The document")
                                         : "\u201c" + fileDisplayText(std::filesystem::path(documentPath).filename().string()) + "\u201d";
        return name + " could not be relinked to " + fileDisplayText(url.string()) + ".";
    }
    suggestions.modify([&](auto& map) {
        map.erase(pointer);
        // The file is this document's now: it is no longer a match for any other one.
        TrackedFiles taken({ { pointer, url.string() } });
        // An entry goes only when this filter empties it: if a.md was just taken, the matches a.md
        // and b.md shrink to b.md, a.md alone is erased, and an entry that was already empty
        // stays. erase returns the next entry, so the loop must not advance again.
        for (auto entry = map.begin(); entry != map.end();) {
            const bool hadAny = !entry->second.empty();
            entry->second = taken.withoutOthers(std::move(entry->second), entry->first);
            entry = hadAny && entry->second.empty() ? map.erase(entry) : std::next(entry);
        }
    });
    notices.set(appmodel::readOr([&] { return m_store->notices(); }, std::vector<Notice> {}));
    folderNoticeCounts.set(
        appmodel::readOr([&] { return m_store->noticeCountsByFolder(); }, std::unordered_map<Uuid, std::int64_t> {}));
    reloadProjects();
    // The pointer's file is somewhere else now: windows that show it follow the new path.
    reloadPaths();
    loadRecents();
    // Comes after the reloads, so that it works from the new path, and is limited to the one
    // document whose file changed.
    reconcile(std::set<Uuid> { pointer });
    return std::nullopt;
}

}
