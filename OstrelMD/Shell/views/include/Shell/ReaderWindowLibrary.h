#pragma once

#include <Shell/ReaderWindowController.h>
#include <Shell/ReaderWindowServices.h>

#include <FileCommands/ExportFormat.h>
#include <FileCommands/FileCommands.h>
#include <LibraryBrowser/AppModelMenuContext.h>
#include <LibraryBrowser/LibraryListRequest.h>
#include <LibraryBrowser/LibrarySidebarView.h>
#include <Projects/FoldersSectionView.h>
#include <Projects/LabelsSection.h>
#include <Projects/ProjectsSectionView.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace ostrel {

class LabelPromptsView;
class LabelsSectionView;
class LibraryListView;
class LibraryMenuPrompts;
class LibraryMenuPromptsView;
class ListFilterMenus;
class NewLabelPrompt;
class NewProjectPromptView;
class ProjectsSectionView;
class UndoManager;
class WindowRegistry;

// Binds the library's views in a reader window to what their menus ask for: the document
// list's file commands (through the window's file-command requests), its project and label
// submenus and prompts, the one new-project prompt that the sidebar and the list share, the
// label prompts of the Labels section and the New Label sheet, and the list's filter menus.
// Made before the views, whose hooks it fills; attached to them once they and the window's undo
// manager exist. Main thread; lives as long as its window, and goes before the views it was
// attached to.
class ReaderWindowLibrary {
public:
    ReaderWindowLibrary(GtkWindow* window, ReaderWindowController& controller, ReaderWindowServices& services,
        WindowRegistry& registry);
    ~ReaderWindowLibrary();
    ReaderWindowLibrary(const ReaderWindowLibrary&) = delete;
    ReaderWindowLibrary& operator=(const ReaderWindowLibrary&) = delete;

    // Fills in the window's side of the sidebar's actions: new windows and the projects' submenus.
    void completeSidebarActions(LibrarySidebarActions& actions);
    // The Projects section's options: the sidebar's shared prompts, new windows, the labels submenu.
    ProjectsSectionViewOptions projectOptions(LibrarySidebarView& sidebar);
    FoldersSectionViewOptions folderOptions();
    LabelsSection::Prompts labelPrompts();

    // Takes the sidebar's and the list's requests from now on, with the window's undo manager.
    // Edit › Move Up and Down in Project follow the keyboard into and out of `projectTree`.
    void attach(LibrarySidebarView& sidebar, LibraryListView& list, LabelsSectionView& labels, ProjectsSectionView& projects,
        UndoManager* undoManager);

    // The window's export sheet and preview window, for the list's Export and Quick Look.
    std::function<void(ExportRequest)> exportDocument;
    std::function<void(const std::filesystem::path&)> previewFile;

    // What is up, for tests.
    NewProjectPromptView& newProjectPrompt() { return *m_newProject; }
    LibraryMenuPromptsView* menuPrompts() { return m_menuPromptsView.get(); }
    LabelPromptsView& labelPromptsView() { return *m_labelPrompts; }

private:
    void take(const LibraryListRequest& request);
    void publishSidebarCommands();
    void followFocus();
    void refocusTreeSoon();
    DocumentMenuHooks listHooks();
    std::vector<MenuItem> shareItems(const Uuid& pointer, const std::string& name);
    MenuItem labelsSubmenu(std::vector<Uuid> pointers, std::function<std::vector<Uuid>()> makePointers);

    GtkWindow* m_window;
    ReaderWindowController& m_controller;
    ReaderWindowServices& m_services;
    WindowRegistry& m_registry;
    UndoManager* m_undo = nullptr;
    LibrarySidebarView* m_sidebar = nullptr;
    // Answers only whether a file may be changed; the window's prompts run the commands.
    FileCommands m_grants;
    std::unique_ptr<NewProjectPromptView> m_newProject;
    std::unique_ptr<LabelPromptsView> m_labelPrompts;
    std::unique_ptr<NewLabelPrompt> m_newLabel;
    std::unique_ptr<LibraryMenuPrompts> m_menuPrompts;
    std::unique_ptr<LibraryMenuPromptsView> m_menuPromptsView;
    std::unique_ptr<ListFilterMenus> m_filterMenus;
    ProjectsSectionView* m_projects = nullptr;
    GtkWidget* m_projectTree = nullptr;
    bool m_treeFocused = false;
    guint m_refocusSource = 0;
    std::vector<Subscription> m_subscriptions;
    SignalConnection m_focusChanged;
};

}
