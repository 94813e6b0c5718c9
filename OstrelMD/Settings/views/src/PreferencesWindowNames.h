#pragma once

#include <gtk/gtk.h>

namespace ostrel {

// Names the parts a preferences window makes for itself, which assistive technologies would
// otherwise read by their classes' names: its search entry and results, and each group's list.
void namePreferencesWindowParts(GtkWidget* window);

}
