/*
 * Turns the prompt state held by FileCommandPrompts into dialogs and carries the answers back to
 * it. The constructor observes the model's values; a value that is set opens the matching alert or
 * chooser, and the dialog's handler clears the view's own members before it calls the model.
 * Rename and new folder share one dialog and one text, m_prompts.nameText, which fills the field
 * and receives the edit before the confirm call. Folder choice goes through FilePickerDialog,
 * which reports by callback.
 */
#include <FileCommands/FileCommandPromptsView.h>

#include <PlatformKit/MainLoop.h>

#include <string_view>

namespace ostrel {

namespace {

// Takes an alert down from code. The handler is disconnected first so that nothing during the
// destruction can reach it as a user's answer. Dropping the reference alone would not close the
// window, since the toolkit holds its toplevel windows itself. With no dialog open this does
// nothing harmful: both members simply end up empty.
void closeAlert(GObjectPtr<AdwMessageDialog>& dialog, SignalConnection& response)
{
    response.disconnect();
    if (dialog)
        gtk_window_destroy(GTK_WINDOW(dialog.get()));
    dialog.reset();
}

}

FileCommandPromptsView::FileCommandPromptsView(GtkWindow* parent, FileCommandPrompts& prompts)
    : m_parent(parent)
    , m_prompts(prompts)
{
    // A cleared request is ignored here, because the response handler has by then let go of the
    // dialog it answered.
    m_renaming = m_prompts.renaming.observe([this](const auto& request) {
        if (request)
            showNamePrompt(*request, /*renaming=*/true);
    });
    m_naming = m_prompts.naming.observe([this](const auto& request) {
        if (request)
            showNamePrompt(*request, /*renaming=*/false);
    });
    m_moving = m_prompts.moving.observe([this](const auto& request) {
        if (request)
            showMoveChooser(*request);
    });
    m_keepBoth = m_prompts.keepBoth.observe([this](const auto& keepBoth) {
        if (keepBoth)
            showKeepBoth(*keepBoth);
    });
    // Unlike the other prompts, a cleared value closes the alert, so the model can withdraw a
    // failure that the user has not dismissed.
    m_failure = m_prompts.failure.observe([this](const auto& text) {
        if (text)
            showFailure(*text);
        else
            closeAlert(m_failureDialog, m_failureResponse);
    });
}

// Closes open alerts without a cancel or confirm call to the model. Their handlers capture this,
// so they must not outlive the view.
FileCommandPromptsView::~FileCommandPromptsView()
{
    closeAlert(m_nameDialog, m_nameResponse);
    closeAlert(m_keepBothDialog, m_keepBothResponse);
    closeAlert(m_failureDialog, m_failureResponse);
}

GObjectPtr<AdwMessageDialog> FileCommandPromptsView::makeAlert(const std::string& heading, const std::string& body)
{
    // The toolkit owns the new window, so a further reference is taken rather than its own
    // adopted. An empty body, as showFailure passes, becomes null so that the alert has a heading
    // alone.
    auto dialog = refGObject(ADW_MESSAGE_DIALOG(adw_message_dialog_new(m_parent, heading.c_str(), body.empty() ? nullptr : body.c_str())));
    gtk_window_set_modal(GTK_WINDOW(dialog.get()), TRUE);
    return dialog;
}

void FileCommandPromptsView::showNamePrompt(const FileCommandRequest& request, bool renaming)
{
    // Rename and new folder use the same members, so a prompt of either kind replaces the one
    // still open.
    closeAlert(m_nameDialog, m_nameResponse);
    auto title = renaming ? "Rename" : "New Folder";
    auto body = renaming ? FileCommandPrompts::renameMessage(request) : FileCommandPrompts::newFolderMessage(request);
    m_nameDialog = makeAlert(title, body);
    auto* entry = gtk_entry_new();
    gtk_editable_set_text(GTK_EDITABLE(entry), m_prompts.nameText.c_str());
    // Enter in the field activates the default response set below, "confirm", so it takes the same
    // path as the button.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, "Name", -1);
    gtk_widget_set_name(entry, "fileCommands.name");
    // Borrowed from the dialog, which owns the entry; it must be cleared whenever the dialog is
    // let go.
    m_nameField = GTK_EDITABLE(entry);
    adw_message_dialog_set_extra_child(m_nameDialog.get(), entry);
    adw_message_dialog_add_responses(m_nameDialog.get(), "cancel", "Cancel", "confirm", renaming ? "Rename" : "Create", nullptr);
    adw_message_dialog_set_response_appearance(m_nameDialog.get(), "confirm", ADW_RESPONSE_SUGGESTED);
    adw_message_dialog_set_default_response(m_nameDialog.get(), "confirm");
    // Closing the window or pressing Escape arrives in the handler as "cancel".
    adw_message_dialog_set_close_response(m_nameDialog.get(), "cancel");
    m_nameResponse = connectSignal(m_nameDialog.get(), "response",
        [this, renaming](AdwMessageDialog*, const char* response) {
            bool confirmed = std::string_view(response) == "confirm";
            // The text is read while the dialog still holds the entry, and before confirmRename or
            // confirmNewFolder, which take no name as an argument. It is stored on cancel too.
            if (m_nameField)
                m_prompts.nameText = gtk_editable_get_text(m_nameField);
            m_nameField = nullptr;
            m_nameResponse.disconnect();
            m_nameDialog.reset();
            // The model is called last: if it asks for another prompt at once, showNamePrompt
            // finds the members empty and does not destroy the dialog that is just closing.
            if (!confirmed)
                m_prompts.cancelNamePrompt();
            else if (renaming)
                m_prompts.confirmRename();
            else
                m_prompts.confirmNewFolder();
        });
    gtk_window_present(GTK_WINDOW(m_nameDialog.get()));
    // Focusing the field selects all of it; the selection is narrowed after that.
    gtk_widget_grab_focus(entry);
    // The end is exclusive and counted in characters: a length of 6 selects characters 0 to 5,
    // leaving the rest of the name unselected.
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, static_cast<int>(FileCommandPrompts::selectedNameLength(request, m_prompts.nameText)));
}

void FileCommandPromptsView::showKeepBoth(const FileCommandPrompts::KeepBoth& keepBoth)
{
    closeAlert(m_keepBothDialog, m_keepBothResponse);
    m_keepBothDialog = makeAlert(FileCommandPrompts::keepBothTitle(keepBoth), FileCommandPrompts::keepBothMessage);
    adw_message_dialog_add_responses(m_keepBothDialog.get(), "cancel", "Cancel", "keepBoth", "Keep Both", nullptr);
    adw_message_dialog_set_default_response(m_keepBothDialog.get(), "keepBoth");
    adw_message_dialog_set_close_response(m_keepBothDialog.get(), "cancel");
    m_keepBothResponse = connectSignal(m_keepBothDialog.get(), "response", [this](AdwMessageDialog*, const char* response) {
        bool confirmed = std::string_view(response) == "keepBoth";
        // The members are emptied before the model hears the answer, so a new question raised by
        // that call starts from a clean state. The dialog closes itself after a response and needs
        // no destroy here.
        m_keepBothResponse.disconnect();
        m_keepBothDialog.reset();
        if (confirmed)
            m_prompts.confirmKeepBoth();
        else
            m_prompts.cancelKeepBoth();
    });
    gtk_window_present(GTK_WINDOW(m_keepBothDialog.get()));
}

void FileCommandPromptsView::showFailure(const std::string& text)
{
    closeAlert(m_failureDialog, m_failureResponse);
    m_failureDialog = makeAlert(text, {});
    adw_message_dialog_add_response(m_failureDialog.get(), "ok", "OK");
    adw_message_dialog_set_close_response(m_failureDialog.get(), "ok");
    m_failureResponse = connectSignal(m_failureDialog.get(), "response", [this](AdwMessageDialog*, const char*) {
        m_failureResponse.disconnect();
        // Emptied before dismissFailure: if that clears the observed text, the observer's
        // closeAlert finds no dialog to destroy a second time.
        m_failureDialog.reset();
        m_prompts.dismissFailure();
    });
    gtk_window_present(GTK_WINDOW(m_failureDialog.get()));
}

void FileCommandPromptsView::showMoveChooser(const FileCommandRequest& request)
{
    // "inode/directory" as the first type is what makes FilePickerDialog choose folders; the false
    // allows a single choice.
    FilePickerDialog::Setup setup {
        .title = FileCommandPrompts::moveMessage(request),
        .acceptLabel = "Move",
        .options = { { "inode/directory" }, false },
        .folder = request.folder,
    };
    // Assigning over a chooser still open destroys it, and its destructor drops the panel without
    // calling back, so the earlier request gets no moveChosen from it.
    m_moveChooser = std::make_unique<FilePickerDialog>(m_parent, setup, [this](auto chosen) {
        // The chooser is destroyed in a later turn, not from inside its own signal.
        MainLoop::post([chooser = m_moveChooser.release()] { delete chooser; });
        // Cancelling gives no value and is passed on as an empty list, the same as a choice from
        // which the folder check removed everything.
        m_prompts.moveChosen(chosen.value_or(std::vector<std::filesystem::path> {}));
    });
}

}
