/*
 * Handles drops on the project tree. A dragged node is first checked against its target, to refuse
 * a drop inside itself, and then moved by the model. Dropped files are added at once, while a
 * dropped folder is posted as a request in m_prompts.
 */
#include <Projects/ProjectsSection.h>

#include <unordered_set>

namespace ostrel {

// Climbs from candidate through its parents looking for node. With A holding B and B holding C,
// dropping A into C climbs C, B, A and is refused. No candidate means the top level, which is in
// no subtree.
bool ProjectsSection::isInSubtree(const std::optional<Uuid>& candidate, const Uuid& node)
{
    std::optional<Uuid> current = candidate;
    std::unordered_set<Uuid> visited;
    while (current) {
        if (*current == node)
            return true;
        // A repeated id means the parent links form a loop; stopping here keeps the walk finite.
        if (!visited.insert(*current).second)
            return false;
        try {
            current = m_model.store().place(*current).parent;
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

bool ProjectsSection::acceptsNode(const Uuid& node, const Place& into)
{
    return !isInSubtree(into.parent, node);
}

bool ProjectsSection::acceptsNode(const Uuid& node, const TreeNode& after)
{
    return after.id != node && !isInSubtree(after.parentID, node);
}

void ProjectsSection::dropNode(const Uuid& node, const Place& into)
{
    if (!acceptsNode(node, into))
        return;
    m_model.moveNode(node, into.project, into.parent, m_undoManager);
    expandPlace(into);
}

void ProjectsSection::dropNode(const Uuid& node, const TreeNode& after)
{
    if (!acceptsNode(node, after))
        return;
    // A node the store cannot place is left alone.
    try {
        (void)m_model.store().place(node);
    } catch (const std::exception&) {
        return;
    }
    // The model moves with an exact undo ("Move") and logs a refusal.
    m_model.moveNode(node, NodePlace { after.projectID, after.parentID, after.id }, m_undoManager);
}

void ProjectsSection::dropFiles(const std::vector<AppModel::FileEntry>& files, const Place& into)
{
    auto dropped = DroppedFiles::split(files);
    if (dropped.folder)
        m_prompts.folderChoice.set(AddFolderRequest { Uuid::random(), *dropped.folder, into.sheetPlace(), std::nullopt });
    if (dropped.files.empty())
        return;
    if (m_model.addFiles(dropped.files, into.project, into.parent, m_undoManager) > 0)
        expandPlace(into);
}

void ProjectsSection::dropFiles(const std::vector<AppModel::FileEntry>& files, const TreeNode& beside)
{
    dropFiles(files, Place { beside.projectID, beside.parentID });
}

}
