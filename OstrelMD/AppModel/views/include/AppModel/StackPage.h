#pragma once

#include <gtk/gtk.h>

namespace ostrel {

// Shows the stack's page `name` and hides the others from assistive technologies: a page the
// stack does not show still stands in the accessibility tree with its old place on screen, over
// the page shown, and a name found there (a list's heading "Home") is not what the person sees.
void showStackPage(GtkStack* stack, const char* name);

}
