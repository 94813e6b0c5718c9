#pragma once

#include <LibraryBrowser/DocumentMenu.h>
#include <LibraryBrowser/LibraryListRequest.h>

#include <AppModel/LibraryDocument.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/Uuid.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace ostrel {

class ProjectStore;

// What the document list does for a listed document: turns it into a pointer (registering a
// watched-folder file), opens it in the window, and answers the context menu's callbacks, most of
// them by handing a request to the prompt or sheet that carries it out. Main thread only; the
// store, settings and selection outlive it.
class LibraryDocumentActions {
public:
    struct Window {
        // The window's open document; the list only writes it.
        Observable<std::optional<Uuid>>& selection;
        // Opens the pointer in this window for editing.
        std::function<void(const Uuid&)> edit;
        // Asks for the pointer to be shown in the writing desk.
        std::function<void(const Uuid&)> requestDesk;
    };

    LibraryDocumentActions(ProjectStore& store, Settings& settings, Window window);

    // The target's own pointer, or the watched-folder file registered as one; none (logged
    // "Library change failed: ...") when the store refuses.
    std::optional<Uuid> pointerID(const LibraryDocument::Target& target);
    // Makes the document the window's open one; nothing when it has no pointer.
    void open(const LibraryDocument::Target& target);
    // The callbacks the context menu is built with.
    DocumentMenu::Actions menuActions();

    void quickLook(const Uuid& pointer);
    // Reads the file for the export sheet; a failure is logged ("Export read failed: ...") and
    // nothing is asked.
    void exportDocument(const Uuid& pointer, ExportFormat format);
    // The location line asks to relink a file: in its folder when that still exists, else by
    // finding the file.
    void relink(const LibraryDocument& document, const std::filesystem::path& folder, bool folderExists);

    // The latest request, told on every write (a new request replaces the old one).
    Observable<std::optional<LibraryListRequest>> request { std::nullopt, NotifyOn::everyWrite };

private:
    void ask(LibraryListRequest request);

    ProjectStore& m_store;
    Settings& m_settings;
    Window m_window;
};

}
