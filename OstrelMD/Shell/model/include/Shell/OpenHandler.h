#pragma once

#include <Shell/AddFolderQueue.h>
#include <Shell/OpenItem.h>
#include <Shell/OpenLibrary.h>
#include <Shell/OpenPlacement.h>

#include <GitHubKit/RepoFile.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Uuid.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace ostrel {

class Settings;

// How a reader window takes files and folders: opened from outside, dropped on it, picked in
// its file chooser or in its GitHub browser. Markdown files become library pointers and are
// shown, the first in this window and the others in windows of their own; folders go to the Add
// Folder sheet one after another. Main thread only; the library, the settings and what the
// window hands over must outlive it.
class OpenHandler {
public:
    // What opening needs of its window.
    struct Window {
        // The selection: a library scope or a document pointer; none is Home.
        Observable<std::optional<Uuid>>& selection;
        // Opens a reader window showing the pointer, or brings forward the one that does.
        std::function<void(const Uuid& pointer)> openWindow;
        // The launch panels step aside: one that is up closes without being recorded as seen,
        // one waiting for the splash is dropped.
        std::function<void()> dropLaunchPanels;
        // The file chooser is gone.
        std::function<void()> closeImporter;
        // A file is to be shown in this window: a close under way is called off.
        std::function<void()> stayOpen;
    };

    OpenHandler(OpenLibrary& library, Settings& settings, Window window);
    OpenHandler(const OpenHandler&) = delete;
    OpenHandler& operator=(const OpenHandler&) = delete;

    // Takes items from any source: folders to the Add Folder sheet, markdown files opened, the
    // rest ignored. True when a markdown file or a folder was among them (a drop is accepted).
    bool open(std::span<const OpenItem> items);
    // Registers each file in the library and shows it; a window closing as the first file is
    // shown in it stays open on it. A file the store refuses is logged
    // ("Could not open a file: ...") and skipped; it still counts for placement, so a later
    // file never takes the first one's place in this window.
    void openFiles(std::span<const std::filesystem::path> files);
    // Items the application was asked to open from outside: the launch panels step aside
    // before they are opened.
    void handleOpenURL(std::span<const OpenItem> items);
    // The file chooser ended, with what was picked or with none (cancelled or failed).
    void importerFinished(const std::optional<std::vector<OpenItem>>& picked);
    // The GitHub browser's choice: shown here when the library takes it; nothing otherwise.
    void openRemoteFile(const RepoFile& file);

    // Asks for the Add Folder sheet for `folder`, suggesting the current scope's project.
    void queueAddFolder(const std::filesystem::path& folder);
    // The project of the selected scope: a project's own, or the project a group or watched
    // folder lies in; none for Home, folders, labels and documents.
    std::optional<Uuid> suggestedProject();
    // The Add Folder sheet's done action: what received the folder (none when cancelled) is
    // revealed, and the next waiting folder comes up.
    void finishAddFolder(const std::optional<Uuid>& added);
    // Expands the sidebar down to what received a folder ("library.expanded") and selects it.
    void revealAddedItem(const std::optional<Uuid>& added);
    AddFolderQueue& folders() { return m_folders; }

    // The selection when it names a document; none when it names a scope (Home included).
    std::optional<Uuid> selectedDocument();

private:
    OpenLibrary& m_library;
    Settings& m_settings;
    Window m_window;
    AddFolderQueue m_folders;
    Logger m_log { LogCategory::open };
};

// Whether an item is a markdown file the library takes as a document.
bool isMarkdownItem(const OpenItem& item);

}
