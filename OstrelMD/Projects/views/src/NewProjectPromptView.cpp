/*
 * Shows a dialog asking for a new project's name for as long as there is a request. setRequest()
 * passes the request to m_state and opens or closes the dialog to match; typing updates the
 * state's name, and the answer ends in the state's create() or cancel(). m_ended is called after
 * an answer from the user, but not when the request is withdrawn from outside.
 */
#include <Projects/NewProjectPromptView.h>

#include "WidgetActions.h"
#include <PlatformKit/SignalLifetime.h>

namespace ostrel {

using namespace widgetactions;

NewProjectPromptView::NewProjectPromptView(GtkWindow* parent, NewProjectPromptState::Create create, std::function<void()> ended)
    : m_parent(parent)
    , m_state(std::move(create))
    , m_ended(std::move(ended))
{
}

NewProjectPromptView::~NewProjectPromptView()
{
    if (m_dialog) {
        // Disconnected before the window is destroyed, so that no response can reach an object
        // that is being torn down.
        g_signal_handlers_disconnect_by_data(m_dialog.get(), this);
        gtk_window_destroy(GTK_WINDOW(m_dialog.get()));
    }
}

void NewProjectPromptView::setRequest(std::optional<NewProjectRequest> request)
{
    bool had = m_state.request().has_value();
    m_state.setRequest(std::move(request));
    if (m_state.request())
        show();
    else if (had)
        hide();
}

void NewProjectPromptView::show()
{
    if (m_dialog) {
        gtk_editable_set_text(GTK_EDITABLE(m_entry), m_state.name.c_str());
        return;
    }
    m_dialog = refGObject(ADW_MESSAGE_DIALOG(adw_message_dialog_new(m_parent, NewProjectPromptState::title, NewProjectPromptState::message)));
    adw_message_dialog_add_response(m_dialog.get(), "cancel", "Cancel");
    adw_message_dialog_add_response(m_dialog.get(), "create", "Create");
    adw_message_dialog_set_response_appearance(m_dialog.get(), "create", ADW_RESPONSE_SUGGESTED);
    adw_message_dialog_set_default_response(m_dialog.get(), "create");
    adw_message_dialog_set_close_response(m_dialog.get(), "cancel");
    m_entry = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(m_entry), "Name");
    setAccessibleLabel(m_entry, "Name");
    gtk_editable_set_text(GTK_EDITABLE(m_entry), m_state.name.c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(m_entry), TRUE);
    adw_message_dialog_set_extra_child(m_dialog.get(), m_entry);
    auto refresh = [this] {
        m_state.name = gtk_editable_get_text(GTK_EDITABLE(m_entry));
        adw_message_dialog_set_response_enabled(m_dialog.get(), "create", m_state.canCreate());
    };
    // The entry was filled before "changed" was connected, so this first call is what sets Create
    // to match the starting name.
    refresh();
    connectForLifetime(m_entry, "changed", refresh);
    g_signal_connect(m_dialog.get(), "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
        auto* self = static_cast<NewProjectPromptView*>(data);
        // Any other response, including the one for closing the window, counts as cancel.
        if (std::string_view(response) == "create")
            self->m_state.create();
        else
            self->m_state.cancel();
        self->m_dialog.reset();
        self->m_entry = nullptr;
        // Called once m_dialog is empty, so that a new request made from here gets a new dialog
        // instead of reusing the answered one.
        if (self->m_ended)
            self->m_ended();
    }), this);
    gtk_window_present(GTK_WINDOW(m_dialog.get()));
}

void NewProjectPromptView::hide()
{
    if (!m_dialog)
        return;
    g_signal_handlers_disconnect_by_data(m_dialog.get(), this);
    gtk_window_destroy(GTK_WINDOW(m_dialog.get()));
    m_dialog.reset();
    m_entry = nullptr;
}

}
