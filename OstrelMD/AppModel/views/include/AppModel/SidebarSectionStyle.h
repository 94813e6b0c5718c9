#pragma once

#include <gtk/gtk.h>

namespace ostrel {

// The sidebar's sections (Moved and Missing, Projects, Labels, Folders) are built by different
// subsystems but read as one column: their headings and their notes ("No projects") start where
// the rows' content starts, and the headings keep the same space above them.

// How far a navigation-sidebar row sets its content in from the column's edge.
inline constexpr int sidebarContentInset = 14;

// Margins only, for a heading made of several widgets (a title with a count and a menu).
void setSidebarHeadingInsets(GtkWidget* heading);
// A section title: the heading font, left-aligned, with the heading insets.
void styleSidebarHeading(GtkWidget* label);
// A section's note in place of rows: dimmed, left-aligned, set in as a row's content is.
void styleSidebarNote(GtkWidget* label);

}
