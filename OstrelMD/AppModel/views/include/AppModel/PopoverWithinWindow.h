#pragma once

#include <gtk/gtk.h>

namespace ostrel {

// Under its button a popover stands centred, and a desktop keeps it only within the screen: beside
// the window's right edge it would run past the window. Each popover `button` opens, its own or
// one made from a menu model (made anew whenever the model is set), is moved along as it opens,
// its arrow still at the button, until it lies within the window.
void keepPopoverWithinWindow(GtkMenuButton* button);

}
