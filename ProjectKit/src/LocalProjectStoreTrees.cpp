/*
 * Keeps projects and their trees of nodes in the main store. A node names its project and its
 * parent, and siblings are ordered by a fractional sort key, with the rowid deciding between equal
 * keys. Adding and moving both ask sortKey for a place, which may renumber the siblings, so they
 * run inside change(). Deleting returns a snapshot of the removed rows, which restore writes back.
 * Walks up and down the tree remember the nodes they have met, so a loop of parents cannot hold
 * them.
 */
#include <ProjectKit/LocalProjectStore.h>

#include "LibraryTablesPrivate.h"

#include <ProjectKit/PathRules.h>
#include <ProjectKit/ProjectStoreError.h>

#include <PlatformKit/FileDisplayText.h>

#include <algorithm>
#include <unordered_set>

namespace ostrel {

using namespace library;

namespace {

// The condition goes into the SQL as it stands and may carry its own ORDER BY. Values belong in
// bound parameters, not in this text.
std::string nodeSelect(const char* condition)
{
    return std::string("SELECT ") + kNodeColumns + " FROM main.NodeRecord WHERE " + condition;
}

}

// Projects.

std::optional<ProjectRecord> LocalProjectStore::projectRecord(const Uuid& id)
{
    auto rows = fetchByUuid(m_database,
        std::string("SELECT ") + kProjectColumns + " FROM main.ProjectRecord WHERE id = ?1 ORDER BY rowid LIMIT 1", id,
        readProject);
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

std::vector<ProjectSummary> LocalProjectStore::projects()
{
    auto records = fetchAll(m_database,
        std::string("SELECT ") + kProjectColumns + " FROM main.ProjectRecord ORDER BY sortKey, rowid", readProject);
    std::vector<ProjectSummary> result;
    result.reserve(records.size());
    // A project named after a folder by an earlier version may hold a name that is not text.
    for (auto& record : records)
        result.push_back({ record.id, fileDisplayText(record.name), record.createdAt, record.icon, record.tint });
    return result;
}

Uuid LocalProjectStore::createProject(const std::string& name)
{
    return change([&] {
        // max() over an empty table still returns one row, holding NULL, so front() is there to
        // read. The first project gets 0.0; after keys 0.0 and 1.0 the next gets 2.0 and comes
        // last.
        auto highest = fetchAll(m_database, "SELECT max(sortKey) FROM main.ProjectRecord",
            [](const SqliteStatement& s) { return s.isNull(0) ? std::optional<double>() : s.columnDouble(0); });
        double key = highest.front() ? *highest.front() + 1.0 : 0.0;
        ProjectRecord record { Uuid::random(), name, key, libraryNow(), std::nullopt, std::nullopt };
        save(m_database, record);
        return record.id;
    });
}

void LocalProjectStore::renameProject(const Uuid& project, const std::string& name)
{
    change([&] {
        auto record = projectRecord(project);
        if (!record)
            throw ProjectStoreError(ProjectStoreErrorCode::unknownProject);
        record->name = name;
        save(m_database, *record);
    });
}

// Replaces both values at once: an empty optional clears what was stored, so a caller changing one
// must pass the other along.
void LocalProjectStore::setProjectIcon(const Uuid& project, const std::optional<std::string>& icon,
    const std::optional<std::string>& tint)
{
    change([&] {
        auto record = projectRecord(project);
        if (!record)
            throw ProjectStoreError(ProjectStoreErrorCode::unknownProject);
        record->icon = icon;
        record->tint = tint;
        save(m_database, *record);
    });
}

TreeSnapshot LocalProjectStore::deleteProject(const Uuid& project)
{
    return change([&] {
        auto record = projectRecord(project);
        if (!record)
            throw ProjectStoreError(ProjectStoreErrorCode::unknownProject);
        // Read before the deletion, and by project rather than by walking down from the top, so
        // nodes whose parent is lost are in the snapshot too. The pointers the nodes refer to are
        // left in place.
        auto nodes = fetchByUuid(m_database, nodeSelect("projectId = ?1 ORDER BY rowid"), project, readNode);
        TreeSnapshot snapshot;
        snapshot.project = *record;
        snapshot.nodes = nodes;
        executeWithUuid(m_database, "DELETE FROM main.NodeRecord WHERE projectId = ?1", project);
        executeWithUuid(m_database, "DELETE FROM main.ProjectRecord WHERE id = ?1", project);
        return snapshot;
    });
}

// The rows keep their ids, parents and sort keys, so nodes come back to their old places among
// their siblings. A snapshot from removeNode holds no project, and then nodes alone are written.
void LocalProjectStore::restore(const TreeSnapshot& snapshot)
{
    change([&] {
        if (const auto& project = snapshot.project)
            save(m_database, ProjectRecord { project->id, project->name, project->sortKey, project->createdAt,
                                 project->icon, project->tint });
        for (const auto& node : snapshot.nodes)
            save(m_database, NodeRecord { node.id, node.projectId, node.parentId, node.sortKey, node.kind, node.title,
                                 node.pointerId, node.icon });
    });
}

// Trees.

std::vector<NodeRecord> LocalProjectStore::childNodes(const Uuid& project, const std::optional<Uuid>& parent)
{
    // The top level needs a query of its own, because in SQL a comparison with NULL is not true
    // even for NULL. That query has no second parameter, hence the conditional binding below.
    auto statement = m_database.prepare(parent ? nodeSelect("projectId = ?1 AND parentId = ?2 ORDER BY sortKey, rowid")
                                               : nodeSelect("projectId = ?1 AND parentId IS NULL ORDER BY sortKey, rowid"));
    bindUuid(statement, 1, project);
    if (parent)
        bindUuid(statement, 2, *parent);
    std::vector<NodeRecord> nodes;
    while (statement.step())
        nodes.push_back(readNode(statement));
    return nodes;
}

std::optional<NodeRecord> LocalProjectStore::nodeRecord(const Uuid& id)
{
    auto rows = fetchByUuid(m_database, nodeSelect("id = ?1 ORDER BY rowid LIMIT 1"), id, readNode);
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

// Pointers that are unknown, or that name a root without a record, are absent from the result;
// children then leaves the file name empty.
std::unordered_map<Uuid, std::string> LocalProjectStore::fileNames(const std::set<Uuid>& pointers)
{
    std::unordered_map<Uuid, std::string> names;
    if (pointers.empty())
        return names;
    // One query for the whole set: pointers by id, and the roots of those naming a root itself.
    auto statement = m_database.prepare("SELECT p.id, p.relativePath, r.displayName FROM json_each(?1) AS wanted "
                                        "JOIN main.PointerRecord p ON p.id = wanted.value "
                                        "LEFT JOIN main.RootRecord r ON p.relativePath = '' AND r.id = p.rootId "
                                        "ORDER BY p.rowid, r.rowid");
    std::string json = "[";
    // Two ids give ["A","B"]: the text is longer than the opening bracket once the first id is in,
    // and from then on a comma goes ahead. The ids need no escaping, as a UUID's text holds no
    // quotes or backslashes.
    for (const auto& id : pointers)
        json += (json.size() > 1 ? ",\"" : "\"") + id.toString() + "\"";
    json += "]";
    statement.bindText(1, json);
    while (statement.step()) {
        Uuid id = columnUuid(statement, 0);
        std::string relative = statement.columnText(1);
        // An empty relative path means that the pointer names its root, whose display name is
        // used. Otherwise "notes/a.md" gives "a.md".
        if (!relative.empty())
            names.try_emplace(id, lastPathComponent(relative));
        else if (!statement.isNull(2))
            names.try_emplace(id, statement.columnText(2));
    }
    return names;
}

std::vector<TreeNode> LocalProjectStore::children(const std::optional<Uuid>& parent, const Uuid& project)
{
    auto nodes = childNodes(project, parent);
    std::set<Uuid> pointers;
    for (const auto& node : nodes) {
        if (node.pointerId)
            pointers.insert(*node.pointerId);
    }
    auto names = fileNames(pointers);
    std::vector<TreeNode> result;
    result.reserve(nodes.size());
    for (auto& node : nodes) {
        // A kind that is neither of the two below is shown as a group.
        TreeNode::Kind kind = TreeNode::Kind::group;
        if (node.kind == "filePointer")
            kind = TreeNode::Kind::filePointer;
        else if (node.kind == "watchedFolder")
            kind = TreeNode::Kind::watchedFolder;
        std::optional<std::string> fileName;
        if (node.pointerId) {
            if (auto entry = names.find(*node.pointerId); entry != names.end())
                fileName = entry->second;
        }
        result.push_back({ node.id, node.projectId, node.parentId, kind, node.title, node.pointerId, fileName, node.icon });
    }
    return result;
}

// Finds the key that puts a node right after the sibling `after`, or first when `after` is empty
// or not among the siblings. A node being moved is passed as `excluding`, so that its old place
// does not count as a neighbour. This may save new keys for the siblings, so call it inside the
// transaction that saves the node.
double LocalProjectStore::sortKey(const Uuid& project, const std::optional<Uuid>& parent,
    const std::optional<Uuid>& after, const std::optional<Uuid>& excluding)
{
    auto siblings = childNodes(project, parent);
    if (excluding)
        std::erase_if(siblings, [&](const NodeRecord& node) { return node.id == *excluding; });

    // The first pass may find no room and renumber; the second then finds its place among the new
    // keys.
    for (int pass = 0; pass < 2; ++pass) {
        auto place = siblings.end();
        if (after)
            place = std::find_if(siblings.begin(), siblings.end(), [&](const NodeRecord& node) { return node.id == *after; });
        // Before siblings with keys 0.0 and 1.0 the new key is -1.0.
        if (place == siblings.end())
            return siblings.empty() ? 0.0 : siblings.front().sortKey - 1.0;
        auto next = std::next(place);
        if (next == siblings.end())
            return place->sortKey + 1.0;
        // Between 1.0 and 2.0 this gives 1.5. Repeated halving ends at two neighbouring doubles,
        // where the middle rounds to one of them; equal keys give the same key again. The strict
        // comparison below catches both.
        double middle = (place->sortKey + next->sortKey) * 0.5;
        if (place->sortKey < middle && middle < next->sortKey)
            return middle;
        // The gap is used up: give the siblings whole-number keys in their present order.
        for (std::size_t index = 0; index < siblings.size(); ++index) {
            // Changed in the local list as well as in the store, because the second pass works on
            // this list. An excluded node is not in it and gets its key from the caller.
            siblings[index].sortKey = static_cast<double>(index);
            save(m_database, siblings[index]);
        }
    }
    // After renumbering, neighbours are 1.0 apart and the second pass finds a middle, so this is
    // only a fallback.
    return static_cast<double>(siblings.size());
}

Uuid LocalProjectStore::addNode(TreeNode::Kind kind, const std::optional<std::string>& title,
    const std::optional<Uuid>& pointerID, const Uuid& project, const std::optional<Uuid>& parent,
    const std::optional<Uuid>& after)
{
    return change([&] {
        if (!projectRecord(project))
            throw ProjectStoreError(ProjectStoreErrorCode::unknownProject);
        // A pointer may stand once among the same siblings, while another group or project can
        // hold it as well. Groups are exempt from the check.
        if (pointerID && kind != TreeNode::Kind::group) {
            for (const auto& sibling : childNodes(project, parent)) {
                if (sibling.pointerId == pointerID)
                    throw ProjectStoreError(ProjectStoreErrorCode::alreadyInGroup);
            }
        }
        NodeRecord node { Uuid::random(), project, parent, sortKey(project, parent, after, std::nullopt),
            std::string(TreeNode::rawValue(kind)), title, pointerID, std::nullopt };
        save(m_database, node);
        return node.id;
    });
}

// The start itself counts, so a node is also found when it is to become its own parent. The walk
// ends with false at the top level or at a parent that has no record.
bool LocalProjectStore::parentWalkReaches(const std::optional<Uuid>& start, const Uuid& node)
{
    std::unordered_set<Uuid> visited;
    std::optional<Uuid> current = start;
    while (current) {
        if (*current == node)
            return true;
        // A damaged store may hold a loop of parents; stop where the walk comes round again.
        if (!visited.insert(*current).second)
            return false;
        auto record = nodeRecord(*current);
        if (!record)
            return false;
        current = record->parentId;
    }
    return false;
}

void LocalProjectStore::moveNode(const Uuid& nodeID, const std::optional<Uuid>& parent, const std::optional<Uuid>& after)
{
    change([&] {
        auto node = nodeRecord(nodeID);
        if (!node)
            throw ProjectStoreError(ProjectStoreErrorCode::unknownNode);
        // Moving A below its own child B would leave the two as each other's ancestors, cut off
        // from the top of the tree. Such a move is ignored without an error.
        if (parentWalkReaches(parent, nodeID))
            return;
        node->sortKey = sortKey(node->projectId, parent, after, nodeID);
        node->parentId = parent;
        save(m_database, *node);
    });
}

void LocalProjectStore::moveNodeToProject(const Uuid& nodeID, const Uuid& project, const std::optional<Uuid>& parent,
    const std::optional<Uuid>& after)
{
    change([&] {
        auto node = nodeRecord(nodeID);
        if (!node)
            throw ProjectStoreError(ProjectStoreErrorCode::unknownNode);
        // Within one project the descendants already carry the right project id, so the plain move
        // is enough.
        if (node->projectId == project) {
            moveNode(nodeID, parent, after);
            return;
        }
        if (parentWalkReaches(parent, nodeID))
            return;
        if (node->pointerId && node->kind != "group") {
            for (const auto& sibling : childNodes(project, parent)) {
                if (sibling.pointerId == node->pointerId)
                    throw ProjectStoreError(ProjectStoreErrorCode::alreadyInGroup);
            }
        }
        auto below = descendants(nodeID);
        node->sortKey = sortKey(project, parent, after, nodeID);
        node->parentId = parent;
        node->projectId = project;
        save(m_database, *node);
        // childNodes asks for project and parent together, so a descendant left with the old
        // project id would show up in neither tree. Parents and sort keys stay, which keeps the
        // shape of the subtree.
        for (auto& descendant : below) {
            descendant.projectId = project;
            save(m_database, descendant);
        }
    });
}

// Gives the sibling just ahead of the node, or none if it is the first. That is the form moveNode
// takes as `after`, so a place noted before a move can serve to undo it: among a, b, c the place
// of b names a.
NodePlace LocalProjectStore::place(const Uuid& nodeID)
{
    auto node = nodeRecord(nodeID);
    if (!node)
        throw ProjectStoreError(ProjectStoreErrorCode::unknownNode);
    auto siblings = childNodes(node->projectId, node->parentId);
    auto found = std::find_if(siblings.begin(), siblings.end(), [&](const NodeRecord& n) { return n.id == nodeID; });
    std::optional<Uuid> before;
    if (found != siblings.end() && found != siblings.begin())
        before = std::prev(found)->id;
    return NodePlace { node->projectId, node->parentId, before };
}

void LocalProjectStore::renameNode(const Uuid& nodeID, const std::optional<std::string>& title)
{
    change([&] {
        auto node = nodeRecord(nodeID);
        if (!node)
            throw ProjectStoreError(ProjectStoreErrorCode::unknownNode);
        node->title = title;
        save(m_database, *node);
    });
}

void LocalProjectStore::setNodeIcon(const Uuid& nodeID, const std::optional<std::string>& icon)
{
    change([&] {
        auto node = nodeRecord(nodeID);
        if (!node)
            throw ProjectStoreError(ProjectStoreErrorCode::unknownNode);
        node->icon = icon;
        save(m_database, *node);
    });
}

// Leaves out the node itself and lists a parent before its children, using a stack of its own
// instead of recursion. For a node with children a and b, where a holds c, the result is a, b, c.
std::vector<NodeRecord> LocalProjectStore::descendants(const Uuid& nodeID)
{
    std::vector<NodeRecord> result;
    std::vector<Uuid> stack { nodeID };
    // The starting node counts as visited, so a loop leading back to it does not list it among its
    // own descendants.
    std::unordered_set<Uuid> visited { nodeID };
    auto statement = m_database.prepare(nodeSelect("parentId = ?1 ORDER BY rowid"));
    while (!stack.empty()) {
        Uuid current = stack.back();
        stack.pop_back();
        statement.reset();
        bindUuid(statement, 1, current);
        while (statement.step()) {
            auto child = readNode(statement);
            // Each node once, even where a damaged store links parents in a loop.
            if (!visited.insert(child.id).second)
                continue;
            stack.push_back(child.id);
            result.push_back(std::move(child));
        }
    }
    return result;
}

TreeSnapshot LocalProjectStore::removeNode(const Uuid& nodeID)
{
    return change([&] {
        auto node = nodeRecord(nodeID);
        if (!node)
            throw ProjectStoreError(ProjectStoreErrorCode::unknownNode);
        TreeSnapshot snapshot;
        snapshot.nodes.push_back(*node);
        for (const auto& descendant : descendants(nodeID))
            snapshot.nodes.push_back(descendant);
        // Deletes by the ids in the snapshot, so the rows that go are the very rows that restore
        // can bring back.
        auto remove = m_database.prepare("DELETE FROM main.NodeRecord WHERE id = ?1");
        for (const auto& removed : snapshot.nodes) {
            remove.reset();
            bindUuid(remove, 1, removed.id);
            remove.run();
        }
        return snapshot;
    });
}

std::int64_t LocalProjectStore::descendantCount(const Uuid& nodeID)
{
    return static_cast<std::int64_t>(descendants(nodeID).size());
}

// A folder watched from several nodes is listed once; nodes without a pointer are left out.
std::vector<Uuid> LocalProjectStore::watchedFolderPointers()
{
    auto rows = fetchAll(m_database,
        "SELECT DISTINCT pointerId FROM main.NodeRecord WHERE kind = 'watchedFolder' AND pointerId IS NOT NULL",
        [](const SqliteStatement& s) { return columnUuid(s, 0); });
    return rows;
}

}
