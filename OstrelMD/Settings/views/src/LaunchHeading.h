#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <string>

namespace ostrel {

// The band over the launch panels and the What's New window: the icon, the name and a line.
GtkWidget* launchHeading(const std::string& subtitle);

// The release notes under that band: the reader's least height, and how long the notes stay
// transparent while the reader draws them (a page that has not drawn by then is shown as it is).
constexpr int releaseNotesMinimumHeight = 260;
constexpr auto releaseNotesWait = std::chrono::seconds(3);

}
