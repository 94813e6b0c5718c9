#pragma once

#include <DocumentView/DocumentDetail.h>
#include <DocumentView/DocumentPaneView.h>
#include <DocumentView/PaneEditors.h>
#include <DocumentView/ReaderSession.h>
#include <DocumentView/WebDocumentReader.h>

#include <EditorKit/EditorSession.h>
#include <FileAccessKit/ScopeManager.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/WorkerPool.h>
#include <ProjectKit/LocalProjectStore.h>

#include "BenchDocumentLibrary.h"

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>

namespace ostrel::bench {

// The window's pane over a real library store watching `root`, the system clock, the real
// editors and the reader page, shown in a window of its own; `settingsFolder` keeps its settings.
struct WindowPane {
    std::shared_ptr<LocalProjectStore> store = LocalProjectStore::open(/*inMemory=*/true);
    BenchLibrary library { *store };
    Settings settings;
    // The first callback accepts every path and the second does nothing, so no path is refused
    // here.
    ScopeManager scopes { 8, [](const std::filesystem::path&) { return true; }, [](const std::filesystem::path&) { } };
    WebDocumentReader webReader { Clock::system() };
    ReaderSession session { webReader };
    std::unique_ptr<DocumentDetail> pane;
    GtkWindow* window = nullptr;
    std::unique_ptr<DocumentPaneView> view;

    WindowPane(const std::filesystem::path& settingsFolder, const std::filesystem::path& root)
        : settings(Clock::system(), settingsFolder / "settings.ini")
    {
        store->addRoot(root);
        DocumentDetail::Environment environment;
        environment.library = &library;
        environment.session = &session;
        environment.settings = &settings;
        environment.clock = &Clock::system();
        environment.pool = &WorkerPool::shared();
        // The callback keeps `this` and reads `scopes` only when an editor is opened, so the
        // struct has to stay at its address.
        environment.openEditor = [this](FileLocation location, EditorFont font, double size, bool autosave, SharedText shown) {
            EditorSession::Environment editing;
            editing.clock = &Clock::system();
            editing.pool = &WorkerPool::shared();
            editing.scopes = &scopes;
            editing.makeSourceEditor = makeSourceEditorFactory(Clock::system());
            editing.makeRichEditor = makeRichEditorFactory();
            return EditorSession::open(std::move(location), font, size, autosave, std::move(editing), shown.shared());
        };
        pane = std::make_unique<DocumentDetail>(std::move(environment));
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 1200, 800);
        view = std::make_unique<DocumentPaneView>(window, *pane, DocumentPaneView::Actions {});
        gtk_window_set_child(window, view->widget());
        gtk_window_present(window);
    }

    ~WindowPane()
    {
        // The view goes first because it was given both the window and `*pane`.
        view.reset();
        gtk_window_destroy(window);
        pane.reset();
        // Runs what is already pending, without blocking, before the members are destroyed.
        while (g_main_context_iteration(nullptr, FALSE)) { }
    }

    // A copy's pane would still point at the first object's members; declaring these also rules
    // out moves.
    WindowPane(const WindowPane&) = delete;
    WindowPane& operator=(const WindowPane&) = delete;
};

}
