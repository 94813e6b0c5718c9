/*
 * Shows the GitHub account in the settings as a status line, an error line and a single button
 * that signs in or out. Both the settings model and the account's login lead to refresh(), which
 * redraws everything from the model. Signing in opens a separate sheet, while signing out first
 * asks in a dialog; the view tracks both so that its destructor can end them.
 */
#include <LibraryBrowser/GitHubSettingsView.h>

#include "SidebarWidgets.h"

#include <PlatformKit/MainLoop.h>

#include <adwaita.h>
#include <PlatformKit/SignalLifetime.h>

namespace ostrel {

GitHubSettingsView::GitHubSettingsView(GitHubAccount& account, WorkerPool& pool)
    : m_account(account)
    , m_pool(pool)
    , m_model(account)
{
    GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    m_status = GTK_LABEL(gtk_label_new(nullptr));
    gtk_label_set_wrap(m_status, TRUE);
    gtk_label_set_xalign(m_status, 0);
    gtk_box_append(GTK_BOX(root), GTK_WIDGET(m_status));
    m_action = GTK_BUTTON(gtk_button_new());
    gtk_widget_set_halign(GTK_WIDGET(m_action), GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(root), GTK_WIDGET(m_action));
    m_error = GTK_LABEL(gtk_label_new(nullptr));
    gtk_label_set_wrap(m_error, TRUE);
    gtk_label_set_xalign(m_error, 0);
    gtk_widget_add_css_class(GTK_WIDGET(m_error), "warning");
    gtk_box_append(GTK_BOX(root), GTK_WIDGET(m_error));
    m_root = refGObject(root);

    connectForLifetime(m_action, "clicked", [this] { act(); });
    m_model.changed = [this] { refresh(); };
    m_loginChanges = m_account.login().observe([this](const auto&) { refresh(); });
    // Fills the labels and the button, which were created without text.
    refresh();
}

// Detaches the observer and the model's callback before closing the dialog and the sheet, so
// neither can start a refresh() meanwhile.
GitHubSettingsView::~GitHubSettingsView()
{
    *m_alive = false;
    m_loginChanges.reset();
    m_model.changed = nullptr;
    closeConfirmation();
    m_signIn.reset();
}

void GitHubSettingsView::refresh()
{
    bool signedIn = m_model.isSignedIn();
    gtk_label_set_text(m_status, m_model.statusText().c_str());
    // The same widgets serve both states, so each branch must undo the style class that the other
    // one sets.
    if (signedIn)
        gtk_widget_remove_css_class(GTK_WIDGET(m_status), "dim-label");
    else
        gtk_widget_add_css_class(GTK_WIDGET(m_status), "dim-label");
    gtk_button_set_label(m_action, signedIn ? "Sign Out\u2026" : "Sign In\u2026");
    if (signedIn)
        gtk_widget_add_css_class(GTK_WIDGET(m_action), "destructive-action");
    else
        gtk_widget_remove_css_class(GTK_WIDGET(m_action), "destructive-action");
    // The button stays insensitive while a sign-out is under way, so a second cannot be started
    // from it.
    gtk_widget_set_sensitive(GTK_WIDGET(m_action), !m_model.signingOut());
    const auto& error = m_model.error();
    gtk_label_set_text(m_error, error ? error->c_str() : "");
    gtk_widget_set_visible(GTK_WIDGET(m_error), error.has_value());
}

// The model's state at the click decides what the button does. The window is looked up now because
// the root widget was in no window when it was built.
void GitHubSettingsView::act()
{
    auto* window = GTK_WINDOW(gtk_widget_get_root(m_root.get()));
    if (m_model.isSignedIn()) {
        confirmSignOut();
        return;
    }
    if (m_signIn)
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_signIn = std::make_unique<GitHubSignInSheetView>(window, m_account, m_pool, [this, alive] {
        if (!alive.lock())
            return;
        // The sheet is destroyed on a later turn, as it is still inside its own callback; the
        // view's existence is checked again then.
        MainLoop::post([this, alive] {
            if (alive.lock())
                m_signIn.reset();
        });
    });
}

// Nothing is removed until the "signOut" response arrives. A dialog still open from before is
// replaced.
void GitHubSettingsView::confirmSignOut()
{
    closeConfirmation();
    auto* window = GTK_WINDOW(gtk_widget_get_root(m_root.get()));
    GtkWidget* dialog = adw_message_dialog_new(window, "Sign out of GitHub?",
        "The token and the saved copies of GitHub files are removed from this device.");
    adw_message_dialog_add_responses(ADW_MESSAGE_DIALOG(dialog), "cancel", "Cancel", "signOut", "Sign Out", nullptr);
    adw_message_dialog_set_response_appearance(ADW_MESSAGE_DIALOG(dialog), "signOut", ADW_RESPONSE_DESTRUCTIVE);
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
    // Escape or closing the window counts as "cancel", the same as the default response.
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
    g_signal_connect(dialog, "response", G_CALLBACK(+[](AdwMessageDialog* dialog, const char* response, gpointer data) {
        auto* view = static_cast<GitHubSettingsView*>(data);
        // Disconnected before closing, so that closing the dialog cannot deliver a second response
        // to this handler.
        g_signal_handlers_disconnect_by_data(dialog, view);
        sidebar::closeAnsweredDialog(GTK_WINDOW(dialog));
        // Forgotten before signOut() runs, so closeConfirmation() will not destroy a dialog that
        // has already been answered.
        view->m_confirmation = nullptr;
        if (std::string_view(response) == "signOut")
            view->m_model.signOut();
    }), this);
    m_confirmation = GTK_WINDOW(dialog);
    gtk_window_present(m_confirmation);
}

// Withdraws an unanswered question without acting on it: the handler, which holds a bare pointer
// to this view, is disconnected before the dialog is destroyed. Does nothing when no dialog is
// open.
void GitHubSettingsView::closeConfirmation()
{
    if (!m_confirmation)
        return;
    GtkWindow* dialog = m_confirmation;
    m_confirmation = nullptr;
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_window_destroy(dialog);
}

}
