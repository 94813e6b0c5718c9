/*
 * Asks for a personal access token in a sheet and passes it to the sign-in model. Typing updates
 * the model's token, the buttons call signIn() or cancel(), and the model answers through changed,
 * which redraws the sheet, or dismiss, which closes it. However the sheet ends, its closing
 * function tells the owner once; the owner is the one to destroy this object.
 */
#include <LibraryBrowser/GitHubSignInSheetView.h>

#include "SidebarWidgets.h"
#include <PlatformKit/SignalLifetime.h>

namespace ostrel {

// The model's callbacks are set after the sheet is made, since dismiss comes from it, and
// refresh() then brings the error row, spinner and button to their first state.
GitHubSignInSheetView::GitHubSignInSheetView(GtkWindow* parent, GitHubAccount& account, WorkerPool& pool,
    std::function<void()> closed)
    : m_model(account, pool)
    , m_closed(std::move(closed))
{
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_size_request(content, 420, 260);
    for (auto margin : { &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom, &gtk_widget_set_margin_start, &gtk_widget_set_margin_end })
        margin(content, 18);
    GtkWidget* title = gtk_label_new("Sign In to GitHub");
    gtk_widget_add_css_class(title, "title-2");
    gtk_box_append(GTK_BOX(content), title);

    GtkWidget* token = gtk_password_entry_new();
    g_object_set(token, "placeholder-text", "Personal access token", nullptr);
    gtk_password_entry_set_show_peek_icon(GTK_PASSWORD_ENTRY(token), TRUE);
    sidebar::setAccessibleLabel(token, "Personal access token");
    m_token = GTK_EDITABLE(token);
    gtk_box_append(GTK_BOX(content), token);

    GtkWidget* footer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget* advice = sidebar::dimLabel("Use a fine-grained token with read-only access to Contents, for the repositories you want "
                                          "to read. It stays on this device, in the Keychain.",
        /*caption=*/true);
    gtk_label_set_wrap(GTK_LABEL(advice), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(advice), 50);
    gtk_box_append(GTK_BOX(footer), advice);
    GtkWidget* link = gtk_link_button_new_with_label(GitHubSignIn::tokenPageAddress, "Create a token on GitHub");
    gtk_widget_set_halign(link, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(footer), link);
    gtk_box_append(GTK_BOX(content), footer);

    // The icon and text share one box, so refresh() can hide the whole error at once.
    m_error = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* warning = gtk_image_new_from_icon_name("dialog-warning-symbolic");
    gtk_widget_add_css_class(warning, "warning");
    gtk_box_append(GTK_BOX(m_error), warning);
    m_errorText = GTK_LABEL(gtk_label_new(nullptr));
    gtk_label_set_wrap(m_errorText, TRUE);
    gtk_label_set_xalign(m_errorText, 0);
    gtk_widget_add_css_class(GTK_WIDGET(m_errorText), "warning");
    gtk_box_append(GTK_BOX(m_error), GTK_WIDGET(m_errorText));
    gtk_box_append(GTK_BOX(content), m_error);

    // An empty widget that takes the spare height and so keeps the button bar at the bottom.
    GtkWidget* space = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_vexpand(space, TRUE);
    gtk_box_append(GTK_BOX(content), space);
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    m_cancel = GTK_BUTTON(gtk_button_new_with_label("Cancel"));
    gtk_box_append(GTK_BOX(bar), GTK_WIDGET(m_cancel));
    // Takes the spare width, which puts Cancel at one end and the spinner or Sign In at the other.
    GtkWidget* gap = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_hexpand(gap, TRUE);
    gtk_box_append(GTK_BOX(bar), gap);
    m_progress = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(m_progress));
    sidebar::setAccessibleLabel(m_progress, "Checking the token");
    gtk_box_append(GTK_BOX(bar), m_progress);
    m_signIn = GTK_BUTTON(gtk_button_new_with_label("Sign In"));
    gtk_widget_add_css_class(GTK_WIDGET(m_signIn), "suggested-action");
    gtk_box_append(GTK_BOX(bar), GTK_WIDGET(m_signIn));
    gtk_box_append(GTK_BOX(content), bar);

    // The button handlers need just the model, a member at a fixed address for as long as this
    // object lives.
    auto* model = &m_model;
    // Escape or the window's close button end the sheet like Cancel.
    m_sheet = std::make_unique<AttachedSheet>(parent, content, [this] {
        // A check still running is cancelled before the owner hears of the closing; with none
        // running there is nothing to stop.
        if (m_model.checking())
            m_model.cancel();
        // The exchange empties m_closed before the call, so a repeated closing cannot notify the
        // owner twice.
        if (auto closed = std::exchange(m_closed, nullptr))
            closed();
    });
    gtk_window_set_title(m_sheet->window(), "Sign In to GitHub");
    m_model.dismiss = m_sheet->dismissFunction();
    m_model.changed = [this] { refresh(); };
    // The token is written straight into the model, so refresh() is called here to update whether
    // Sign In can be pressed.
    connectForLifetime(m_token, "changed", [this] {
        m_model.token = gtk_editable_get_text(m_token);
        refresh();
    });
    // Enter bypasses the button's sensitivity, so signIn() may be called while canSignIn() is
    // false.
    connectForLifetime(token, "activate", [model] { model->signIn(); });
    connectForLifetime(m_signIn, "clicked", [model] { model->signIn(); });
    connectForLifetime(m_cancel, "clicked", [model] { model->cancel(); });
    refresh();
    gtk_widget_grab_focus(token);
}

// The model's callbacks go first so that it cannot reach the sheet's widgets. The sheet is reset
// here in the body, while the model and m_closed, which its closing function uses, still exist.
GitHubSignInSheetView::~GitHubSignInSheetView()
{
    m_model.changed = nullptr;
    m_model.dismiss = nullptr;
    m_sheet.reset();
}

// During a check the spinner takes the place of Sign In, so a second check cannot be started by
// clicking. Cancel is left alone and stays usable.
void GitHubSignInSheetView::refresh()
{
    bool checking = m_model.checking();
    gtk_widget_set_visible(m_progress, checking);
    gtk_widget_set_visible(GTK_WIDGET(m_signIn), !checking);
    gtk_widget_set_sensitive(GTK_WIDGET(m_signIn), m_model.canSignIn());
    const auto& error = m_model.error();
    gtk_widget_set_visible(m_error, error.has_value());
    gtk_label_set_text(m_errorText, error ? error->c_str() : "");
}

}
