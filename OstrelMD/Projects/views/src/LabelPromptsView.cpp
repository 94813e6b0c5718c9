/*
 * Shows the rename and deletion dialogs for labels, one at a time. prompts() hands out callbacks
 * that lead to rename() or confirmDeletion(); each builds a dialog and passes it to present(),
 * which tracks it in m_dialog and routes its response back. The model is changed only when the
 * response is the confirming one.
 */
#include <Projects/LabelPromptsView.h>

#include <Projects/LabelPrompts.h>

#include "WidgetActions.h"

namespace ostrel {

using namespace widgetactions;

LabelPromptsView::LabelPromptsView(GtkWindow* window, AppModel& model)
    : m_window(window)
    , m_model(model)
{
}

LabelPromptsView::~LabelPromptsView()
{
    *m_alive = false;
    if (m_dialog)
        gtk_window_destroy(GTK_WINDOW(m_dialog));
}

LabelsSection::Prompts LabelPromptsView::prompts()
{
    LabelsSection::Prompts prompts;
    // The callback can outlive this view, so it holds a weak reference and does nothing once
    // m_alive is gone.
    prompts.rename = [this, alive = std::weak_ptr<bool>(m_alive)](const LabelSummary& label) {
        if (alive.lock())
            rename(label);
    };
    prompts.confirmDeletion = [this, alive = std::weak_ptr<bool>(m_alive)](const LabelSummary& label, std::int64_t count) {
        if (alive.lock())
            confirmDeletion(label, count);
    };
    return prompts;
}

// Replaces any open dialog. The callback lives on the heap because the C signal takes only a plain
// pointer; the closure's destroy function frees it when the signal is disconnected.
void LabelPromptsView::present(AdwMessageDialog* dialog, std::function<void(const std::string&)> answered)
{
    if (m_dialog)
        gtk_window_destroy(GTK_WINDOW(m_dialog));
    m_dialog = dialog;
    auto* callback = new std::function<void(const std::string&)>(
        [this, alive = std::weak_ptr<bool>(m_alive), dialog, answered = std::move(answered)](const std::string& response) {
            // Ignores a response from a dialog that has since been replaced, which would otherwise
            // clear the fields of its successor.
            if (!alive.lock() || m_dialog != dialog)
                return;
            // Runs before the fields are cleared because the rename handler still reads m_field.
            // Clearing m_dialog afterwards keeps the destructor from destroying a dialog that has
            // already been answered.
            answered(response);
            m_dialog = nullptr;
            m_field = nullptr;
        });
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
        (*static_cast<std::function<void(const std::string&)>*>(data))(response ? response : "");
    }), callback, +[](gpointer data, GClosure*) { delete static_cast<std::function<void(const std::string&)>*>(data); },
        GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

void LabelPromptsView::rename(const LabelSummary& label)
{
    auto* dialog = ADW_MESSAGE_DIALOG(adw_message_dialog_new(m_window, LabelPrompts::renameTitle, LabelPrompts::renameMessage));
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), "Name");
    gtk_editable_set_text(GTK_EDITABLE(entry), label.name.c_str());
    // Enter in the field triggers the default response, set below to "rename".
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    setAccessibleLabel(entry, "Name");
    adw_message_dialog_set_extra_child(dialog, entry);
    adw_message_dialog_add_responses(dialog, "cancel", "Cancel", "rename", LabelPrompts::renameButton, nullptr);
    adw_message_dialog_set_default_response(dialog, "rename");
    adw_message_dialog_set_close_response(dialog, "cancel");
    adw_message_dialog_set_response_appearance(dialog, "rename", ADW_RESPONSE_SUGGESTED);
    // Copies the ID, since the label reference need not last until the user answers.
    present(dialog, [this, id = label.id](const std::string& response) {
        if (response == "rename" && m_field)
            LabelPrompts::commitRename(m_model, id, gtk_editable_get_text(m_field), m_undoManager);
    });
    // The response arrives later from the main loop, so setting the field after present() is early
    // enough for the handler.
    m_field = GTK_EDITABLE(entry);
}

void LabelPromptsView::confirmDeletion(const LabelSummary& label, std::int64_t count)
{
    auto* dialog = ADW_MESSAGE_DIALOG(adw_message_dialog_new(m_window, LabelPrompts::deletionTitle(label.name).c_str(),
        LabelPrompts::deletionMessage(count).c_str()));
    // Closing the dialog is its way to decline; the button makes that visible.
    adw_message_dialog_add_responses(dialog, "cancel", "Cancel", "delete", LabelPrompts::deleteButton, nullptr);
    // Unlike rename(), this sets no default response, so deletion is not preselected for Enter.
    adw_message_dialog_set_response_appearance(dialog, "delete", ADW_RESPONSE_DESTRUCTIVE);
    adw_message_dialog_set_close_response(dialog, "cancel");
    present(dialog, [this, id = label.id](const std::string& response) {
        if (response == "delete")
            LabelPrompts::commitDeletion(m_model, id, m_undoManager);
    });
}

}
