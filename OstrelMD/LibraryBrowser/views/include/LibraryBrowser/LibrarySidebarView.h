#pragma once

#include <LibraryBrowser/RepoFilesModel.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Uuid.h>

#include <gtk/gtk.h>

#include <functional>
#include <optional>

namespace ostrel {

class AppModel;
struct AppServices;

// What the reader window does for the sidebar's buttons.
struct LibrarySidebarActions {
    std::function<void()> openFile;
    std::function<void()> newFile;
    std::function<void()> addFolder;
    std::function<void()> convertWord;
    std::function<void()> showSettings;
    std::function<void(std::optional<RepoTarget>)> openGitHub;
};

// The library sidebar of a reader window: Home, recents, projects, labels and the moved and
// missing section. Selecting a row writes the window's selection; a change of the selection from
// elsewhere moves the highlight. Main thread; the window, model and selection outlive it.
class LibrarySidebarView {
public:
    LibrarySidebarView(GtkWindow* window, AppModel& model, AppServices services,
        Observable<std::optional<Uuid>>& selection, LibrarySidebarActions actions);
    ~LibrarySidebarView();
    LibrarySidebarView(const LibrarySidebarView&) = delete;
    LibrarySidebarView& operator=(const LibrarySidebarView&) = delete;

    GtkWidget* widget() const { return m_root.get(); }

private:
    struct State;
    GObjectPtr<GtkWidget> m_root;
    std::unique_ptr<State> m_state;
};

}
