#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace ostrel {

// A container of one child that asks for the child's full width but takes what it is given:
// the child is laid out at least at its own minimum and clipped, and `allocated` hears of each new
// width, so that its owner can choose what the child shows. Main thread only.
GtkWidget* fitBoxNew(GtkWidget* child, std::function<void(int width)> allocated);
// The width the box asks for; until it is set, the child's own natural width.
void fitBoxSetNaturalWidth(GtkWidget* box, int width);
// The least width the box takes; 0 until it is set.
void fitBoxSetMinimumWidth(GtkWidget* box, int width);
// For an owner that goes before the box: `allocated` is not called again.
void fitBoxStopReporting(GtkWidget* box);

}
