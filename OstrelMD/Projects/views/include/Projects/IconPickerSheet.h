#pragma once

#include <Projects/IconPickerModel.h>

#include <AppModel/AppModel.h>
#include <AppModel/AttachedSheet.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace ostrel {

class UndoManager;

// The icon picker as a sheet over a window: a preview and title, a search field, the Automatic
// choice and the catalogue grid, and Cancel and Done. Done writes the choice ("Change Icon").
class IconPickerSheet {
public:
    // `finished` runs once when the sheet has closed (after Done's write, or on Cancel).
    IconPickerSheet(GtkWindow* parent, AppModel& model, IconTarget target, UndoManager* undoManager,
        std::function<void()> finished = {});
    ~IconPickerSheet();
    IconPickerSheet(const IconPickerSheet&) = delete;
    IconPickerSheet& operator=(const IconPickerSheet&) = delete;

    IconPickerModel& model() { return m_picker; }
    GtkWindow* window() const { return m_sheet ? m_sheet->window() : nullptr; }
    // The widgets tests and assistive technologies reach.
    GtkWidget* searchEntry() const { return m_search; }
    GtkWidget* doneButton() const { return m_done; }
    GtkWidget* cancelButton() const { return m_cancel; }
    // The cell of a symbol (or of Automatic for none); null when it is not shown.
    GtkWidget* cell(const std::optional<std::string>& symbol) const;
    GtkWidget* preview() const { return m_preview; }

private:
    GtkWidget* content();
    void rebuildGrid();
    void refreshSelection();
    void end();

    IconPickerModel m_picker;
    UndoManager* m_undoManager;
    std::function<void()> m_finished;
    GtkWidget* m_search = nullptr;
    GtkWidget* m_grid = nullptr;
    GtkWidget* m_done = nullptr;
    GtkWidget* m_cancel = nullptr;
    GtkWidget* m_preview = nullptr;
    GtkWidget* m_previewBox = nullptr;
    std::vector<std::pair<std::optional<std::string>, GtkWidget*>> m_cells;
    std::unique_ptr<AttachedSheet> m_sheet;
};

}
