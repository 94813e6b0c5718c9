/*
 * Shows a modal dialog with an address and a text field whenever the model holds a prompt. Typing
 * goes straight into the model, and the answer confirms or cancels there. A changed prompt closes
 * the current dialog before another opens, so at most one is up.
 */
#include <DocumentView/RichPromptDialog.h>

#include <string_view>

namespace ostrel {

RichPromptDialog::RichPromptDialog(GtkWindow* parent, RichPromptModel& model)
    : m_parent(parent)
    , m_model(model)
{
    m_prompt = m_model.prompt().observe([this](const std::optional<RichPrompt>& prompt) {
        close();
        if (prompt)
            show();
    });
    // The observer covers later changes; a prompt that was already there is shown here.
    if (m_model.isPresented())
        show();
}

RichPromptDialog::~RichPromptDialog()
{
    close();
}

void RichPromptDialog::close()
{
    // Handlers go before the window is destroyed, so that tearing it down cannot edit the model or
    // count as an answer.
    m_response.disconnect();
    m_addressChanged.disconnect();
    m_textChanged.disconnect();
    m_address = nullptr;
    m_text = nullptr;
    if (m_dialog)
        gtk_window_destroy(GTK_WINDOW(m_dialog.get()));
    m_dialog.reset();
}

void RichPromptDialog::show()
{
    auto title = m_model.title();
    auto message = m_model.message();
    m_dialog = refGObject(ADW_MESSAGE_DIALOG(adw_message_dialog_new(m_parent, title.c_str(), message.c_str())));
    gtk_window_set_modal(GTK_WINDOW(m_dialog.get()), TRUE);

    auto* fields = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    // Fills the entry before any signal is connected, so the initial text is not written back to
    // the model.
    auto makeField = [fields](const std::string& placeholder, const std::string& text) {
        auto* entry = gtk_entry_new();
        gtk_entry_set_placeholder_text(GTK_ENTRY(entry), placeholder.c_str());
        gtk_editable_set_text(GTK_EDITABLE(entry), text.c_str());
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, placeholder.c_str(), -1);
        gtk_box_append(GTK_BOX(fields), entry);
        return GTK_EDITABLE(entry);
    };
    m_address = makeField(m_model.addressPlaceholder(), m_model.address().get());
    m_text = makeField(m_model.textPlaceholder(), m_model.text().get());
    adw_message_dialog_set_extra_child(m_dialog.get(), fields);

    m_addressChanged = connectSignal(m_address, "changed", [this](GtkEditable* field) { m_model.address().set(gtk_editable_get_text(field)); });
    m_textChanged = connectSignal(m_text, "changed", [this](GtkEditable* field) { m_model.text().set(gtk_editable_get_text(field)); });

    adw_message_dialog_add_responses(m_dialog.get(), "insert", "Insert", "cancel", "Cancel", nullptr);
    adw_message_dialog_set_response_appearance(m_dialog.get(), "insert", ADW_RESPONSE_SUGGESTED);
    adw_message_dialog_set_default_response(m_dialog.get(), "insert");
    adw_message_dialog_set_close_response(m_dialog.get(), "cancel");
    m_response = connectSignal(m_dialog.get(), "response", [this](AdwMessageDialog*, const char* response) {
        // The dialog closes itself after answering; ours only lets go of it.
        m_response.disconnect();
        m_addressChanged.disconnect();
        m_textChanged.disconnect();
        m_address = nullptr;
        m_text = nullptr;
        // Let go of before the model is told: confirming or cancelling may change the prompt, and
        // the observer's close() must then find no dialog to destroy.
        m_dialog.reset();
        if (std::string_view(response) == "insert")
            m_model.confirm();
        else
            m_model.cancel();
    });
    gtk_window_present(GTK_WINDOW(m_dialog.get()));
}

}
