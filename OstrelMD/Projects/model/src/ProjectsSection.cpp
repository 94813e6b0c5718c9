/*
 * Runs the project tree's actions: choosing rows, creating and removing groups, and opening or
 * pinning files inside watched folders. Changes go to m_model or its store, while questions for
 * the user are posted in m_prompts. Standard exceptions from the store are caught here and do not
 * reach the caller. The selection may name a document with several rows, and focusedNode tells
 * which row was meant, so chosenRow reads the two together.
 */
#include <Projects/ProjectsSection.h>

#include <Projects/ProjectTreeRows.h>

#include <MovedAndMissing/SidebarPrompts.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/UndoManager.h>

#include <algorithm>

#include <sys/stat.h>

namespace ostrel {

ProjectsSection::ProjectsSection(AppModel& model, UndoManager* undoManager, Settings& settings,
    Observable<std::optional<Uuid>>& selection, ProjectPromptState& prompts, ProjectsSectionHooks hooks)
    : m_model(model)
    , m_undoManager(undoManager)
    , m_selection(selection)
    , m_prompts(prompts)
    , m_hooks(std::move(hooks))
    , m_expanded(settings, std::string(ExpandedRows::projectsKey))
{
}

void ProjectsSection::logFailure(const std::exception& error) const
{
    Logger(LogCategory::app).error("Library change failed: %{public}s", error.what());
}

void ProjectsSection::expandPlace(const Place& place)
{
    setExpanded(place.parent.value_or(place.project), true);
}

void ProjectsSection::chooseNode(const TreeNode& node)
{
    // The selection names the document, which may stand in several places: the row's own node
    // is what the move commands then move. Set after the selection, which focuses the
    // document's first node.
    m_selection.set(ProjectTreeLevel::selectionTag(node));
    m_model.focusedNode.set(node.id);
}

// Finds the row the selection stands for. The focused node wins if its tag still equals the
// selection, since one document can have several rows. Otherwise the selected id must itself be a
// project or a node; a bare document id gives no row.
std::optional<Uuid> ProjectsSection::chosenRow() const
{
    auto chosen = m_selection.get();
    if (!chosen)
        return std::nullopt;
    if (auto focused = m_model.focusedNode.get()) {
        if (auto node = m_model.findNode(*focused); node && ProjectTreeLevel::selectionTag(*node) == *chosen)
            return node->id;
    }
    const auto& projects = m_model.projects.get();
    bool isProject = std::any_of(projects.begin(), projects.end(), [&](const ProjectSummary& project) { return project.id == *chosen; });
    if (isProject || m_model.findNode(*chosen))
        return chosen;
    return std::nullopt;
}

void ProjectsSection::newGroup(const Uuid& project, const std::optional<Uuid>& parent)
{
    // The new group is placed after the last sibling; an empty level has none to name.
    auto level = m_model.children(parent, project);
    std::optional<Uuid> after;
    if (!level.empty())
        after = level.back().id;
    Uuid group;
    try {
        group = m_model.store().addNode(TreeNode::Kind::group, std::string("New Group"), std::nullopt, project, parent, after);
    } catch (const std::exception& error) {
        logFailure(error);
        return;
    }
    m_model.reloadProjects();
    if (m_undoManager) {
        AppModel* model = &m_model;
        UndoManager* undo = m_undoManager;
        m_undoManager->registerUndo([model, group, undo] { model->removeFromProject(group, undo); });
        m_undoManager->setActionName("New Group");
    }
    // The parent opens first so the new row can be seen while its name is edited.
    setExpanded(parent.value_or(project), true);
    m_prompts.startRenaming(group, Rename::Target::node, std::string("New Group"), "New Group");
}

// Counts top-level children only, enough to tell an empty project from a filled one. An empty
// project goes at once; otherwise the removal waits in m_prompts.
void ProjectsSection::removeProject(const ProjectSummary& project)
{
    auto count = static_cast<std::int64_t>(m_model.children(std::nullopt, project.id).size());
    if (count > 0) {
        m_prompts.removing.set(Removal { project.id, Removal::Target::project, project.name, count });
        return;
    }
    m_model.removeProject(project.id, m_undoManager);
}

// Asks the store for the descendant count, so nested items are part of the number shown; a group
// without a title is called "Group".
void ProjectsSection::removeGroup(const TreeNode& group)
{
    std::int64_t count = 0;
    try {
        count = m_model.store().descendantCount(group.id);
    } catch (const std::exception&) {
        count = 0;
    }
    if (count <= 0) {
        m_model.removeFromProject(group.id, m_undoManager);
        return;
    }
    m_prompts.removing.set(Removal { group.id, Removal::Target::node, group.title.value_or("Group"), count });
}

std::optional<Uuid> ProjectsSection::resolveFolderFile(const std::string& path, const Uuid& folder)
{
    try {
        auto url = m_model.store().fileURL(path, folder);
        return m_model.store().pointerID(url);
    } catch (const std::exception& error) {
        logFailure(error);
        return std::nullopt;
    }
}

void ProjectsSection::openFolderFile(const std::string& path, const Uuid& folder)
{
    if (auto pointer = resolveFolderFile(path, folder))
        m_selection.set(*pointer);
}

// Looks only in the loaded paths, without asking the store, so a menu can call it while being
// built. Folder /notes with path a/b.md is searched for as /notes/a/b.md by exact string match.
// path must be relative to the folder: an absolute one would replace the folder part.
std::optional<Uuid> ProjectsSection::existingFolderFilePointer(const std::string& path, const Uuid& folder) const
{
    const auto& paths = m_model.paths.get();
    auto found = paths.find(folder);
    if (found == paths.end())
        return std::nullopt;
    auto full = (std::filesystem::path(found->second) / path).string();
    for (const auto& [pointer, known] : paths) {
        if (known == full)
            return pointer;
    }
    return std::nullopt;
}

void ProjectsSection::pinFolderFile(const std::string& path, const Uuid& folder, const Uuid& project,
    const std::optional<Uuid>& group)
{
    std::filesystem::path url;
    try {
        url = m_model.store().fileURL(path, folder);
    } catch (const std::exception& error) {
        logFailure(error);
        return;
    }
    m_model.addFiles({ AppModel::FileEntry { url, std::nullopt } }, project, group, m_undoManager);
}

DroppedFiles DroppedFiles::split(const std::vector<AppModel::FileEntry>& entries)
{
    DroppedFiles result;
    for (const auto& entry : entries) {
        // Folders come from Linux drops and file choosers without a trailing "/": ask the disk.
        struct stat info {};
        // stat follows links, so a link to a folder counts as a folder; a path that stat fails on
        // is kept as a file.
        bool isFolder = ::stat(entry.url.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        if (!isFolder) {
            result.files.push_back(entry);
            continue;
        }
        // Only the first folder is kept: a.md, docs, b.md, pics gives files a.md and b.md and
        // folder docs.
        if (!result.folder)
            result.folder = entry.url;
    }
    return result;
}

}
