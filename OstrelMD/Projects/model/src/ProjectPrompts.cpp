/*
 * Carries out what the user confirms in the project tree's prompts: rename, removal, picked files
 * or folders, and relinking. Changes go through m_model with m_undoManager, which may be null. A
 * picked folder is not added at once: handlePicked stores a request in folderChoice, and
 * folderAdded later expands the target, selects the result and clears that request. The library
 * removal prompt at the end builds its own wording and passes distinct pointers to LibraryEdits.
 */
#include <Projects/ProjectPrompts.h>

#include "AsciiTrimmed.h"

#include <Projects/ProjectsSection.h>

#include <AppModel/AppModel.h>
#include <FileCommands/OpenFolder.h>
#include <MovedAndMissing/LibraryEdits.h>
#include <MovedAndMissing/SidebarPrompts.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/UndoManager.h>

#include <algorithm>
#include <set>

namespace ostrel {

ProjectPrompts::ProjectPrompts(AppModel& model, UndoManager* undoManager, Settings& settings,
    Observable<std::optional<Uuid>>& selection, ProjectPromptState& prompts)
    : m_model(model)
    , m_undoManager(undoManager)
    , m_selection(selection)
    , m_prompts(prompts)
    , m_expanded(settings, std::string(ExpandedRows::projectsKey))
{
}

// Projects are renamed by the model in one call. Nodes are written to the store here, so this path
// must itself reload the model and register the undo. A blank name changes nothing.
void ProjectPrompts::commitRename(const TreeRename& rename)
{
    auto name = asciiTrimmed(m_prompts.renameText.get());
    if (name.empty())
        return;
    if (rename.target == TreeRename::Target::project) {
        m_model.renameProject(rename.id, name, m_undoManager);
        return;
    }
    try {
        m_model.store().renameNode(rename.id, name);
    } catch (const std::exception& error) {
        Logger(LogCategory::app).error("Library change failed: %{public}s", error.what());
        return;
    }
    m_model.reloadProjects();
    if (!m_undoManager)
        return;
    AppModel* model = &m_model;
    UndoManager* undo = m_undoManager;
    // The lambda copies the id and both titles because rename may be gone when Undo runs; it
    // passes the undo manager on to renameGroup.
    m_undoManager->registerUndo([model, undo, id = rename.id, old = rename.old, name] {
        model->renameGroup(id, old, name, undo);
    });
    m_undoManager->setActionName("Rename");
}

void ProjectPrompts::confirmRemoval(const TreeRemoval& removal)
{
    if (removal.target == TreeRemoval::Target::node)
        m_model.removeFromProject(removal.id, m_undoManager);
    else
        m_model.removeProject(removal.id, m_undoManager);
}

std::optional<std::string> ProjectPrompts::handlePicked(const TreePicking& picking, const std::vector<std::filesystem::path>& urls)
{
    if (urls.empty())
        return std::nullopt;
    switch (picking.kind) {
    case TreePicking::Kind::add: {
        if (!picking.place)
            return std::nullopt;
        std::vector<AppModel::FileEntry> entries;
        for (const auto& url : urls)
            entries.push_back({ url, std::nullopt });
        // A mixed pick takes both routes: files are added now while the first folder waits in
        // folderChoice. Picking a.md and a folder docs adds a.md and asks about docs.
        auto dropped = DroppedFiles::split(entries);
        if (dropped.folder)
            m_prompts.folderChoice.set(AddFolderRequest { Uuid::random(), *dropped.folder, picking.place->sheetPlace(), std::nullopt });
        // Expands only if addFiles reports more than zero added; without a parent group the
        // project's own row is opened.
        if (!dropped.files.empty()
            && m_model.addFiles(dropped.files, picking.place->project, picking.place->parent, m_undoManager) > 0)
            expand(picking.place->parent.value_or(picking.place->project));
        return std::nullopt;
    }
    case TreePicking::Kind::folder:
        if (picking.place)
            m_prompts.folderChoice.set(AddFolderRequest { Uuid::random(), urls.front(), picking.place->sheetPlace(), std::nullopt });
        return std::nullopt;
    case TreePicking::Kind::relink:
        if (picking.pointer)
            return m_model.relink(*picking.pointer, urls.front(), std::nullopt);
        return std::nullopt;
    }
    return std::nullopt;
}

void ProjectPrompts::expand(const Uuid& id)
{
    m_expanded.setExpanded(id, true);
}

// Clears the request even when nothing was reported, so a finished one does not linger in
// folderChoice. Expansion and selection need both a reported id and a place.
void ProjectPrompts::folderAdded(const std::optional<Uuid>& reported, const AddFolderRequest& request)
{
    if (reported && request.place) {
        expand(request.place->parent.value_or(request.place->project));
        m_selection.set(*reported);
    }
    m_prompts.folderChoice.set(std::nullopt);
}

// Candidates are gathered in order: for a place, its file pointers with known paths, last child
// first; for a relink, the pointer's own path; then the recents that are not remote.
std::optional<std::filesystem::path> ProjectPrompts::defaultDirectory() const
{
    const auto& picking = m_prompts.picking.get();
    if (!picking)
        return std::nullopt;
    std::vector<std::string> candidates;
    const auto& paths = m_model.paths.get();
    if (picking->place) {
        for (const auto& node : m_model.children(picking->place->parent, picking->place->project)) {
            if (node.kind != TreeNode::Kind::filePointer || !node.pointerID)
                continue;
            if (auto path = paths.find(*node.pointerID); path != paths.end())
                candidates.push_back(path->second);
        }
        // Reversed before recents are appended, so siblings a, b and recent r give b, a, r.
        std::reverse(candidates.begin(), candidates.end());
    } else if (picking->pointer) {
        if (auto path = paths.find(*picking->pointer); path != paths.end())
            candidates.push_back(path->second);
    }
    for (const auto& recent : m_model.recents.get()) {
        if (!recent.remote)
            candidates.push_back(recent.path);
    }
    return defaultOpenFolder(candidates);
}

std::string ProjectPrompts::removalTitle(const TreeRemoval& removal)
{
    // The button removes from the project, not from the library: the title says the same.
    return "Remove \u201c" + removal.name + "\u201d from the project?";
}

std::string ProjectPrompts::removalMessage(const TreeRemoval& removal)
{
    std::string items = removal.count == 1 ? "item" : std::to_string(removal.count) + " items";
    return "The " + items + " inside go too. No files are changed, and Undo puts it back.";
}

// A single file is named; otherwise the count is shown.
std::string LibraryRemovalPrompt::title(const LibraryRemoval& removal)
{
    if (removal.pointers.size() == 1)
        return "Remove \u201c" + removal.name + "\u201d from the library?";
    return "Remove " + std::to_string(removal.pointers.size()) + " files from the library?";
}

std::string LibraryRemovalPrompt::message(const LibraryRemoval& removal)
{
    if (removal.pointers.size() == 1)
        return "It leaves every project, Recents, and Moved and Missing. The file is not changed, and Undo puts it "
               "back in its projects.";
    return "They leave every project, Recents, and Moved and Missing. No file is changed, and Undo puts them back in "
           "their projects.";
}

// Keeps the first of each repeated pointer and the original order: a, b, a gives a, b. insert
// reports false for one already seen.
std::vector<Uuid> LibraryRemovalPrompt::pointers(const LibraryRemoval& removal)
{
    std::vector<Uuid> unique;
    std::set<Uuid> seen;
    for (const auto& pointer : removal.pointers) {
        if (seen.insert(pointer).second)
            unique.push_back(pointer);
    }
    return unique;
}

void LibraryRemovalPrompt::confirm(LibraryEdits& edits, const LibraryRemoval& removal, UndoManager* undoManager)
{
    auto unique = pointers(removal);
    edits.removeFromLibrary(std::set<Uuid>(unique.begin(), unique.end()), undoManager);
}

}
