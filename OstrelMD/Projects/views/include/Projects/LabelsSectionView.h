#pragma once

#include <Projects/LabelsSection.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel {

class IconPickerSheet;
class UndoManager;

// The Labels section of the sidebar: a title and one row per label with its symbol, name and
// count. Choosing a row selects the label's scope; each row has the label menu; rows can be
// dragged into a new order. Without a `changeIcon` prompt the section shows the icon picker
// itself. The window, model and selection outlive it. Main thread.
//
// Counting walks the whole library. Given `countWhenDrawn`, the rows first show without counts
// and the section hands it the counting, to be run once the window is on screen.
class LabelsSectionView {
public:
    using WhenDrawn = std::function<void(std::function<void()>)>;

    LabelsSectionView(GtkWindow* window, AppModel& model, Observable<std::optional<Uuid>>& selection,
        LabelsSection::Prompts prompts = {}, UndoManager* undoManager = nullptr, WhenDrawn countWhenDrawn = {});
    ~LabelsSectionView();
    LabelsSectionView(const LabelsSectionView&) = delete;
    LabelsSectionView& operator=(const LabelsSectionView&) = delete;

    GtkWidget* widget() const { return m_root.get(); }
    GtkListBox* list() const { return GTK_LIST_BOX(m_list); }
    LabelsSection& section() { return *m_section; }
    // The window's undo manager, when it has one by now.
    void setUndoManager(UndoManager* undoManager) { m_section->setUndoManager(undoManager); m_undoManager = undoManager; }

private:
    void rebuild();
    void showSelection();
    GtkWidget* row(const LabelsSection::Row& row, int index);

    GtkWindow* m_window;
    AppModel& m_model;
    Observable<std::optional<Uuid>>& m_selection;
    UndoManager* m_undoManager;
    std::unique_ptr<LabelsSection> m_section;
    std::unique_ptr<IconPickerSheet> m_iconPicker;
    GObjectPtr<GtkWidget> m_root;
    GtkWidget* m_list = nullptr;
    std::vector<Uuid> m_rowIDs;
    bool m_counted = true;
    // Calls posted to the main loop check this before touching the view.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::vector<Subscription> m_subscriptions;
};

}
