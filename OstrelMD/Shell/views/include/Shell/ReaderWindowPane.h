#pragma once

#include <DocumentView/DocumentDetail.h>
#include <DocumentView/DocumentToolbar.h>
#include <DocumentView/PaneSheets.h>
#include <HistoryViews/HistoryAccess.h>
#include <HistoryViews/VersionOperations.h>

#include <PlatformKit/Subscription.h>

#include <functional>
#include <vector>

typedef struct _AdwStyleManager AdwStyleManager;
typedef struct _GParamSpec GParamSpec;

namespace ostrel {

class LibrarySidebarModel;
class ReaderWindowController;
struct ReaderWindowServices;
class UndoManager;
class WebDocumentReader;
class WindowRegistry;

// How a reader window's document pane reaches the rest of the application: the editing sessions
// it opens, the addresses it hands to the desktop, the version flows, the desk windows and the
// editor's look; the hooks of its sheets and the outline button of its toolbar. Keeps the reader
// page's look with the appearance settings and the desktop's light or dark style. Main thread;
// made before the pane and destroyed after it.
class ReaderWindowPane {
public:
    // `reader` is the window's reader page; everything given must outlive this object.
    ReaderWindowPane(ReaderWindowController& controller, ReaderWindowServices& services, WindowRegistry& registry,
        WebDocumentReader& reader);
    ~ReaderWindowPane();
    ReaderWindowPane(const ReaderWindowPane&) = delete;
    ReaderWindowPane& operator=(const ReaderWindowPane&) = delete;

    // The pane's environment over the window's library and reader session.
    DocumentDetail::Environment environment(DocumentLibrary& library, ReaderSession& session);
    // Export and version history open the window's sheets; a new project asks through the
    // library's prompt of the sidebar `sidebar` answers (none drops the request).
    PaneSheets::Hooks sheetHooks(DocumentDetail& pane, std::function<LibrarySidebarModel*()> sidebar);
    DocumentToolbar::Actions toolbarActions();
    // Where a restored version's undo is registered: the window's undo manager, once it exists.
    void setUndoManager(UndoManager* undo) { m_undo = undo; }

    // Applies a look to the open editor's views.
    static void applyEditorLook(EditorSession& session, const DocumentDetail::EditorLook& look);

private:
    void applyReaderLook();
    static void darkChanged(AdwStyleManager*, GParamSpec*, void* self);

    ReaderWindowController& m_controller;
    ReaderWindowServices& m_services;
    WindowRegistry& m_registry;
    WebDocumentReader& m_reader;
    HistoryAccess m_history;
    VersionOperations m_versions;
    UndoManager* m_undo = nullptr;
    AdwStyleManager* m_styles = nullptr; // the process-wide default, not owned
    unsigned long m_darkHandler = 0;
    std::vector<Subscription> m_subscriptions;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
