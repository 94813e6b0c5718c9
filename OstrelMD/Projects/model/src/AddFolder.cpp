/*
 * Puts a folder into a project, either as one entry for each markdown file or as a single
 * watched-folder node, and backs the sheet that asks for it. The form turns its request and the
 * user's choices into a call of the coroutine, which first creates a project when none was given.
 * Each store edit is followed by a reload of the projects, a refresh of the paths and one undo
 * step. The coroutine result is the id to select, or none when nothing could be added.
 */
#include <Projects/AddFolder.h>

#include <PlatformKit/FileDisplayText.h>

#include <FileAccessKit/Bookmarks.h>
#include <LibraryBrowser/AppModelLibrarySource.h>
#include <LibraryBrowser/LibraryQueries.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/UndoManager.h>
#include <PlatformKit/WorkerPool.h>
#include <ProjectKit/FolderListing.h>

namespace ostrel {

namespace {

void logFailure(const std::exception& error)
{
    Logger(LogCategory::app).error("Library change failed: %{public}s", error.what());
}

// A failing store is tolerated here because the edit has already been made by the time this runs.
void refreshPaths(AppModel& model)
{
    try {
        model.paths.set(model.store().paths());
    } catch (const std::exception&) {
        // Observers refresh all the same.
        model.paths.set(model.paths.get());
    }
}

// Runs on a worker thread, so it takes the folder by value and touches no model state.
std::vector<std::string> listFolder(std::filesystem::path folder, bool includingText)
{
    return Bookmarks::withAccess(folder, [&] { return FolderListing::markdownFiles(folder, includingText); });
}

}

Task<std::optional<Uuid>> addFolder(AppModel& model, std::filesystem::path folder, std::optional<Uuid> project,
    std::optional<Uuid> parent, FolderAddMode mode, UndoManager* undoManager)
{
    // The model may be destroyed while the coroutine is suspended, so this token is checked after
    // every co_await before the model is used again.
    auto alive = model.lifetime();
    if (!project) {
        project = model.createProject(fileDisplayText(folder.filename().string()), undoManager);
        if (!project)
            co_return std::nullopt;
        // A later turn of the main loop, so that the new project stays an undo step of its own.
        co_await onWorker(model.services().pool, [] {});
        if (!alive.lock())
            co_return std::nullopt;
    }
    // Files mode lists the folder once and adds what it finds; files that appear later are not
    // picked up by this code.
    if (mode == FolderAddMode::files) {
        bool includingText = model.services().settings.boolValue("files.watchTextFiles", false);
        auto files = co_await onWorker(model.services().pool, listFolder, folder, includingText);
        if (!alive.lock())
            co_return std::nullopt;
        std::vector<Uuid> added;
        // A store failure leaves `added` empty, so the reload and the undo step are skipped, yet
        // the place is still returned below.
        try {
            added = model.store().addFolderFiles(files, folder, *project, parent);
        } catch (const std::exception& error) {
            logFailure(error);
        }
        if (!added.empty()) {
            model.reloadProjects();
            refreshPaths(model);
            model.documentsAdded();
            if (undoManager) {
                // One step removes all the added nodes together. The token makes the undo do
                // nothing once the model is gone.
                undoManager->registerUndo([alive, model = &model, added] {
                    if (alive.lock())
                        model->removeAddedNodes(added);
                });
                undoManager->setActionName("Add Files");
            }
        }
        // The group when there is one, else the project, since many files have no single node to
        // select.
        co_return parent ? parent : project;
    }

    Uuid node;
    try {
        node = model.store().addWatchedFolder(folder, *project, parent);
    } catch (const std::exception& error) {
        logFailure(error);
        co_return std::nullopt;
    }
    model.reloadProjects();
    refreshPaths(model);
    model.watchFolders();
    if (undoManager) {
        undoManager->registerUndo([alive, model = &model, node, undoManager] {
            if (alive.lock())
                model->removeFromProject(node, undoManager);
        });
        undoManager->setActionName("Watch Folder");
    }
    co_return node;
}

AddFolderForm::AddFolderForm(AppModel& model, AddFolderRequest request)
    : m_model(model)
    , m_request(std::move(request))
{
    // A request with a place fixes the project; otherwise the suggestion is only the starting
    // choice.
    if (m_request.place)
        project = m_request.place->project;
    else
        project = m_request.suggested;
}

std::string AddFolderForm::folderName() const
{
    auto url = m_request.url;
    // "/a/b/" names "b", as the folder's last path component.
    if (!url.has_filename() && url.has_parent_path())
        url = url.parent_path();
    return fileDisplayText(url.filename().string());
}

std::string AddFolderForm::title() const
{
    return "Add \u201C" + folderName() + "\u201D";
}

std::vector<AddFolderForm::Choice> AddFolderForm::projectChoices() const
{
    std::vector<Choice> choices;
    for (const auto& candidate : m_model.projects.get())
        choices.push_back({ candidate.id, candidate.name });
    // The choice without an id comes last and stands for creating a project named after the
    // folder.
    choices.push_back({ std::nullopt, "New Project \u201C" + folderName() + "\u201D" });
    return choices;
}

std::string AddFolderForm::placeText() const
{
    if (!m_request.place)
        return {};
    std::string text;
    for (const auto& candidate : m_model.projects.get()) {
        if (candidate.id == m_request.place->project) {
            text = candidate.name;
            break;
        }
    }
    if (!m_request.place->parent)
        return text;
    AppModelLibrarySource source(m_model);
    // A group that can no longer be found leaves just the project's name; otherwise the text reads
    // like "Thesis › Sources".
    if (auto node = LibraryQueries(source).node(*m_request.place->parent))
        text += " \u203A " + node->displayTitle();
    return text;
}

Task<std::optional<Uuid>> AddFolderForm::add(UndoManager* undoManager) const
{
    // The place wins over the chosen project. With neither, the target stays empty and addFolder
    // creates the project.
    std::optional<Uuid> target = m_request.place ? std::optional<Uuid>(m_request.place->project) : project;
    std::optional<Uuid> parent = m_request.place ? m_request.place->parent : std::nullopt;
    return addFolder(m_model, m_request.url, target, parent, mode, undoManager);
}

}
