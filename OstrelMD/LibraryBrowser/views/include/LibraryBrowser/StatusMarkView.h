#pragma once

#include <ProjectKit/PointerState.h>

#include <gtk/gtk.h>

#include <optional>

namespace ostrel {

// The state badge beside a document's name (see StatusMark): an image with its colour, tooltip
// and accessible label, hidden when the state has no mark.
GtkWidget* statusMarkImage(const std::optional<PointerState>& state);
// Shows another state on an image made by statusMarkImage().
void showStatusMark(GtkWidget* image, const std::optional<PointerState>& state);

}
