#pragma once

#include <Projects/AddFolder.h>

#include <AppModel/AppModel.h>
#include <AppModel/AttachedSheet.h>
#include <PlatformKit/Task.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace ostrel {

class UndoManager;

// The add-folder sheet: the project (a choice without a place, the place's name with one) and
// the way the folder joins it (watched, or its markdown files taken in). One request at a time;
// the presenter queues the others. Main thread; the model outlives it.
class AddFolderSheet {
public:
    explicit AddFolderSheet(AppModel& model, UndoManager* undoManager = nullptr);
    ~AddFolderSheet();
    AddFolderSheet(const AddFolderSheet&) = delete;
    AddFolderSheet& operator=(const AddFolderSheet&) = delete;

    void setUndoManager(UndoManager* undoManager) { m_undoManager = undoManager; }

    // Shows the sheet over `parent`. `done` runs exactly once per decision: with none on Cancel
    // (or when the sheet is closed), with the addition's result after Add (the new watched-folder
    // node, or the group or project that received the files). A sheet already showing is
    // closed without a decision first.
    void present(GtkWindow* parent, AddFolderRequest request, std::function<void(std::optional<Uuid>)> done);
    void present(GtkWindow* parent, AddFolderRequest request, std::function<void()> finished);

    bool isShowing() const { return m_sheet != nullptr; }
    GtkWindow* window() const { return m_sheet ? m_sheet->window() : nullptr; }
    AddFolderForm* form() { return m_form.get(); }
    // Controls reached by tests and assistive technologies.
    GtkWidget* addButton() const { return m_add; }
    GtkWidget* cancelButton() const { return m_cancel; }
    GtkWidget* projectPicker() const { return m_projectPicker; }
    GtkWidget* modeButton(FolderAddMode mode) const { return mode == FolderAddMode::watch ? m_watch : m_files; }
    GtkWidget* placeLabel() const { return m_place; }

private:
    GtkWidget* content();
    void finish(std::optional<Uuid> result);
    void close();

    AppModel& m_model;
    UndoManager* m_undoManager;
    std::unique_ptr<AddFolderForm> m_form;
    std::function<void(std::optional<Uuid>)> m_done;
    std::unique_ptr<AttachedSheet> m_sheet;
    std::stop_source m_adding;
    bool m_busy = false;
    GtkWidget* m_add = nullptr;
    GtkWidget* m_cancel = nullptr;
    GtkWidget* m_projectPicker = nullptr;
    GtkWidget* m_watch = nullptr;
    GtkWidget* m_files = nullptr;
    GtkWidget* m_place = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
