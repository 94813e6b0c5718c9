#pragma once

#include <LibraryBrowser/DocumentMenu.h>
#include <LibraryBrowser/LibraryQueries.h>
#include <LibraryBrowser/OpenWith.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class AppModel;
class UndoManager;

// What the window around the list supplies to the document menu: the parts that belong to
// other subsystems (the project and label submenus, file-command grants, new windows) and to
// the display (the clipboard). Each may be left empty; the menu then leaves the command
// without effect, offers the Recents tab's Add to Project submenu and an empty Labels submenu.
struct DocumentMenuHooks {
    std::function<bool(const std::string& path)> canChangeFiles;
    std::function<MenuItem(std::function<bool(const Uuid&, const std::optional<Uuid>&)> isAlready,
        std::function<void(const Uuid&, const std::optional<Uuid>&)> add, std::function<void()> newProject)>
        addToProjectSubmenu;
    std::function<MenuItem(std::vector<Uuid> pointers, std::function<std::vector<Uuid>()> makePointers)> labelsSubmenu;
    std::function<void(const Uuid&)> openInNewWindow;
    std::function<void(const std::string&)> copyText;
    // The share services' items for a document; none offers none.
    std::function<std::vector<MenuItem>(const Uuid&, const std::string&)> shareItems;
    // Default: the file manager over D-Bus, one request per path.
    std::function<void(const std::vector<std::string>&)> showInFiles;
    // Opens the pointer's file in the chosen application. Default: OpenWith::open over the
    // library store.
    std::function<void(const Uuid&, const OpenWith::Application&)> openWith;
    UndoManager* undoManager = nullptr;
};

// The document menu's questions and commands answered by the application model. Main thread
// only; the model and queries outlive it.
class AppModelMenuContext final : public DocumentMenuContext {
public:
    AppModelMenuContext(AppModel& model, LibraryQueries& queries, OpenWith& openWith, DocumentMenuHooks hooks = {});

    void setHooks(DocumentMenuHooks hooks) { m_hooks = std::move(hooks); }

    const std::vector<ProjectSummary>& projects() const override;
    const std::vector<RecentFile>& recents() const override;
    std::vector<TreeNode> places(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>& parent) override;
    std::vector<TreeNode> children(const std::optional<Uuid>& parent, const Uuid& project) override;
    std::optional<Uuid> pointerAtPath(const std::string& path) const override;
    std::string title(const LibraryScope& scope) override;
    bool canChangeFiles(const std::string& path) const override;
    std::vector<MenuItem> openWithEntries(const LibraryDocument& document, std::function<std::optional<Uuid>()> pointer) override;
    MenuItem addToProjectSubmenu(std::function<bool(const Uuid&, const std::optional<Uuid>&)> isAlready,
        std::function<void(const Uuid&, const std::optional<Uuid>&)> add, std::function<void()> newProject) override;
    MenuItem labelsSubmenu(std::vector<Uuid> pointers, std::function<std::vector<Uuid>()> makePointers) override;

    void addToProject(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>& parent) override;
    void removeFromProject(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>& parent) override;
    void removeRecent(const Uuid& pointer) override;
    void openInNewWindow(const Uuid& pointer) override;
    void showInFiles(const std::vector<std::string>& paths) override;
    void copyText(const std::string& text) override;
    std::vector<MenuItem> shareItems(const Uuid& pointer, const std::string& name) override;

private:
    AppModel& m_model;
    LibraryQueries& m_queries;
    OpenWith& m_openWith;
    DocumentMenuHooks m_hooks;
};

// The application's one Open With cache.
OpenWith& sharedOpenWith();

}
