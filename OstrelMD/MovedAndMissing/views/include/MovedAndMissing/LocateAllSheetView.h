#pragma once

#include <MovedAndMissing/LocateAllSheetModel.h>

#include <AppModel/AttachedSheet.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace ostrel {

class Clock;
class MissingFiles;

// The "Locate All" sheet over a window: progress while it searches, then the sure matches, the
// counts and "Relink N Files". `closed` runs once, in a later turn, however the sheet ends; the
// owner then destroys the view, which stops a search still running.
class LocateAllSheetView {
public:
    LocateAllSheetView(GtkWindow* parent, MissingFiles& missing, Clock& clock, std::function<void()> closed);
    ~LocateAllSheetView();
    LocateAllSheetView(const LocateAllSheetView&) = delete;
    LocateAllSheetView& operator=(const LocateAllSheetView&) = delete;

    LocateAllSheetModel& model() { return *m_model; }
    GtkWindow* window() const { return m_sheet->window(); }
    GtkButton* relinkButton() const { return m_relink; }
    GtkButton* cancelButton() const { return m_cancel; }
    GtkListBox* list() const { return m_list; }
    GtkLabel* footer() const { return m_footer; }

private:
    void refresh();

    GtkListBox* m_list = nullptr;
    GtkLabel* m_footer = nullptr;
    GtkButton* m_relink = nullptr;
    GtkButton* m_cancel = nullptr;
    std::unique_ptr<AttachedSheet> m_sheet;
    std::unique_ptr<LocateAllSheetModel> m_model;
};

}
