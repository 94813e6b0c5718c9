#pragma once

#include <gtk/gtk.h>

namespace ostrel::support {

// Gives a control the name tests and assistive technologies find it by (widget name and
// accessible description), and an accessible label when it has none of its own.
void identify(GtkWidget* widget, const char* identifier, const char* label = nullptr);

// A label that wraps to as many lines as it needs, aligned to the leading edge.
GtkWidget* wrappingLabel(const char* text);

}
