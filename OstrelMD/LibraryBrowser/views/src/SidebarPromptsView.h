#pragma once

#include <AppModel/AppServices.h>

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

namespace ostrel {

class AppModel;
class FilePickerDialog;
class LibraryEdits;
class LocateAllSheetView;
class LocateSheetView;
class MissingFiles;
class SidebarPrompts;
class UndoManager;
struct LibraryRemoval;

// Presents what the sidebar's sections ask for through its prompt state: the Locate and Locate
// All sheets, the file chooser that relinks a document, and the confirmations that take missing
// documents, or the ones a removal names, out of the library. Each clears its request when it
// closes.
class SidebarPromptsView {
public:
    SidebarPromptsView(GtkWindow* parent, AppModel& model, AppServices services, LibraryEdits& edits, MissingFiles& missing,
        SidebarPrompts& prompts, UndoManager* undo);
    ~SidebarPromptsView();
    SidebarPromptsView(const SidebarPromptsView&) = delete;
    SidebarPromptsView& operator=(const SidebarPromptsView&) = delete;

    // What shows, for tests.
    GtkWindow* confirmation() const { return m_confirmation; }
    LocateSheetView* locateSheet() const { return m_locate.get(); }
    LocateAllSheetView* locateAllSheet() const { return m_locateAll.get(); }

private:
    enum class Confirming { none, removeAllMissing, removeFromLibrary };
    void update();
    void confirm(Confirming kind, const std::string& title, const std::string& message, const char* action);
    void closeConfirmation();
    void answered(bool confirmed);

    GtkWindow* m_parent;
    AppModel& m_model;
    AppServices m_services;
    LibraryEdits& m_edits;
    MissingFiles& m_missing;
    SidebarPrompts& m_prompts;
    UndoManager* m_undo;
    std::unique_ptr<LocateSheetView> m_locate;
    std::unique_ptr<LocateAllSheetView> m_locateAll;
    std::unique_ptr<FilePickerDialog> m_relinkPicker;
    GtkWindow* m_confirmation = nullptr;
    Confirming m_confirming = Confirming::none;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The confirmation of a removal from the library: its title and message.
std::string removalTitle(const LibraryRemoval& removal);
std::string removalMessage(const LibraryRemoval& removal);

}
