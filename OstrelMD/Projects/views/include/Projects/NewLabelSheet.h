#pragma once

#include <Projects/NewLabelForm.h>

#include <AppModel/AppModel.h>
#include <AppModel/WindowSheet.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace ostrel {

class UndoManager;

// The New Label sheet's content: a name, eight colour swatches, the taken-name message, and
// Cancel and Create. Create makes the label on the request's documents and ends the sheet.
class NewLabelSheet {
public:
    NewLabelSheet(AppModel& model, NewLabelRequest request, UndoManager* undoManager, std::function<void()> dismiss);
    ~NewLabelSheet();
    NewLabelSheet(const NewLabelSheet&) = delete;
    NewLabelSheet& operator=(const NewLabelSheet&) = delete;

    // Owned by the sheet's window once placed there; the content keeps this object alive.
    GtkWidget* widget() const { return m_root; }
    NewLabelForm& form() { return m_form; }
    GtkWidget* nameEntry() const { return m_name; }
    GtkWidget* createButton() const { return m_create; }
    GtkWidget* cancelButton() const { return m_cancel; }
    GtkWidget* swatch(TintChoice tint) const;
    GtkWidget* takenMessage() const { return m_message; }

    // Builds the sheet as content that owns it, for a WindowSheet builder.
    static GtkWidget* build(AppModel& model, const NewLabelRequest& request, UndoManager* undoManager,
        std::function<void()> dismiss);

private:
    void refresh();
    void create();

    NewLabelForm m_form;
    UndoManager* m_undoManager;
    std::function<void()> m_dismiss;
    GtkWidget* m_root = nullptr;
    GtkWidget* m_name = nullptr;
    GtkWidget* m_create = nullptr;
    GtkWidget* m_cancel = nullptr;
    GtkWidget* m_message = nullptr;
    std::vector<std::pair<TintChoice, GtkWidget*>> m_swatches;
};

// Presents the model's New Label requests on one reader window: only the active window takes a
// pending request. Apply once per window, for the window's life.
class NewLabelPrompt {
public:
    NewLabelPrompt(GtkWindow* window, AppModel& model, UndoManager* undoManager);
    bool isShowing() const { return m_sheet.isShowing(); }
    GtkWindow* sheetWindow() const { return m_sheet.sheetWindow(); }

private:
    WindowSheet<NewLabelRequest> m_sheet;
};

}
