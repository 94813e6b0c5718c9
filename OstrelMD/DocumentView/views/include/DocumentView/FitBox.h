#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace ostrel {

// A container of one child that asks for the child's full width but takes what it is given:
// the child is laid out at least at its own minimum and clipped, and `allocated` hears of each new
// width, so that its owner can choose what the child shows (an empty `allocated` hears nothing).
// Main thread only.
GtkWidget* fitBoxNew(GtkWidget* child, std::function<void(int width)> allocated);
// The width the box asks for; until it is set, the child's own natural width.
void fitBoxSetNaturalWidth(GtkWidget* box, int width);
// The least width the box takes; 0 until it is set.
void fitBoxSetMinimumWidth(GtkWidget* box, int width);
// `changed` hears, in a later turn, each new least width the child takes once it is laid out with
// it, so that its owner can change the child to fit (an empty `changed` hears nothing).
void fitBoxWatchMinimum(GtkWidget* box, std::function<void(int minimum)> changed);
// For an owner that goes before the box: neither `allocated` nor `changed` is called again.
void fitBoxStopReporting(GtkWidget* box);

}
