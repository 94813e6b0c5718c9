#pragma once

#include <Projects/ExpandedRows.h>
#include <Projects/ProjectPromptState.h>
#include <Projects/ProjectTreeRequests.h>

#include <AppModel/AppModel.h>
#include <LibraryBrowser/MenuItem.h>
#include <PlatformKit/Observable.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class Settings;
class UndoManager;

// What the project tree asks of its window and of the desktop.
struct ProjectsSectionHooks {
    // Opens a reader window for the document pointer.
    std::function<void(const Uuid& pointer)> openWindow;
    // Puts plain text on the clipboard.
    std::function<void(const std::string& text)> copyText;
    // Shows the file or folder selected in the file manager.
    std::function<void(const std::string& path)> reveal;
    // The Labels submenu for documents: their pointers, and for a file not yet in the library a
    // function that registers it and gives its pointer (empty after a failure). None: no submenu.
    std::function<MenuItem(std::vector<Uuid> pointers, std::function<std::vector<Uuid>()> makePointers)> labelsSubmenu;
};

// The Projects section of the sidebar's Library tab, as the views bind it: the expanded rows,
// the menus of every kind of row, the drops, and the selection it writes. It holds no copy of
// the library; every answer is worked out from the model when asked. Edits go through the model
// (or its store, for a few tree edits) with the window's undo manager; dialogs are only asked
// for, through the prompt state. Main thread only; everything given outlives the section.
class ProjectsSection {
public:
    using Place = TreePlace;
    using Picking = TreePicking;
    using Removal = TreeRemoval;
    using Rename = TreeRename;

    ProjectsSection(AppModel& model, UndoManager* undoManager, Settings& settings,
        Observable<std::optional<Uuid>>& selection, ProjectPromptState& prompts, ProjectsSectionHooks hooks = {});

    AppModel& model() const { return m_model; }
    UndoManager* undoManager() const { return m_undoManager; }
    ProjectPromptState& prompts() const { return m_prompts; }
    Observable<std::optional<Uuid>>& selection() const { return m_selection; }

    // "library.expanded": projects and groups shown open.
    bool isExpanded(const Uuid& id) const { return m_expanded.isExpanded(id); }
    void setExpanded(const Uuid& id, bool expanded) { m_expanded.setExpanded(id, expanded); }

    // Choosing a node's row: a file row selects its document, any other row its node, and the
    // node itself becomes the model's focused node, the one Move Up and Move Down in Project move.
    void chooseNode(const TreeNode& node);
    // The id of the row the tree shows chosen (a project's or a node's): the focused node's row
    // while the selection names it or its document, so that the row highlighted is the one the
    // move commands move; else the project, group or folder row the selection names; none
    // otherwise (nothing chosen, a document in no project, a scope outside the tree).
    std::optional<Uuid> chosenRow() const;

    // Menus, one row at a time.
    std::vector<MenuItem> projectMenu(const ProjectSummary& project);
    std::vector<MenuItem> groupMenu(const TreeNode& group);
    // Move Up, Move Down and the Move To submenu of any node.
    std::vector<MenuItem> moveControls(const TreeNode& node);
    std::vector<MenuItem> fileMenu(const TreeNode& file);
    std::vector<MenuItem> folderMenu(const TreeNode& folder);
    // A file listed inside a watched folder (not a node itself).
    std::vector<MenuItem> folderFileMenu(const std::string& path, const Uuid& folder, const Uuid& project);

    // A group titled "New Group" at the end of the level, expanded into and renamed at once.
    void newGroup(const Uuid& project, const std::optional<Uuid>& parent);
    // The removals of the menus: at once when nothing goes with the item, else confirmed.
    void removeProject(const ProjectSummary& project);
    void removeGroup(const TreeNode& group);

    // A file of a watched folder becomes a library document (registered when new) and is
    // selected; a failure is logged and leaves the selection.
    void openFolderFile(const std::string& path, const Uuid& folder);
    // The file's pointer, registered when new; none (logged) when the store refuses.
    std::optional<Uuid> resolveFolderFile(const std::string& path, const Uuid& folder);
    // The pointer the library already has at the file's path; none otherwise.
    std::optional<Uuid> existingFolderFilePointer(const std::string& path, const Uuid& folder) const;
    // Adds the file of a watched folder as a file entry at the top level or in a group.
    void pinFolderFile(const std::string& path, const Uuid& folder, const Uuid& project, const std::optional<Uuid>& group);

    // Drops. A node onto a project or group row becomes its first child; onto a file or
    // watched-folder row it goes right after it. Files go into the place, or beside the row;
    // the first folder among them opens the add-folder sheet.
    void dropNode(const Uuid& node, const Place& into);
    void dropNode(const Uuid& node, const TreeNode& after);
    void dropFiles(const std::vector<AppModel::FileEntry>& files, const Place& into);
    void dropFiles(const std::vector<AppModel::FileEntry>& files, const TreeNode& beside);
    // Whether a node may be dropped there: never onto itself or anywhere inside its own
    // subtree, which would make a group its own ancestor.
    bool acceptsNode(const Uuid& node, const Place& into);
    bool acceptsNode(const Uuid& node, const TreeNode& after);

private:
    bool isInSubtree(const std::optional<Uuid>& candidate, const Uuid& node);
    void expandPlace(const Place& place);
    void logFailure(const std::exception& error) const;

    AppModel& m_model;
    UndoManager* m_undoManager;
    Observable<std::optional<Uuid>>& m_selection;
    ProjectPromptState& m_prompts;
    ProjectsSectionHooks m_hooks;
    ExpandedRows m_expanded;
};

// Files among dropped or picked ones: the first folder (by what the disk says, not by a
// trailing "/") and the files that are not folders, in order.
struct DroppedFiles {
    std::optional<std::filesystem::path> folder;
    std::vector<AppModel::FileEntry> files;

    static DroppedFiles split(const std::vector<AppModel::FileEntry>& entries);
};

}
