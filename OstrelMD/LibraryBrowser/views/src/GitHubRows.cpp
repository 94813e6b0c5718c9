/*
 * Supplies pieces shared by the pages of the GitHub sheet: an error row, the rate-limit note and a
 * scrolling page. They are free functions that keep no state, so the caller places the widgets
 * they return.
 */
#include "GitHubRows.h"

#include "SidebarWidgets.h"

#include <LibraryBrowser/GitHubSettingsModel.h>
#include <LibraryBrowser/RepoFilesModel.h>

#include <gio/gio.h>
#include <PlatformKit/SignalLifetime.h>

namespace ostrel {

GtkWidget* makeGitHubErrorRow(const GitHubError& error)
{
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* sign = gtk_image_new_from_icon_name("dialog-warning-symbolic");
    gtk_widget_add_css_class(sign, "warning");
    gtk_box_append(GTK_BOX(line), sign);
    GtkWidget* message = gtk_label_new(error.errorDescription().c_str());
    gtk_label_set_wrap(GTK_LABEL(message), TRUE);
    gtk_label_set_xalign(GTK_LABEL(message), 0);
    gtk_box_append(GTK_BOX(line), message);
    gtk_box_append(GTK_BOX(column), line);
    // Other errors end with the message alone, as does a sign-on error whose url() yields no
    // usable address.
    if (error.code() != GitHubError::Code::ssoRequired)
        return column;
    auto address = authorisationAddress(error.url());
    if (!address)
        return column;
    GtkWidget* authorise = gtk_button_new_with_label("Authorise\u2026");
    gtk_widget_set_halign(authorise, GTK_ALIGN_START);
    // The address is copied into the handler, since the caller's error may be gone by the time of
    // the click.
    connectForLifetime(authorise, "clicked", [address = *address] {
        g_app_info_launch_default_for_uri_async(address.c_str(), nullptr, nullptr, nullptr, nullptr);
    });
    gtk_box_append(GTK_BOX(column), authorise);
    return column;
}

void showRateLimitNote(GtkLabel* label, const std::optional<RateLimit>& limit)
{
    auto note = rateLimitNote(limit);
    gtk_label_set_text(label, note ? note->c_str() : "");
    gtk_widget_set_visible(GTK_WIDGET(label), note.has_value());
}

// Returns the scroller to place in the window and sets `content` to the box inside it, to which
// the caller appends.
GtkWidget* makeScrolledPage(GtkWidget** content)
{
    *content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    for (auto margin : { &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom, &gtk_widget_set_margin_start, &gtk_widget_set_margin_end })
        margin(*content, 12);
    GtkWidget* scroller = gtk_scrolled_window_new();
    // With no sideways scrolling, the content's minimum width becomes the page's, so long labels
    // need to wrap.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), *content);
    return scroller;
}

}
