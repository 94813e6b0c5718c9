/*
 * Builds a preferences group for choosing how long versions are kept, showing the space used and
 * clearing the history, and keeps it in step with a HistorySettingsModel. User input goes from
 * widget signals to the model; the model's change notices come back through update(), which writes
 * the values into the widgets. Clearing takes two steps: the button asks the model, and update()
 * then opens a dialog whose answer goes back to the model.
 */
#include <HistoryViews/HistorySettingsPane.h>

#include <string>
#include <string_view>

namespace ostrel {

HistorySettingsPane::HistorySettingsPane(HistorySettingsModel& model)
    : m_model(model)
{
    m_group = refGObject(ADW_PREFERENCES_GROUP(adw_preferences_group_new()));
    gtk_widget_set_name(widget(), "settings.history");

    std::vector<const char*> titles;
    // `titles` points into these strings, so it is filled in a second pass: growing `owned` could
    // move the strings and leave earlier pointers dangling.
    std::vector<std::string> owned;
    for (auto keep : allHistoryKeeps)
        owned.emplace_back(title(keep));
    for (const auto& text : owned)
        titles.push_back(text.c_str());
    titles.push_back(nullptr);
    auto choices = adoptGObject(gtk_string_list_new(titles.data()));
    m_keepRow = ADW_COMBO_ROW(adw_combo_row_new());
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(m_keepRow), "Keep versions");
    adw_combo_row_set_model(m_keepRow, G_LIST_MODEL(choices.get()));
    adw_preferences_group_add(m_group.get(), GTK_WIDGET(m_keepRow));
    // Connected after the list model is set, so the row's own first selection never reaches the
    // model as a user's choice.
    m_connections.push_back(connectSignal(m_keepRow, "notify::selected", [this](AdwComboRow* row, GParamSpec*) {
        if (m_updating)
            return;
        // With nothing selected GTK returns the largest guint, which the bounds check rejects.
        auto index = adw_combo_row_get_selected(row);
        if (index < allHistoryKeeps.size())
            m_model.setKeep(allHistoryKeeps[index]);
    }));

    auto* usedRow = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(usedRow), "Space used");
    m_used = GTK_LABEL(gtk_label_new(""));
    gtk_widget_add_css_class(GTK_WIDGET(m_used), "dim-label");
    adw_action_row_add_suffix(ADW_ACTION_ROW(usedRow), GTK_WIDGET(m_used));
    adw_preferences_group_add(m_group.get(), usedRow);

    auto* clearRow = adw_action_row_new();
    m_clear = GTK_BUTTON(gtk_button_new_with_label("Clear History…"));
    gtk_widget_add_css_class(GTK_WIDGET(m_clear), "destructive-action");
    gtk_widget_set_valign(GTK_WIDGET(m_clear), GTK_ALIGN_CENTER);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_clear), GTK_ACCESSIBLE_PROPERTY_LABEL, "Clear History…", -1);
    adw_action_row_add_prefix(ADW_ACTION_ROW(clearRow), GTK_WIDGET(m_clear));
    adw_preferences_group_add(m_group.get(), clearRow);
    m_connections.push_back(connectSignal(m_clear, "clicked", [this] { m_model.askToClear(); }));

    // Observing before appear() lets update() see whatever changes that call reports.
    m_changes = m_model.observeChanges([this] { update(); });
    update();
    m_model.appear();
}

HistorySettingsPane::~HistorySettingsPane()
{
    // Callbacks into this object end before its members go away, and the dialog's handler is cut
    // before the dialog is destroyed.
    m_changes = {};
    m_confirmationResponse.disconnect();
    if (m_confirmation)
        gtk_window_destroy(GTK_WINDOW(m_confirmation.get()));
    m_connections.clear();
}

void HistorySettingsPane::update()
{
    // Selecting a row emits "notify::selected"; the flag stops that handler from sending the
    // model's own value back to it.
    m_updating = true;
    for (std::size_t index = 0; index < allHistoryKeeps.size(); ++index) {
        if (allHistoryKeeps[index] == m_model.keep() && adw_combo_row_get_selected(m_keepRow) != index)
            adw_combo_row_set_selected(m_keepRow, static_cast<guint>(index));
    }
    m_updating = false;
    gtk_label_set_text(m_used, m_model.usedText().c_str());
    if (m_model.confirmingClear() && !m_confirmation)
        showConfirmation();
}

void HistorySettingsPane::showConfirmation()
{
    auto* root = gtk_widget_get_root(widget());
    // A pane that is not inside a window has no parent to offer, and the dialog then opens without
    // one.
    auto* parent = root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
    m_confirmation = refGObject(ADW_MESSAGE_DIALOG(adw_message_dialog_new(parent,
        std::string(HistorySettingsModel::clearTitle).c_str(), std::string(HistorySettingsModel::clearMessage).c_str())));
    gtk_window_set_modal(GTK_WINDOW(m_confirmation.get()), TRUE);
    adw_message_dialog_add_responses(m_confirmation.get(), "cancel", "Cancel", "clear", "Clear History", nullptr);
    adw_message_dialog_set_response_appearance(m_confirmation.get(), "clear", ADW_RESPONSE_DESTRUCTIVE);
    adw_message_dialog_set_close_response(m_confirmation.get(), "cancel");
    m_confirmationResponse = connectSignal(m_confirmation.get(), "response", [this](AdwMessageDialog*, const char* response) {
        bool clear = std::string_view(response) == "clear";
        // The dialog field is emptied before the model is told, so a later request can open a new
        // dialog.
        m_confirmationResponse.disconnect();
        m_confirmation.reset();
        if (clear)
            m_model.clear();
        else
            m_model.cancelClear();
    });
    gtk_window_present(GTK_WINDOW(m_confirmation.get()));
}

}
