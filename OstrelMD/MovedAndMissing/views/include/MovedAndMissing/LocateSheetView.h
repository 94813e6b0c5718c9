#pragma once

#include <MovedAndMissing/LocateSheetModel.h>

#include <AppModel/AttachedSheet.h>
#include <FileCommands/FilePickerDialog.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace ostrel {

// The "Locate “name”" sheet over a window: the candidates as buttons that relink, the files found
// outside the granted folders, and the bar with "Search a Folder…", "Search This Computer",
// "Choose File…" and "Done". `closed` runs once, in a later turn, however the sheet ends; the
// owner then destroys the view.
class LocateSheetView {
public:
    LocateSheetView(GtkWindow* parent, AppModel& model, LibraryEdits& edits, LocateRequest request,
        LocateSheetModel::FindByName findByName, std::function<void()> closed);
    ~LocateSheetView();
    LocateSheetView(const LocateSheetView&) = delete;
    LocateSheetView& operator=(const LocateSheetView&) = delete;

    LocateSheetModel& model() { return *m_model; }
    GtkWindow* window() const { return m_sheet->window(); }
    GtkListBox* list() const { return m_list; }
    GtkButton* doneButton() const { return m_done; }
    GtkButton* searchFolderButton() const { return m_searchFolder; }
    GtkButton* searchComputerButton() const { return m_searchComputer; }
    GtkButton* chooseFileButton() const { return m_chooseFile; }
    // The open panel while the sheet is picking; null otherwise.
    FilePickerDialog* picker() const { return m_picker.get(); }

private:
    void refresh();
    void updatePicker();

    GtkListBox* m_list = nullptr;
    GtkButton* m_searchFolder = nullptr;
    GtkButton* m_searchComputer = nullptr;
    GtkButton* m_chooseFile = nullptr;
    GtkButton* m_done = nullptr;
    std::unique_ptr<AttachedSheet> m_sheet;
    std::unique_ptr<LocateSheetModel> m_model;
    std::unique_ptr<FilePickerDialog> m_picker;
    std::optional<LocateSheetModel::Picking> m_shownPicking;
    int m_refreshes = 0;
};

}
