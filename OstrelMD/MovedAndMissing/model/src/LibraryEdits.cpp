/*
 * Removes pointers from the project trees with undo, and refreshes the model from the store. A
 * removal first collects the node IDs from the trees, then removes the nodes one by one and keeps
 * the snapshot each removal returns, which is what undo restores. A store call that throws is
 * skipped for that item alone, so the rest still go through and the model is reloaded at the end.
 */
#include <MovedAndMissing/LibraryEdits.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/UndoManager.h>

namespace ostrel {

namespace {

// A read that throws a std::exception yields the fallback, so callers here see a failing store as
// an empty list or map.
template<typename Read, typename Value>
Value readOr(Read&& read, Value fallback)
{
    try {
        return read();
    } catch (const std::exception&) {
        return fallback;
    }
}

// Every file-pointer node of the pointers anywhere under the project's groups; watched folders
// are not entered.
void collectPlaces(ProjectStore& store, const Uuid& project, const std::optional<Uuid>& parent,
    const std::set<Uuid>& pointers, std::vector<Uuid>& nodes, int depth)
{
    // Trees are shallow; the bound only guards against a damaged store with a cycle.
    if (depth > 64)
        return;
    auto children = readOr([&] { return store.children(parent, project); }, std::vector<TreeNode> {});
    for (const auto& child : children) {
        switch (child.kind) {
        case TreeNode::Kind::filePointer:
            // One pointer can have several nodes, so the walk goes on after a match and collects
            // them all.
            if (child.pointerID && pointers.contains(*child.pointerID))
                nodes.push_back(child.id);
            break;
        case TreeNode::Kind::group:
            collectPlaces(store, project, child.id, pointers, nodes, depth + 1);
            break;
        case TreeNode::Kind::watchedFolder:
            break;
        }
    }
}

void restoreNodes(AppModel& model, const std::vector<TreeSnapshot>& snapshots)
{
    // Snapshots go back in reverse, so each one meets the tree as its removal left it: if A was
    // removed before B, B returns first and then A.
    for (auto snapshot = snapshots.rbegin(); snapshot != snapshots.rend(); ++snapshot) {
        try {
            model.store().restore(*snapshot);
        } catch (const std::exception&) {
        }
    }
    model.reloadProjects();
}

}

// Run this after changing notices in the store. A failed read publishes an empty value, not the
// previous one.
void reloadNotices(AppModel& model)
{
    auto& store = model.store();
    model.notices.set(readOr([&] { return store.notices(); }, std::vector<Notice> {}));
    model.folderNoticeCounts.set(
        readOr([&] { return store.noticeCountsByFolder(); }, std::unordered_map<Uuid, std::int64_t> {}));
}

void StoreLibraryEdits::removeFromLibrary(const std::set<Uuid>& pointers, UndoManager* undo)
{
    if (pointers.empty())
        return;
    auto& store = m_model.store();
    std::vector<Uuid> nodes;
    // All nodes are collected before the first removal, so the trees do not change while they are
    // being walked.
    for (const auto& project : m_model.projects.get())
        collectPlaces(store, project.id, std::nullopt, pointers, nodes, 0);
    std::vector<TreeSnapshot> snapshots;
    for (const auto& node : nodes) {
        try {
            snapshots.push_back(store.removeNode(node));
        } catch (const std::exception&) {
        }
    }
    for (const auto& pointer : pointers) {
        try {
            store.removeRecent(pointer);
        } catch (const std::exception&) {
        }
    }
    // The loop reads the model's list while the dismissals go to the store; reloadNotices below
    // brings the two back in line.
    for (const auto& notice : m_model.notices.get()) {
        if (!notice.pointerID || !pointers.contains(*notice.pointerID))
            continue;
        try {
            store.dismissNotice(notice.id);
        } catch (const std::exception&) {
        }
    }
    m_model.reloadProjects();
    m_model.loadRecents();
    reloadNotices(m_model);
    if (!undo)
        return;
    // The model lives as long as the application, longer than any window's undo manager.
    undo->registerUndo([model = &m_model, snapshots = std::move(snapshots)] { restoreNodes(*model, snapshots); });
    undo->setActionName("Remove from Library");
}

// Unlike removeFromLibrary, this takes out tree nodes only and leaves notices and recents alone.
// Projects are matched by name, so two with the same name are both searched.
void StoreLibraryEdits::removePointers(const std::set<Uuid>& pointers, const std::string& projectName, UndoManager* undo)
{
    auto& store = m_model.store();
    std::vector<Uuid> nodes;
    for (const auto& project : m_model.projects.get()) {
        if (project.name == projectName)
            collectPlaces(store, project.id, std::nullopt, pointers, nodes, 0);
    }
    std::vector<TreeSnapshot> snapshots;
    for (const auto& node : nodes) {
        try {
            snapshots.push_back(store.removeNode(node));
        } catch (const std::exception&) {
        }
    }
    m_model.reloadProjects();
    // Without a snapshot no node was taken out, so no empty undo step is registered.
    if (!undo || snapshots.empty())
        return;
    undo->registerUndo([model = &m_model, snapshots = std::move(snapshots)] { restoreNodes(*model, snapshots); });
    undo->setActionName("Remove from Project");
}

// Repeats the tree walk for each project with a set of one pointer. A project is named once
// however many places in it hold the pointer, in the order of the model's project list.
std::vector<std::string> StoreLibraryEdits::projectNames(const Uuid& pointer)
{
    std::vector<std::string> names;
    for (const auto& project : m_model.projects.get()) {
        std::vector<Uuid> nodes;
        collectPlaces(m_model.store(), project.id, std::nullopt, { pointer }, nodes, 0);
        if (!nodes.empty())
            names.push_back(project.name);
    }
    return names;
}

void StoreLibraryEdits::restoreRemoved(const std::vector<TreeSnapshot>& snapshots)
{
    restoreNodes(m_model, snapshots);
}

// An empty return means success; a text is the reason for a refusal, which the locate sheet keeps
// while it stays open.
std::optional<std::string> StoreLibraryEdits::relink(const Uuid& pointer, const std::filesystem::path& file)
{
    return m_model.relink(pointer, file, std::nullopt);
}

}
