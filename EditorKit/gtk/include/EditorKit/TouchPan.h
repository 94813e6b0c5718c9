#pragma once

#include <gtk/gtk.h>

namespace ostrel {

// The scrolled window's own gesture that moves its view under a finger (a drag that only touch
// drives); none when it has none, as without kinetic scrolling.
GtkGesture* touchPanGesture(GtkScrolledWindow* scroll);

}
