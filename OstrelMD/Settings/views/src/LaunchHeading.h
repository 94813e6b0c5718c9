#pragma once

#include <gtk/gtk.h>

#include <string>

namespace ostrel {

// The band over the launch panels and the What's New window: the icon, the name and a line.
GtkWidget* launchHeading(const std::string& subtitle);

}
