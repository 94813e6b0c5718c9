#pragma once

#include <Projects/ExpandedRows.h>
#include <Projects/ProjectPromptState.h>

#include <PlatformKit/Observable.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class AppModel;
class Settings;
class UndoManager;
struct LibraryRemoval;
class LibraryEdits;

// What the sidebar's prompt dialogs do once the user answers: the rename, the removal of a
// project or group, the picked files and folders, the add-folder sheet's result; and the
// dialogs' texts. Every edit passes the window's undo manager on. Main thread only.
class ProjectPrompts {
public:
    ProjectPrompts(AppModel& model, UndoManager* undoManager, Settings& settings,
        Observable<std::optional<Uuid>>& selection, ProjectPromptState& prompts);

    // Trims the typed name; an empty one changes nothing. A node's title changes in the
    // project only ("Rename", undone back to its former title, or to none).
    void commitRename(const TreeRename& rename);
    // The confirmed removal of a project or a group with its contents.
    void confirmRemoval(const TreeRemoval& removal);
    // Added files go in at the place (the first folder opens the add-folder sheet); a folder
    // opens the sheet; a relink uses the first file, and a refused one gives the message to
    // show. Nothing chosen: nothing happens.
    std::optional<std::string> handlePicked(const TreePicking& picking, const std::vector<std::filesystem::path>& urls);
    void expand(const Uuid& id);
    // The add-folder sheet is done: the place opens and what it reported is selected.
    void folderAdded(const std::optional<Uuid>& reported, const AddFolderRequest& request);
    // Where the file dialog of the pending pick opens; none without one.
    std::optional<std::filesystem::path> defaultDirectory() const;

    // The dialogs' words.
    static constexpr const char* renameTitle = "Rename";
    static std::string removalTitle(const TreeRemoval& removal);
    static std::string removalMessage(const TreeRemoval& removal);
    static constexpr const char* removalButton = "Remove from Project";

private:
    AppModel& m_model;
    UndoManager* m_undoManager;
    Observable<std::optional<Uuid>>& m_selection;
    ProjectPromptState& m_prompts;
    ExpandedRows m_expanded;
};

// The confirmation before documents leave the library.
struct LibraryRemovalPrompt {
    static std::string title(const LibraryRemoval& removal);
    static std::string message(const LibraryRemoval& removal);
    static constexpr const char* confirmButton = "Remove from Library";
    // The pointers to remove, each once, in the order given.
    static std::vector<Uuid> pointers(const LibraryRemoval& removal);
    // "Remove from Library": the documents leave every project, Recents and the notices, as one
    // undo step ("Remove from Library"). No file changes.
    static void confirm(LibraryEdits& edits, const LibraryRemoval& removal, UndoManager* undoManager);
};

}
