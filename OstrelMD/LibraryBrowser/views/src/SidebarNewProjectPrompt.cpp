/*
 * Drives a modal-style name dialog from the sidebar's newProject value. update() opens a dialog
 * for a request and close() takes it down when the request goes; the dialog's own answer is
 * handled in the response callback, which creates the project if asked to and then clears the
 * request. m_dialog, m_name and m_shown are set and cleared together, so that the update() set off
 * by clearing the request finds nothing left to close.
 */
#include "SidebarNewProjectPrompt.h"

#include "SidebarWidgets.h"

#include <adwaita.h>

namespace ostrel {

// Cuts from the first to the last character that is not a blank. For two spaces, "Notes" and a
// space, first is 2 and the last is 6, so 6 - 2 + 1 = 5 characters are kept. Blanks inside the
// name stay.
std::string trimmedProjectName(const std::string& text)
{
    constexpr const char* blanks = " \t\r\n";
    auto first = text.find_first_not_of(blanks);
    // Empty or all-blank text ends here; substr() would throw for a start of npos.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

SidebarNewProjectPrompt::SidebarNewProjectPrompt(GtkWindow* parent, LibrarySidebarModel& sidebar)
    : m_parent(parent)
    , m_sidebar(sidebar)
{
    m_requests = m_sidebar.newProject.observe([this](const auto& request) { update(request); });
    // Picks up a request that was made before this object existed.
    update(m_sidebar.newProject.get());
}

SidebarNewProjectPrompt::~SidebarNewProjectPrompt()
{
    m_requests.reset();
    close();
}

// Takes the dialog down without treating it as an answer: the handlers are disconnected before it
// is destroyed, and the request is left as it is.
void SidebarNewProjectPrompt::close()
{
    if (!m_dialog)
        return;
    GtkWindow* dialog = m_dialog;
    m_dialog = nullptr;
    m_name = nullptr;
    m_shown.reset();
    g_signal_handlers_disconnect_by_data(dialog, this);
    if (GtkWidget* name = adw_message_dialog_get_extra_child(ADW_MESSAGE_DIALOG(dialog)))
        g_signal_handlers_disconnect_by_data(name, this);
    gtk_window_destroy(dialog);
}

void SidebarNewProjectPrompt::update(const std::optional<LibrarySidebarModel::NewProjectRequest>& request)
{
    if (!request) {
        close();
        return;
    }
    // The same request reported again keeps the open dialog and what was typed in it; a request
    // with another id replaces it.
    if (m_shown == request->id)
        return;
    close();
    m_shown = request->id;
    GtkWidget* dialog = adw_message_dialog_new(m_parent, "New Project", nullptr);
    adw_message_dialog_add_responses(ADW_MESSAGE_DIALOG(dialog), "cancel", "Cancel", "create", "Create", nullptr);
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "create");
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
    adw_message_dialog_set_response_appearance(ADW_MESSAGE_DIALOG(dialog), "create", ADW_RESPONSE_SUGGESTED);
    GtkWidget* name = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(name), "Name");
    gtk_entry_set_activates_default(GTK_ENTRY(name), TRUE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(name), GTK_ACCESSIBLE_PROPERTY_LABEL, "Project name", -1);
    gtk_editable_set_text(GTK_EDITABLE(name), request->suggestedName.c_str());
    adw_message_dialog_set_extra_child(ADW_MESSAGE_DIALOG(dialog), name);
    // Set before enable() runs below, since that does nothing while m_dialog is null.
    m_dialog = GTK_WINDOW(dialog);
    m_name = GTK_EDITABLE(name);

    auto enable = +[](GtkEditable* field, gpointer data) {
        auto* view = static_cast<SidebarNewProjectPrompt*>(data);
        if (view->m_dialog)
            adw_message_dialog_set_response_enabled(ADW_MESSAGE_DIALOG(view->m_dialog), "create",
                !trimmedProjectName(gtk_editable_get_text(field)).empty());
    };
    g_signal_connect(name, "changed", G_CALLBACK(enable), this);
    // The suggested name was filled in before the handler was connected, so the first check is
    // made by hand.
    enable(GTK_EDITABLE(name), this);
    g_signal_connect(dialog, "response", G_CALLBACK(+[](AdwMessageDialog* dialog, const char* response, gpointer data) {
        auto* view = static_cast<SidebarNewProjectPrompt*>(data);
        // The dialog is destroyed here but stays referenced until the main loop is idle, so its
        // entry can still be read below.
        sidebar::closeAnsweredDialog(GTK_WINDOW(dialog));
        auto request = view->m_sidebar.newProject.get();
        std::string name = view->m_name ? trimmedProjectName(gtk_editable_get_text(view->m_name)) : std::string();
        g_signal_handlers_disconnect_by_data(view->m_dialog, view);
        g_signal_handlers_disconnect_by_data(view->m_name, view);
        view->m_dialog = nullptr;
        view->m_name = nullptr;
        view->m_shown.reset();
        if (std::string_view(response) == "create" && request && !name.empty())
            view->m_sidebar.createProject(name, *request);
        // Clearing comes last: the request was copied above for createProject(), and the observer
        // this wakes sees the members already reset.
        view->m_sidebar.newProject.set(std::nullopt);
    }), this);
    gtk_window_present(m_dialog);
}

}
