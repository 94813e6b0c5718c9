#pragma once

#include <LibraryBrowser/LibrarySidebarModel.h>
#include <LibraryBrowser/MenuItem.h>
#include <LibraryBrowser/RepoFilesModel.h>

#include <GitHubKit/Repo.h>
#include <PlatformKit/Uuid.h>
#include <ProjectKit/PointerState.h>
#include <ProjectKit/RecentFile.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel {

class AppModel;
class UndoManager;

// The Recents tab: the documents opened lately, newest first, each with its path (or where it
// used to be), its state and a folder line when another recent shares its name; then the GitHub
// repositories opened lately. Holds no state of its own. Main thread only; the model outlives it.
class RecentsList {
public:
    static constexpr const char* emptyText = "No recent files";

    struct Row {
        Uuid pointerID;
        std::string title;
        std::string symbol;
        std::optional<PointerState> state;
        // The path, or "No longer at " and the last known path.
        std::string path;
        bool remote = false;
        std::optional<std::string> folder;
        // The store's own view of the file, for the menu.
        RecentFile file;
        friend bool operator==(const Row&, const Row&) = default;
    };

    // What the sidebar and the window supply.
    struct Hooks {
        std::function<void(const Uuid&)> openInNewWindow;
        std::function<void(const std::string&)> showInFiles;
        std::function<void(const std::string&)> copyText;
        std::function<void(std::optional<RepoTarget>)> openGitHub;
        std::function<void(const LibrarySidebarModel::NewProjectRequest&)> newProject;
        // The labels submenu for these documents; none leaves the entry out.
        std::function<MenuItem(std::vector<Uuid>)> labelsSubmenu;
        // The Add to Project submenu; none uses one listing each project's top level and groups.
        std::function<MenuItem(std::function<bool(const Uuid&, const std::optional<Uuid>&)> isAlready,
            std::function<void(const Uuid&, const std::optional<Uuid>&)> add, std::function<void()> newProject)>
            addToProjectSubmenu;
    };

    RecentsList(AppModel& model, UndoManager* undo, Hooks hooks);

    std::vector<Row> rows() const;
    static std::vector<Row> rows(const std::vector<RecentFile>& recents, const std::unordered_map<Uuid, PointerState>& states);
    const std::vector<Repo>& repos() const;

    std::vector<MenuItem> menu(const Row& row);
    // Forgets the recent (a refusal is ignored) and reloads Recents from the store.
    void remove(const Uuid& pointer);
    // Opens the GitHub browser at the repository; the selection stays as it is.
    void openRepo(const Repo& repo);
    // Whether `parent` (none: the top level) of `project` directly holds the document.
    bool isAlready(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>& parent);

    // The name less its extension ("Chapter 1.final.md" gives "Chapter 1.final").
    static std::string suggestedProjectName(std::string_view displayName);

private:
    MenuItem addToProject(const Row& row);

    AppModel& m_model;
    UndoManager* m_undo;
    Hooks m_hooks;
};

// The Add to Project submenu built from the model: each project with its top level and groups,
// then "New Project…". An entry `isAlready` answers true for is disabled.
MenuItem defaultAddToProjectSubmenu(AppModel& model, std::function<bool(const Uuid&, const std::optional<Uuid>&)> isAlready,
    std::function<void(const Uuid&, const std::optional<Uuid>&)> add, std::function<void()> newProject);

}
