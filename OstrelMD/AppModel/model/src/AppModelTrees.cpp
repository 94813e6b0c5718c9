/*
 * Answers questions about the project trees and changes them with undo. The queries go through
 * walkTree, which reads one level at a time from the cached children lists. The moveNode forms
 * check their input and end in performMove, which takes a snapshot, changes the store, reloads the
 * projects and registers undoMove. undoMove in turn registers a moveNode, so undo and redo keep
 * feeding each other. The removals gather one snapshot for each removed subtree and leave the undo
 * step to removeNodesWithUndo.
 */
#include <AppModel/AppModel.h>

#include "AppModelPrivate.h"

#include <PlatformKit/UndoManager.h>

#include <algorithm>
#include <unordered_set>

namespace ostrel {

namespace {

// The walk the tree queries share: the children of one parent are all tested before any group
// among them is entered, and the last group found is searched first. `visit` answers whether
// the walk goes on; a group it answers `descend = false` for is not entered.
template<class Visit>
void walkTree(AppModel& model, const Uuid& project, const std::optional<Uuid>& start, Visit&& visit)
{
    std::vector<std::optional<Uuid>> stack { start };
    // A damaged store may link groups in a loop; each group is entered once.
    std::unordered_set<Uuid> entered;
    // With top-level groups A and B, the order is A, B, then the children of B, then those of A.
    while (!stack.empty()) {
        auto parent = stack.back();
        stack.pop_back();
        // children returns its list by value, so `visit` may remove nodes, as removePointers does,
        // without disturbing this loop.
        for (const auto& child : model.children(parent, project)) {
            bool descend = true;
            if (!visit(child, descend))
                return;
            // The insert is tested last, so a group is marked as entered only when it really goes
            // on the stack.
            if (descend && child.kind == TreeNode::Kind::group && entered.insert(child.id).second)
                stack.push_back(child.id);
        }
    }
}

}

std::vector<TreeNode> AppModel::children(const std::optional<Uuid>& parent, const Uuid& project)
{
    // The whole cache is dropped when treeRevision has moved, not just the changed parent. A
    // change to the tree must therefore move treeRevision, or callers keep getting the old lists.
    if (treeRevision.get() != childrenRevision) {
        childrenCache.clear();
        childrenRevision = treeRevision.get();
    }
    const ChildrenKey key { parent, project };
    if (auto cached = childrenCache.find(key); cached != childrenCache.end())
        return cached->second;
    auto listed = appmodel::readOr([&] { return m_store->children(parent, project); }, std::vector<TreeNode> {});
    childrenCache.emplace(key, listed);
    return listed;
}

// Lists groups in reading order, each parent directly before its own subtree. Called with depth 0
// for a group A that holds B, followed by C, it appends A at 0, B at 1 and C at 0.
void AppModel::appendGroups(const std::optional<Uuid>& parent, int depth, const Uuid& project,
    std::vector<GroupChoice>& groups)
{
    // Deeper than any real tree: a damaged store's loop of groups ends here.
    constexpr int kDepthLimit = 256;
    // Groups at depth 256 are still listed; the call for depth 257 returns at once.
    if (depth > kDepthLimit)
        return;
    for (const auto& child : children(parent, project)) {
        if (child.kind != TreeNode::Kind::group)
            continue;
        groups.push_back({ child, depth });
        appendGroups(child.id, depth + 1, project, groups);
    }
}

// Stops at the first match. The kind of the node is not tested, unlike in places, so a match on
// pointerID is enough.
bool AppModel::project(const ProjectSummary& project, const Uuid& containsPointer)
{
    bool found = false;
    walkTree(*this, project.id, std::nullopt, [&](const TreeNode& node, bool&) {
        found = node.pointerID == containsPointer;
        return !found;
    });
    return found;
}

// Names come in the order of the project list and are not merged, so two projects with the same
// name give it twice.
std::vector<std::string> AppModel::projectNames(const Uuid& containingPointer)
{
    std::vector<std::string> names;
    for (const auto& summary : projects.get()) {
        if (project(summary, containingPointer))
            names.push_back(summary.name);
    }
    return names;
}

// Goes on after a match, because one pointer can stand at several places in a project. The node
// `under` is not tested itself, only what lies below it; with none given, the search covers the
// whole project.
std::vector<TreeNode> AppModel::places(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>& under)
{
    std::vector<TreeNode> found;
    walkTree(*this, project, under, [&](const TreeNode& node, bool&) {
        if (node.kind == TreeNode::Kind::filePointer && node.pointerID == pointer)
            found.push_back(node);
        return true;
    });
    return found;
}

std::vector<ProjectSummary> AppModel::places(const Uuid& pointer)
{
    std::vector<ProjectSummary> result;
    for (const auto& summary : projects.get()) {
        if (!places(pointer, summary.id, std::nullopt).empty())
            result.push_back(summary);
    }
    return result;
}

void AppModel::focusNode(const std::optional<Uuid>& pointer)
{
    if (!pointer)
        return;
    // The first project in list order that holds the pointer wins, and focusedNode gets the id of
    // the tree node, not of the pointer. Without a match the focus stays as it was.
    for (const auto& summary : projects.get()) {
        std::optional<Uuid> match;
        walkTree(*this, summary.id, std::nullopt, [&](const TreeNode& node, bool&) {
            if (node.kind == TreeNode::Kind::filePointer && node.pointerID == *pointer)
                match = node.id;
            return !match;
        });
        if (match) {
            focusedNode.set(match);
            return;
        }
    }
}

// Searches project by project, since the id alone does not tell which tree holds the node. The
// cost grows with the size of the library.
std::optional<TreeNode> AppModel::findNode(const Uuid& node)
{
    for (const auto& summary : projects.get()) {
        std::optional<TreeNode> found;
        walkTree(*this, summary.id, std::nullopt, [&](const TreeNode& child, bool&) {
            if (child.id == node)
                found = child;
            return !found;
        });
        if (found)
            return found;
    }
    return std::nullopt;
}

// Climbs from the candidate through its parents until it meets `node` or runs out of parents. A
// node counts as within itself: for A > B > C, asking whether C is within A visits C, B, A and
// answers true, while asking whether A is within C ends above A with false.
bool AppModel::isWithinSubtree(const Uuid& candidate, const Uuid& node)
{
    std::optional<Uuid> current = candidate;
    std::unordered_set<Uuid> visited;
    while (current) {
        if (*current == node)
            return true;
        // An id met twice means the parents form a loop that does not contain `node`; without this
        // test the climb would not end.
        if (!visited.insert(*current).second)
            return false;
        try {
            current = m_store->place(*current).parent;
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

void AppModel::performMove(const Uuid& node, const NodePlace& to, UndoManager* undoManager)
{
    TreeSnapshot before;
    try {
        // Taken before the move, since afterwards the old project, parent and sort key can no
        // longer be read. Without a snapshot there could be no undo, so the move is not made.
        before = m_store->subtreeSnapshot(node);
    } catch (const std::exception&) {
        return;
    }
    // A group moved below itself would leave its subtree cut off from every project.
    if (to.parent && isWithinSubtree(*to.parent, node))
        return;
    try {
        m_store->moveNodeToProject(node, to.project, to.parent, to.after);
    } catch (const std::exception& error) {
        logChangeFailure(error);
        return;
    }
    // From here the move has succeeded; the returns above leave neither a reload nor an undo step
    // behind.
    reloadProjects();
    registerUndo(undoManager,
        [node, before = std::move(before), undoManager](AppModel& model) { model.undoMove(node, before, undoManager); },
        "Move");
}

void AppModel::undoMove(const Uuid& node, const TreeSnapshot& before, UndoManager* undoManager)
{
    // The rows go back exactly (sort keys included), so a redo from here recomputes the very
    // rows of the first move. Only the fields a move changes are put back, so that a later
    // rename made in another window is kept.
    NodePlace destination;
    // `back` starts from the rows as they are now, and only the place fields are copied into it
    // from `before`.
    TreeSnapshot back;
    try {
        // Where the node stands now is kept for the redo and must be read before the restore puts
        // the old place back.
        destination = m_store->place(node);
        back = m_store->subtreeSnapshot(node);
    } catch (const std::exception& error) {
        logChangeFailure(error);
        return;
    }
    if (before.nodes.empty())
        return;
    const auto& top = before.nodes.front();
    // Another window may have moved the old parent below the node since; putting the node back
    // there would close a loop.
    if (top.parentId && isWithinSubtree(*top.parentId, node))
        return;
    // The whole subtree returns to the old project, but only the moved node gets its old parent
    // and sort key. The rows below it keep their current ones, as the move left their place within
    // the subtree alone.
    for (auto& row : back.nodes) {
        row.projectId = top.projectId;
        if (row.id == top.id) {
            row.parentId = top.parentId;
            row.sortKey = top.sortKey;
        }
    }
    try {
        m_store->restore(back);
    } catch (const std::exception& error) {
        logChangeFailure(error);
        return;
    }
    reloadProjects();
    // Redo goes through moveNode, so it is dropped quietly if the node has been deleted in the
    // meantime.
    registerUndo(undoManager, [node, destination, undoManager](AppModel& model) {
        model.moveNode(node, destination, undoManager);
    }, "Move");
}

void AppModel::moveNode(const Uuid& node, const NodePlace& to, UndoManager* undoManager)
{
    // Only asks whether the node still exists; the place itself is not used.
    try {
        (void)m_store->place(node);
    } catch (const std::exception&) {
        return;
    }
    // A node cannot be its own parent. Deeper loops are caught in performMove, which climbs the
    // parents.
    if (to.parent == node)
        return;
    performMove(node, to, undoManager);
}

void AppModel::moveNode(const Uuid& node, const Uuid& toProject, const std::optional<Uuid>& parent,
    UndoManager* undoManager)
{
    try {
        auto place = m_store->place(node);
        // No `after` means first among the siblings, which is where this form puts the node. Being
        // in that spot already would otherwise add an undo step that changes nothing.
        if (place.project == toProject && place.parent == parent && !place.after)
            return;
    } catch (const std::exception&) {
        // Only the check that it is already there is skipped.
    }
    try {
        (void)m_store->place(node);
    } catch (const std::exception&) {
        return;
    }
    if (parent == node)
        return;
    performMove(node, NodePlace { toProject, parent, std::nullopt }, undoManager);
}

// Moves the node by a number of steps among its siblings. In a, b, c, d, moving b by 1 gives index
// 1 and newIndex 2; with b taken out the list is a, c, d, so `after` is c and the result is a, c,
// b, d.
void AppModel::moveNode(const Uuid& node, int by, UndoManager* undoManager)
{
    NodePlace place;
    try {
        place = m_store->place(node);
    } catch (const std::exception&) {
        return;
    }
    std::vector<Uuid> siblings;
    for (const auto& child : children(place.parent, place.project))
        siblings.push_back(child.id);
    auto found = std::find(siblings.begin(), siblings.end(), node);
    if (found == siblings.end())
        return;
    const auto index = static_cast<long>(found - siblings.begin());
    const long newIndex = index + by;
    // A step past either end does nothing; it is not cut down to the nearest valid position.
    if (newIndex < 0 || newIndex >= static_cast<long>(siblings.size()))
        return;
    // The node must be out of the list before `after` is looked up, or a move down would land one
    // place short.
    siblings.erase(found);
    std::optional<Uuid> after;
    // At newIndex 0 `after` stays empty, which puts the node first.
    if (newIndex > 0)
        after = siblings[static_cast<std::size_t>(newIndex - 1)];
    moveNode(node, NodePlace { place.project, place.parent, after }, undoManager);
}

void AppModel::removePointer(const Uuid& pointer, const Uuid& fromProject, const std::optional<Uuid>& under,
    UndoManager* undoManager)
{
    const bool removed = removeNodesWithUndo(
        [&](std::vector<TreeSnapshot>& snapshots) {
            // places finishes its walk before the first removal. A removal that gives no snapshot
            // adds nothing to the undo step.
            for (const auto& node : places(pointer, fromProject, under)) {
                if (auto snapshot = removeNodeLogged(node.id))
                    snapshots.push_back(std::move(*snapshot));
            }
        },
        undoManager);
    // Naming with nothing removed would rename the user's previous undo step.
    if (undoManager && removed)
        undoManager->setActionName("Remove from Project");
}

void AppModel::removePointers(const Uuid& pointer, const std::string& fromProjectNamed, UndoManager* undoManager)
{
    const auto& list = projects.get();
    // Names need not be unique; the first project with this name is the one searched.
    auto found = std::find_if(list.begin(), list.end(), [&](const ProjectSummary& p) { return p.name == fromProjectNamed; });
    if (found == list.end())
        return;
    const Uuid project = found->id;
    (void)removeNodesWithUndo(
        [&](std::vector<TreeSnapshot>& snapshots) {
            walkTree(*this, project, std::nullopt, [&](const TreeNode& node, bool& descend) {
                if (node.pointerID != pointer)
                    return true;
                // Its subtree goes with it and is not searched.
                descend = false;
                // Removing during the walk works because the walk holds its own copy of the
                // siblings and does not enter this node.
                if (auto snapshot = removeNodeLogged(node.id))
                    snapshots.push_back(std::move(*snapshot));
                return true;
            });
        },
        undoManager);
}

}
