#pragma once

#include <LibraryBrowser/LibraryScope.h>
#include <LibraryBrowser/MenuItem.h>

#include <AppModel/LibraryDocument.h>
#include <FileCommands/ExportFormat.h>
#include <PlatformKit/Uuid.h>
#include <ProjectKit/RecentFile.h>
#include <ProjectKit/ProjectSummary.h>
#include <ProjectKit/TreeNode.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// What the menu needs of the application model and the list around it.
class DocumentMenuContext {
public:
    virtual ~DocumentMenuContext() = default;

    virtual const std::vector<ProjectSummary>& projects() const = 0;
    virtual const std::vector<RecentFile>& recents() const = 0;
    // The file nodes of `pointer` in `project`, below `parent` (none: anywhere in the project).
    virtual std::vector<TreeNode> places(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>& parent) = 0;
    virtual std::vector<TreeNode> children(const std::optional<Uuid>& parent, const Uuid& project) = 0;
    virtual std::optional<Uuid> pointerAtPath(const std::string& path) const = 0;
    virtual std::string title(const LibraryScope& scope) = 0;
    // Whether the folder holding the file is granted for file commands.
    virtual bool canChangeFiles(const std::string& path) const = 0;
    // The Open With entries for a document; empty when no other application opens it.
    virtual std::vector<MenuItem> openWithEntries(const LibraryDocument& document, std::function<std::optional<Uuid>()> pointer) = 0;
    // The project submenus, which belong to the projects' own code.
    virtual MenuItem addToProjectSubmenu(std::function<bool(const Uuid&, const std::optional<Uuid>&)> isAlready,
        std::function<void(const Uuid&, const std::optional<Uuid>&)> add, std::function<void()> newProject)
        = 0;
    virtual MenuItem labelsSubmenu(std::vector<Uuid> pointers, std::function<std::vector<Uuid>()> makePointers) = 0;

    virtual void addToProject(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>& parent) = 0;
    virtual void removeFromProject(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>& parent) = 0;
    // Forgets the recent (a failure is ignored) and reloads the recents.
    virtual void removeRecent(const Uuid& pointer) = 0;
    virtual void openInNewWindow(const Uuid& pointer) = 0;
    // Shows the files in the file manager.
    virtual void showInFiles(const std::vector<std::string>& paths) = 0;
    virtual void copyText(const std::string& text) = 0;
    // The share services for the document (the desktop has no share sheet): "Copy", "Email…".
    virtual std::vector<MenuItem> shareItems(const Uuid& pointer, const std::string& name) = 0;
};

// The context menu of listed documents: which commands one or several documents offer, in
// order, each carried out through the list's callbacks or the context.
class DocumentMenu {
public:
    enum class FileCommand { rename, move, duplicate, trash };
    struct Removal {
        Uuid id;
        std::vector<Uuid> pointers;
        // The document's name when one is removed; empty for several.
        std::string name;

        friend bool operator==(const Removal&, const Removal&) = default;
    };

    // Supplied by the list.
    struct Actions {
        std::function<std::optional<Uuid>(const LibraryDocument::Target&)> pointer;
        std::function<void(const Uuid&)> open;
        std::function<void(const Uuid&)> edit;
        std::function<void(const Uuid&)> quickLook;
        std::function<void(const Uuid&, ExportFormat)> exportDocument;
        std::function<void(const TreeNode&)> rename;
        std::function<void(const std::vector<Uuid>&, const std::string&)> newProject;
        std::function<void(const Uuid&, const std::string&)> locate;
        std::function<void(const Uuid&)> relink;
        std::function<void(FileCommand, const Uuid&, const std::string& name, const std::string& folder)> fileCommand;
        std::function<void(const Removal&)> removeFromLibrary;
        std::function<void(const Uuid&)> editWithFocus;
        std::function<void(const Uuid&)> writingDesk;
    };

    static std::vector<MenuItem> build(const std::vector<LibraryDocument>& documents, const LibraryScope& scope,
        const Actions& actions, DocumentMenuContext& context);

    static bool isOpenable(const LibraryDocument& document);
};

}
