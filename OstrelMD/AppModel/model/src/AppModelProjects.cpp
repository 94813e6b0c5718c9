/*
 * Edits projects, groups and tree nodes in the store, then refreshes the published lists and
 * registers the opposite change for undo. Apart from moves, which end in performMove(), an edit
 * writes to the store first; a write that throws is logged and leaves the lists and the undo
 * history as they were. Undoing a rename or an icon change calls the same method with the old
 * value, and that call registers its own opposite in turn.
 */
#include <AppModel/AppModel.h>

#include <PlatformKit/UndoManager.h>

#include <algorithm>
#include <unordered_set>

namespace ostrel {

std::optional<Uuid> AppModel::createProject(const std::string& named, UndoManager* undoManager)
{
    Uuid project;
    try {
        project = m_store->createProject(named);
    } catch (const std::exception& error) {
        logChangeFailure(error);
        return std::nullopt;
    }
    reloadProjects();
    registerUndo(undoManager, [project, undoManager](AppModel& model) { model.removeProject(project, undoManager); },
        "New Project");
    return project;
}

void AppModel::renameProject(const Uuid& project, const std::string& to, UndoManager* undoManager)
{
    // Looked up before the write, because reloadProjects() refreshes the list it comes from. A
    // project that isn't listed is still renamed, but without an undo step, as there is no name to
    // go back to.
    std::optional<std::string> previous;
    for (const auto& summary : projects.get()) {
        if (summary.id == project) {
            previous = summary.name;
            break;
        }
    }
    try {
        m_store->renameProject(project, to);
    } catch (const std::exception& error) {
        logChangeFailure(error);
        return;
    }
    reloadProjects();
    if (!previous)
        return;
    // After a rename from "A" to "B" this holds "A"; running it finds "B" in the list and
    // registers that as the next step back.
    registerUndo(undoManager, [project, previous = *previous, undoManager](AppModel& model) {
        model.renameProject(project, previous, undoManager);
    }, "Rename");
}

void AppModel::changeProjectIcon(const Uuid& project, const std::optional<std::string>& symbol, UndoManager* undoManager)
{
    std::optional<ProjectSummary> summary;
    for (const auto& entry : projects.get()) {
        if (entry.id == project) {
            summary = entry;
            break;
        }
    }
    try {
        // The store takes icon and tint in one call, so the listed tint is handed back with the
        // new symbol.
        m_store->setProjectIcon(project, symbol, summary ? summary->tint : std::nullopt);
    } catch (const std::exception& error) {
        logChangeFailure(error);
        return;
    }
    reloadProjects();
    registerUndo(undoManager, [project, previous = summary ? summary->icon : std::nullopt, undoManager](AppModel& model) {
        model.changeProjectIcon(project, previous, undoManager);
    }, "Change Icon");
}

// The caller supplies the old title; nothing here looks it up. Undo swaps the two: "Draft" to
// "Final" registers a call with "Draft" as the title and "Final" as the previous one.
void AppModel::renameGroup(const Uuid& group, const std::optional<std::string>& title,
    const std::optional<std::string>& previousTitle, UndoManager* undoManager)
{
    try {
        m_store->renameNode(group, title);
    } catch (const std::exception& error) {
        logChangeFailure(error);
        return;
    }
    reloadProjects();
    registerUndo(undoManager, [group, title, previousTitle, undoManager](AppModel& model) {
        model.renameGroup(group, previousTitle, title, undoManager);
    }, "Rename");
}

void AppModel::changeGroupIcon(const Uuid& group, const std::optional<std::string>& symbol,
    const std::optional<std::string>& previousSymbol, UndoManager* undoManager)
{
    try {
        m_store->setNodeIcon(group, symbol);
    } catch (const std::exception& error) {
        logChangeFailure(error);
        return;
    }
    reloadProjects();
    registerUndo(undoManager, [group, symbol, previousSymbol, undoManager](AppModel& model) {
        model.changeGroupIcon(group, previousSymbol, symbol, undoManager);
    }, "Change Icon");
}

std::vector<AppModel::GroupChoice> AppModel::groupChoices(const TreeNode& excluding)
{
    std::vector<GroupChoice> walk;
    appendGroups(std::nullopt, 0, excluding.projectID, walk);
    // Parents come before their children, so the node's whole subtree drops out.
    std::unordered_set<Uuid> excluded { excluding.id };
    std::vector<GroupChoice> kept;
    for (auto& choice : walk) {
        // With A, B inside A, C inside B, then D, excluding A drops A by its id, B through A and C
        // through B, while D is kept. Each dropped id has to join the set, or C would stay.
        const bool below = choice.group.parentID && excluded.contains(*choice.group.parentID);
        if (below || choice.group.id == excluding.id) {
            excluded.insert(choice.group.id);
            continue;
        }
        kept.push_back(std::move(choice));
    }
    return kept;
}

void AppModel::moveNode(const TreeNode& node, const std::optional<Uuid>& into, UndoManager* undoManager)
{
    if (node.parentID == into)
        return;
    // The node goes behind the last child of its destination. It skips itself, since a node can't
    // be placed after itself: for children x, node the result is x. An empty destination leaves
    // this unset.
    std::optional<Uuid> after;
    auto destination = children(into, node.projectID);
    for (auto child = destination.rbegin(); child != destination.rend(); ++child) {
        if (child->id != node.id) {
            after = child->id;
            break;
        }
    }
    // Only whether this throws matters: a node the store can't place ends the move before
    // performMove() runs.
    try {
        (void)m_store->place(node.id);
    } catch (const std::exception&) {
        return;
    }
    if (into == node.id)
        return;
    performMove(node.id, NodePlace { node.projectID, into, after }, undoManager);
}

bool AppModel::addToProject(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>& parent,
    UndoManager* undoManager)
{
    // The new node goes after the last sibling; without siblings `after` stays empty.
    auto siblings = children(parent, project);
    std::optional<Uuid> after;
    if (!siblings.empty())
        after = siblings.back().id;
    Uuid node;
    try {
        node = m_store->addNode(TreeNode::Kind::filePointer, std::nullopt, pointer, project, parent, after);
    } catch (const std::exception& error) {
        m_log.info("Not added: %{public}s", error.what());
        return false;
    }
    // The paths are refreshed along with the trees because periodicPointers() picks the documents
    // to check from them.
    reloadProjects();
    reloadPaths();
    registerUndo(undoManager, [node, undoManager](AppModel& model) { model.removeFromProject(node, undoManager); },
        "Add to Project");
    return true;
}

}
