#pragma once

#include <Shell/AdaptiveLayout.h>
#include <Shell/CloseGuard.h>
#include <Shell/ReaderWindowController.h>
#include <Shell/ReaderWindowServices.h>

#include <DocumentView/LoadState.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <adwaita.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class AttachedSheet;
class DocumentDetail;
class EditorSession;
class FileDropTarget;
class LibraryListView;
class OutlinePanelView;
class UndoManager;
class LibrarySidebarView;
class ReaderWindowLibrary;
class ReaderWindowSheets;
class DocumentToolbar;
class ReaderWindowTools;
class WindowRegistry;

// What a reader window shows below its header: the library sidebar beside the detail column,
// which holds the default-application banner over the scope's document list or the document
// pane, with the outline inspector at its trailing edge; and the Back and Forward buttons, the
// sidebar toggle and the document's toolbar the window puts into its header bar. Binds the controller to them and
// them back to the controller. Main thread; lives as long as its window.
class ReaderWindowContent {
public:
    ReaderWindowContent(GtkWindow* window, ReaderWindowController& controller, ReaderWindowServices& services,
        WindowRegistry& registry);
    ~ReaderWindowContent();
    ReaderWindowContent(const ReaderWindowContent&) = delete;
    ReaderWindowContent& operator=(const ReaderWindowContent&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(m_root.get()); }
    // The header bar's leading controls.
    GtkWidget* headerStart() const { return m_headerStart; }
    // The middle of the header bar: the window's title, given once, and the shown document's
    // toolbar after it, which leaves the title the room its tools do not take.
    GtkWidget* headerMiddle(GtkWidget* title);
    // For tests: the toolbar.
    DocumentToolbar& toolbar();

    // The window's display name for its title: the document's file name, else empty.
    std::string documentTitle() const;
    // For tests: "list" or "document", what the detail column shows.
    std::string detailPage() const;
    bool sidebarShown() const;
    bool inspectorShown() const;
    // For tests: the outline shown over the document, where its column has no room; else null.
    OutlinePanelView* outlineOver() const { return m_sheetOutline.get(); }
    // The banner's text; empty while it is hidden.
    std::string bannerText() const;
    GtkButton* backButton() const { return m_back; }
    GtkButton* forwardButton() const { return m_forward; }
    DocumentDetail& pane();
    ReaderWindowSheets& sheets() { return *m_sheets; }
    // The window's undo list: every library and file edit made in it, for Edit > Undo.
    UndoManager& undoManager();
    // The find and format bars, the status strip and the outline panel.
    ReaderWindowTools& tools() { return *m_tools; }
    // The library's views and what carries their requests to the window's prompts.
    LibrarySidebarView& librarySidebar();
    LibraryListView& libraryList();
    ReaderWindowLibrary& libraryPrompts();
    // The editor sessions that closing this window ends: the pane's, unless the desk holds it.
    std::vector<std::shared_ptr<EditorSession>> editorSessions();
    // The typing the pane keeps for an editor still opening, for closing to count.
    std::vector<CloseGuard::HeldKeys> heldTyping();
    // A key pressed in the question about closing as it went away after its answer: it goes where
    // the keyboard is now, as typed there.
    void keyTypedAsQuestionWent(GdkEvent* keyPress);

private:
    struct Parts;

    GtkWidget* buildHeaderStart();
    GtkWidget* buildBanner();
    GtkWidget* buildDetail();
    void selectionChanged();
    ReaderFind readerFind();
    void updateBanner();
    void updateInspector();
    void showOutlineSheet(bool shown);
    void applyWidth();
    ColumnNeeds columnNeeds() const;
    bool sidebarWanted() const;
    void showSidebar(bool shown);
    void setToggle(bool active);
    void updateSteps();
    void publishPaneValues();

    GtkWindow* m_window;
    ReaderWindowController& m_controller;
    ReaderWindowServices& m_services;
    WindowRegistry& m_registry;
    std::unique_ptr<Parts> m_parts;
    std::unique_ptr<ReaderWindowSheets> m_sheets;
    std::unique_ptr<ReaderWindowTools> m_tools;
    std::unique_ptr<FileDropTarget> m_sidebarDrop;
    std::unique_ptr<FileDropTarget> m_detailDrop;
    GObjectPtr<GtkWidget> m_root;
    GtkWidget* m_headerStart = nullptr;
    AdwFlap* m_flap = nullptr;
    GtkStack* m_detail = nullptr;
    GtkRevealer* m_banner = nullptr;
    GtkLabel* m_bannerLabel = nullptr;
    GtkBox* m_bannerButtons = nullptr;
    GtkRevealer* m_inspector = nullptr;
    // The outline over the document, while the Outline command shows it there.
    std::unique_ptr<OutlinePanelView> m_sheetOutline;
    std::unique_ptr<AttachedSheet> m_outlineSheet;
    std::vector<SignalConnection> m_sheetSignals;
    GtkButton* m_back = nullptr;
    GtkButton* m_forward = nullptr;
    GtkToggleButton* m_sidebarToggle = nullptr;
    bool m_settingToggle = false;
    AdaptiveLayout m_layout;
    // What the window's frame takes of its width beside the columns, as last laid out.
    int m_frameWidth = 0;
    std::vector<SignalConnection> m_signals;
    // The focused text view's buffer, whose edits and own undo list change what Undo and Redo do.
    std::vector<SignalConnection> m_bufferUndo;
    // The focused rich-text page's edits, which give Undo back to its typing, and its history,
    // which a load starts afresh.
    Subscription m_pageUndo;
    Subscription m_pageHistory;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::vector<Subscription> m_subscriptions;
};

}
