#pragma once

#include <Projects/LabelsSection.h>

#include <AppModel/AppModel.h>

#include <adwaita.h>
#include <gtk/gtk.h>

#include <memory>

namespace ostrel {

class UndoManager;

// Presents what the Labels section's row menus ask for: the "Rename Label" alert, its field
// holding the label's name, and the confirmation before deleting a label that documents carry.
// A newer request replaces the dialog on screen. Main thread; the window and the model outlive it.
class LabelPromptsView {
public:
    LabelPromptsView(GtkWindow* window, AppModel& model);
    ~LabelPromptsView();
    LabelPromptsView(const LabelPromptsView&) = delete;
    LabelPromptsView& operator=(const LabelPromptsView&) = delete;

    void setUndoManager(UndoManager* undoManager) { m_undoManager = undoManager; }
    // The section's prompts; the icon picker is left to the section.
    LabelsSection::Prompts prompts();

    void rename(const LabelSummary& label);
    void confirmDeletion(const LabelSummary& label, std::int64_t count);

    // The dialog on screen and the rename field, for tests.
    AdwMessageDialog* dialog() const { return m_dialog; }
    GtkEditable* nameField() const { return m_field; }

private:
    void present(AdwMessageDialog* dialog, std::function<void(const std::string& response)> answered);

    GtkWindow* m_window;
    AppModel& m_model;
    UndoManager* m_undoManager = nullptr;
    AdwMessageDialog* m_dialog = nullptr;
    GtkEditable* m_field = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
