#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace ostrel {

// Runs `drawn` once, after the first frame of `window` has been painted, or when the window goes
// without ever having been painted. Work the first frame does not need starts from here, so that
// it never holds up what a person sees first.
void afterFirstFrame(GtkWindow* window, std::function<void()> drawn);

}
