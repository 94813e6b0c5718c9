#pragma once

#include <AppModel/AppServices.h>
#include <FileCommands/FileCommandRequest.h>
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
class FoldersSection;

struct FoldersSectionViewOptions {
    std::function<void(const Uuid& pointer)> openWindow;
    // The window's file-command handler; none: folder menus offer no folder commands.
    std::function<void(const FileCommandRequest&)> fileCommand;
    // The desktop's text size, which document titles follow; none: the normal size.
    DesktopTextSize* textSize = nullptr;
};

// The Folders tab of the sidebar: the folders that hold the library's documents, with their
// documents, counts, menus and remembered expansion. Choosing a folder selects it (the list
// shows the folder scope); choosing a document selects its pointer. Main thread; the window,
// model, selection and settings outlive it.
class FoldersSectionView {
public:
    FoldersSectionView(GtkWindow* window, AppModel& model, AppServices services,
        Observable<std::optional<Uuid>>& selection, FoldersSectionViewOptions options = {});
    ~FoldersSectionView();
    FoldersSectionView(const FoldersSectionView&) = delete;
    FoldersSectionView& operator=(const FoldersSectionView&) = delete;

    GtkWidget* widget() const { return m_root.get(); }
    FoldersSection& section() const;

    // For tests: the shown rows, indented two spaces per level; choosing a shown row; the row
    // widget of a shown title (null when it is not on screen).
    std::vector<std::string> shownRows() const;
    void chooseRow(const std::string& title);
    GtkWidget* rowWidget(const std::string& title) const;
    // Rebuilds at once (the view does so itself after a change).
    void refresh();

private:
    struct State;
    GObjectPtr<GtkWidget> m_root;
    std::unique_ptr<State> m_state;
};

}
