#pragma once

#include <LibraryBrowser/LibraryViewStyle.h>
#include <LibraryBrowser/MenuItem.h>
#include <LibraryBrowser/RepoFilesModel.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Uuid.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class AppModel;
class LibrarySidebarModel;
class SidebarPrompts;
class UndoManager;
struct AppServices;

// What the reader window does for the sidebar's buttons.
struct LibrarySidebarActions {
    std::function<void()> openFile;
    std::function<void()> newFile;
    std::function<void()> addFolder;
    std::function<void()> convertWord;
    std::function<void()> showSettings;
    std::function<void(std::optional<RepoTarget>)> openGitHub;
    // Opens a reader window on the document.
    std::function<void(const Uuid&)> openInNewWindow;
    // Passed to every library edit the sidebar makes; may be null.
    UndoManager* undoManager = nullptr;
    // The submenus the projects' own code builds for a Recents row. Without them the row offers
    // no labels submenu and an Add to Project submenu of each project's top level and groups.
    std::function<MenuItem(std::vector<Uuid>)> labelsSubmenu;
    std::function<MenuItem(std::function<bool(const Uuid&, const std::optional<Uuid>&)> isAlready,
        std::function<void(const Uuid&, const std::optional<Uuid>&)> add, std::function<void()> newProject)>
        addToProjectSubmenu;
};

// Where the sections that other parts of the application build go: the projects and labels
// sections of the Library tab and the content of the Folders tab.
enum class SidebarSlot { projects, folders, labels };

// The library sidebar of a reader window: the Library, Recents and Folders tabs, the add menu,
// Home, recents, projects, labels and the moved and missing section. Its new-project requests
// (`model().newProject`) are presented by the window's one new-project prompt. Selecting a row writes the
// window's selection; a change of the selection from elsewhere moves the highlight. Main
// thread; the window, model and selection outlive it.
class LibrarySidebarView {
public:
    LibrarySidebarView(GtkWindow* window, AppModel& model, AppServices services,
        Observable<std::optional<Uuid>>& selection, LibrarySidebarActions actions);
    ~LibrarySidebarView();
    LibrarySidebarView(const LibrarySidebarView&) = delete;
    LibrarySidebarView& operator=(const LibrarySidebarView&) = delete;

    GtkWidget* widget() const { return m_root.get(); }
    // Shows `section` (a fresh widget, taken over) in its place, replacing what was there.
    void setSection(SidebarSlot slot, GtkWidget* section);

    // The tab picker's button for `tab`, the add menu's button and the lists, for the window
    // and for tests.
    GtkToggleButton* tabButton(SidebarTab tab) const;
    GtkMenuButton* addButton() const;
    GtkListBox* homeList() const;
    GtkListBox* recentsList() const;
    GtkListBox* repositoriesList() const;
    LibrarySidebarModel& model() const;
    // The window's one prompt state of the sidebar, which the sections and the list share.
    SidebarPrompts& prompts() const;

private:
    struct State;
    GObjectPtr<GtkWidget> m_root;
    std::unique_ptr<State> m_state;
};

}
