#pragma once

#include <Projects/IconTarget.h>
#include <Projects/ProjectTreeRequests.h>

#include <AppModel/AppServices.h>
#include <LibraryBrowser/MenuItem.h>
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
class DesktopTextSize;
class ProjectsSection;
class ProjectPromptState;
class SidebarPrompts;
class UndoManager;

// What the window gives the Projects section beyond the model and the selection.
struct ProjectsSectionViewOptions {
    UndoManager* undoManager = nullptr;
    // The window's shared prompt state; none: the section keeps its own.
    SidebarPrompts* sharedPrompts = nullptr;
    std::function<void(const Uuid& pointer)> openWindow;
    std::function<MenuItem(std::vector<Uuid> pointers, std::function<std::vector<Uuid>()> makePointers)> labelsSubmenu;
    // Presents the add-folder sheet for the request; `done` gets what it added (none when
    // cancelled). None: the request is dropped.
    std::function<void(const AddFolderRequest& request, std::function<void(std::optional<Uuid>)> done)> addFolder;
    // Presents the icon picker; `done` when it closes. None: the section shows the picker itself.
    std::function<void(const IconTarget& target, std::function<void()> done)> changeIcon;
    // The desktop's text size, which document titles follow; none: the normal size.
    DesktopTextSize* textSize = nullptr;
};

// The "Projects" section of the sidebar's Library tab: every project as a tree of groups, file
// entries and watched folders (with their listed files), with context menus, drag and drop, and
// the dialogs its menus ask for. Choosing a row writes the window's selection. Main thread;
// the window, model, selection and settings outlive it.
class ProjectsSectionView {
public:
    ProjectsSectionView(GtkWindow* window, AppModel& model, AppServices services,
        Observable<std::optional<Uuid>>& selection, ProjectsSectionViewOptions options = {});
    ~ProjectsSectionView();
    ProjectsSectionView(const ProjectsSectionView&) = delete;
    ProjectsSectionView& operator=(const ProjectsSectionView&) = delete;

    GtkWidget* widget() const { return m_root.get(); }
    ProjectsSection& section() const;
    ProjectPromptState& prompts() const;

    // For tests: the shown rows' titles in order, indented two spaces per level, and the row
    // widget of a shown title (null when it is not on screen).
    std::vector<std::string> shownRows() const;
    GtkWidget* rowWidget(const std::string& title) const;
    void chooseRow(const std::string& title);
    // The title of the row shown chosen; none when no row is.
    std::optional<std::string> chosenRowTitle() const;
    // The rename or removal dialog on screen, if any.
    GtkWidget* dialog() const;
    // Applies the stored expansion and rebuilds at once (the view does so itself after a change).
    void refresh();
    // Puts the keyboard on the row shown chosen; false when there is none on screen.
    bool focusChosenRow();

private:
    struct State;
    GObjectPtr<GtkWidget> m_root;
    std::unique_ptr<State> m_state;
};

}
