#pragma once

#include <Projects/AddFolderRequest.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/Uuid.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class UndoManager;

// Adds a folder to a project, watched or taken in, with undo. Without a project, one named
// after the folder is created first ("New Project"). Gives the new watched-folder node, or the
// group or project that received the files; none when nothing could be added (logged "Library
// change failed: ..."). Taking in lists the folder on a worker; the rest runs on the main
// thread. Stopping the task before the listing returns adds nothing.
Task<std::optional<Uuid>> addFolder(AppModel& model, std::filesystem::path folder, std::optional<Uuid> project,
    std::optional<Uuid> parent, FolderAddMode mode, UndoManager* undoManager);

// What the add-folder sheet shows and decides.
class AddFolderForm {
public:
    static constexpr const char* watchTitle = "Just the folder";
    static constexpr const char* watchDescription = "One row that shows its markdown files, subfolders too, as they come and go.";
    static constexpr const char* filesTitle = "All its markdown files";
    static constexpr const char* filesDescription = "Each markdown file in it and its subfolders becomes its own item now.";

    // The project starts as the place's, else the suggestion, else a new project.
    AddFolderForm(AppModel& model, AddFolderRequest request);

    const AddFolderRequest& request() const { return m_request; }
    // None: a new project named after the folder.
    std::optional<Uuid> project;
    FolderAddMode mode = FolderAddMode::watch;

    // "Add “Folder”".
    std::string title() const;
    // The folder's last path component.
    std::string folderName() const;
    // Without a place the user picks: each project, then "New Project “Folder”" (tagged none).
    bool picksProject() const { return !m_request.place.has_value(); }
    struct Choice {
        std::optional<Uuid> project;
        std::string title;
    };
    std::vector<Choice> projectChoices() const;
    // With a place: "Project › Group", or the project's name alone when the group is gone.
    std::string placeText() const;

    // Add: the place's project and parent, else the chosen project at its top level.
    Task<std::optional<Uuid>> add(UndoManager* undoManager) const;

private:
    AppModel& m_model;
    AddFolderRequest m_request;
};

}
