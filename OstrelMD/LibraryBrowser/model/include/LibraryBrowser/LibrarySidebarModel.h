#pragma once

#include <LibraryBrowser/LibraryViewStyle.h>
#include <LibraryBrowser/MenuItem.h>
#include <LibraryBrowser/RepoFilesModel.h>

#include <PlatformKit/Observable.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/Subscription.h>
#include <PlatformKit/Uuid.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class AppModel;
class UndoManager;

// What the library sidebar decides: the chosen tab (shared by every window through the settings),
// what a change of the window's selection does to the model, the add menu, and the new-project
// request with the project it creates. Main thread only; the model, settings and selection
// outlive it.
class LibrarySidebarModel {
public:
    static constexpr std::string_view tabKey = "library.sidebarTab";
    static constexpr std::string_view expandedKey = "library.expanded";
    static constexpr std::string_view foldersExpandedKey = "library.folders.expanded";

    // A pending "New Project" prompt and the documents the new project receives.
    struct NewProjectRequest {
        Uuid id;
        std::string suggestedName;
        // The document the request started from.
        std::optional<Uuid> pointer;
        std::vector<Uuid> pointers;
        friend bool operator==(const NewProjectRequest&, const NewProjectRequest&) = default;
    };

    // The window's actions behind the add menu.
    struct AddActions {
        std::function<void()> newFile;
        std::function<void()> openFile;
        std::function<void()> addFolder;
        std::function<void(std::optional<RepoTarget>)> openGitHub;
        std::function<void()> convertWord;
    };

    LibrarySidebarModel(AppModel& model, Settings& settings, Observable<std::optional<Uuid>>& selection, UndoManager* undo);
    ~LibrarySidebarModel();
    LibrarySidebarModel(const LibrarySidebarModel&) = delete;
    LibrarySidebarModel& operator=(const LibrarySidebarModel&) = delete;

    // The stored tab; Library for a stored text that names no tab.
    SidebarTab tab() const;
    void setTab(SidebarTab tab);
    // Called when the stored tab changes, from this window or another.
    std::function<void()> tabChanged;

    // Whether a row with `rowID` is the selected one. No selection selects the Home row.
    static bool isSelected(const std::optional<Uuid>& selection, const Uuid& rowID);
    void select(const Uuid& rowID) { m_selection.set(rowID); }

    // The add menu: "New File", "Open File…", "Add Folder…", "Open from GitHub…", "Convert Word
    // Document…", then "New Project…".
    std::vector<MenuItem> addMenu(const AddActions& actions);

    // The pending new-project prompt; none when no prompt shows.
    Observable<std::optional<NewProjectRequest>> newProject;
    // A fresh request with no suggested name and no documents.
    void requestNewProject();
    // Creates the project named `name` and places the request's `pointers`, then its `pointer`,
    // at its top level, in that order. Nothing is placed when the store refuses the project.
    void createProject(const std::string& name, const NewProjectRequest& request);

    // Moving the focused project-tree node: available only while the model has one.
    bool canMoveInLibrary() const;
    void moveInLibrary(int step);

private:
    void selectionChanged(const std::optional<Uuid>& selection);
    void treeChanged();
    // The file nodes of the selected document in every project, in the order of the projects.
    std::vector<Uuid> placesOf(const std::optional<Uuid>& selection) const;

    AppModel& m_model;
    Settings& m_settings;
    Observable<std::optional<Uuid>>& m_selection;
    UndoManager* m_undo;
    std::optional<Uuid> m_lastSelection;
    std::vector<Uuid> m_selectionPlaces;
    Subscription m_selectionChanges;
    Subscription m_tabChanges;
    Subscription m_treeChanges;
};

}
