/*
 * Carries out library menu prompts: renaming a project node, creating a project filled with chosen
 * pointers, and relinking a pointer to a picked file. Work goes through m_model, and m_undoManager
 * may be null.
 */
#include <Projects/LibraryMenuPrompts.h>

#include "AsciiTrimmed.h"

#include <AppModel/AppModel.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/UndoManager.h>

#include <memory>

namespace ostrel {

void LibraryMenuPrompts::renameInProject(const TreeNode& node, const std::string& typed)
{
    auto name = asciiTrimmed(typed);
    if (name.empty())
        return;
    auto old = node.title;
    try {
        m_model.store().renameNode(node.id, name);
    } catch (const std::exception& error) {
        Logger(LogCategory::app).error("Library change failed: %{public}s", error.what());
        return;
    }
    // The store was changed directly, so the model must reload to pick up the new title; a failed
    // write returns earlier, with nothing to undo.
    m_model.reloadProjects();
    if (!m_undoManager)
        return;
    AppModel* model = &m_model;
    UndoManager* undo = m_undoManager;
    m_undoManager->registerUndo([model, undo, id = node.id, old, name] { model->renameGroup(id, old, name, undo); });
    m_undoManager->setActionName("Rename");
}

std::optional<Uuid> LibraryMenuPrompts::createProject(const std::string& name, const std::vector<Uuid>& pointers,
    const std::optional<Uuid>& pointer)
{
    auto project = m_model.createProject(name, m_undoManager);
    if (!project)
        return std::nullopt;
    // The optional extra pointer goes last; duplicates are not filtered here.
    auto all = pointers;
    if (pointer)
        all.push_back(*pointer);
    for (const auto& each : all)
        m_model.addToProject(each, *project, std::nullopt, m_undoManager);
    return project;
}

// Only the first picked path counts.
std::optional<std::string> LibraryMenuPrompts::relinkPicked(const Uuid& pointer, const std::vector<std::filesystem::path>& urls)
{
    if (urls.empty())
        return std::nullopt;
    return m_model.relink(pointer, urls.front(), std::nullopt);
}

}
