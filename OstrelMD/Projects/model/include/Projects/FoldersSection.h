#pragma once

#include <Projects/ExpandedRows.h>
#include <Projects/FolderTree.h>

#include <FileCommands/FileCommandRequest.h>
#include <LibraryBrowser/MenuItem.h>
#include <PlatformKit/Observable.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class AppModel;
class Settings;

// What the Folders tab asks of its window and of the desktop.
struct FoldersSectionHooks {
    std::function<void(const Uuid& pointer)> openWindow;
    std::function<void(const std::string& text)> copyText;
    std::function<void(const std::string& path)> reveal;
    // The window's file-command handler; none: the folder menus offer no folder commands.
    std::function<void(const FileCommandRequest&)> fileCommand;
};

// The Folders tab of the sidebar over the model's folder tree: the expanded folders
// ("library.folders.expanded"), what each level lists (at most 25 documents, then a More
// row), the menus of folders and documents, and opening a file of a watched folder. Main
// thread only.
class FoldersSection {
public:
    static constexpr std::size_t maximumFileRows = 25;

    FoldersSection(AppModel& model, Settings& settings, Observable<std::optional<Uuid>>& selection,
        FoldersSectionHooks hooks = {});

    // The model's current tree (built again only after the library changed); never null.
    std::shared_ptr<const FolderTree> tree();

    bool isExpanded(const Uuid& folder) const { return m_expanded.isExpanded(folder); }
    void setExpanded(const Uuid& folder, bool expanded) { m_expanded.setExpanded(folder, expanded); }

    // One level: the documents shown and the More row's count and what it selects.
    struct Level {
        std::vector<LibraryDocument> files;
        std::size_t more = 0;
        std::optional<Uuid> moreSelects;
    };
    static Level topLevel(const FolderTree& tree);
    static Level level(const FolderTree::Folder& folder);

    // "1 file", "7 files"
    static std::string countLabel(int count);
    // The folder's path with "~" for the home folder.
    static std::string folderHelp(const FolderTree::Folder& folder);

    std::vector<MenuItem> folderMenu(const FolderTree::Folder& folder);
    std::vector<MenuItem> documentMenu(const LibraryDocument& document);
    // Choosing a document row: its pointer is selected; a watched folder's file is registered
    // first (a failure is logged and leaves the selection).
    void open(const LibraryDocument& document);

private:
    std::vector<MenuItem> pathItems(const std::string& path);

    AppModel& m_model;
    Observable<std::optional<Uuid>>& m_selection;
    FoldersSectionHooks m_hooks;
    ExpandedRows m_expanded;
};

}
