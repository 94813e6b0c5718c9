#pragma once

#include <GitHubKit/GitHubError.h>
#include <GitHubKit/RateLimit.h>

#include <gtk/gtk.h>

#include <optional>

namespace ostrel {

// The error of a load: its message with the warning sign, and for an organisation's single
// sign-on with an https address an "Authorise…" button that opens it.
GtkWidget* makeGitHubErrorRow(const GitHubError& error);
// Shows the rate-limit note in `label` while few requests are left, and hides it otherwise.
void showRateLimitNote(GtkLabel* label, const std::optional<RateLimit>& limit);
// A vertical box with margins for a page of the GitHub sheet, inside a scroller.
GtkWidget* makeScrolledPage(GtkWidget** content);

}
