#pragma once

#include <LibraryBrowser/LibraryScope.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Uuid.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

class AppModel;
struct AppServices;

// What the reader window does for the list's buttons.
struct LibraryListActions {
    std::function<void()> openFile;
    std::function<void()> addFolder;
    // Show this pointer in edit mode.
    std::function<void(const Uuid&)> edit;
};

// The document list of one library scope (cards, previews or table, with search, sort and
// filters). Picking a document writes the window's selection. Main thread; the window, model and
// selection outlive it.
class LibraryListView {
public:
    LibraryListView(GtkWindow* window, AppModel& model, AppServices services,
        Observable<std::optional<Uuid>>& selection, LibraryListActions actions);
    ~LibraryListView();
    LibraryListView(const LibraryListView&) = delete;
    LibraryListView& operator=(const LibraryListView&) = delete;

    GtkWidget* widget() const { return m_root.get(); }
    void setScope(const LibraryScope& scope);
    // Scrolls to this document once it is listed.
    void reveal(const Uuid& pointer);

private:
    struct State;
    GObjectPtr<GtkWidget> m_root;
    std::unique_ptr<State> m_state;
};

}
