#pragma once

#include <MovedAndMissing/LibraryEdits.h>
#include <MovedAndMissing/LocateSheetView.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace ostrel {

class AppModel;
class WorkerPool;

// Shows the Locate sheet over a window for one request at a time, for callers outside the
// sidebar (the document pane). Main thread only.
class LocateSheetPresenter {
public:
    LocateSheetPresenter(GtkWindow* parent, AppModel& model, WorkerPool& pool);
    ~LocateSheetPresenter();
    LocateSheetPresenter(const LocateSheetPresenter&) = delete;
    LocateSheetPresenter& operator=(const LocateSheetPresenter&) = delete;

    // Does nothing while a sheet is shown. `closed` runs once, in a later turn, when the sheet
    // has gone (after a relink or Done), unless the presenter was destroyed first.
    void present(LocateRequest request, std::function<void()> closed);
    bool isShown() const { return m_sheet != nullptr; }
    LocateSheetView* sheet() const { return m_sheet.get(); }

private:
    GtkWindow* m_parent;
    AppModel& m_model;
    WorkerPool& m_pool;
    StoreLibraryEdits m_edits;
    std::unique_ptr<LocateSheetView> m_sheet;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
