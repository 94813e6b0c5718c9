#pragma once

#include <gtk/gtk.h>

namespace ostrel {

// What the toolkit builds inside its own controls, found so that screen readers hear each part
// by what it shows rather than by the class that draws it.

// The first label at or below `widget`, depth first; null when there is none.
GtkWidget* firstLabelIn(GtkWidget* widget);

// Whether `widget` sits inside a drop-down or a combo row, which show their choices in a list of
// their own.
bool inChoiceControl(GtkWidget* widget);

// A preferences group holds its rows in a list of its own, in plain boxes beside the title that
// names it (a group without a title is named by nothing).
bool isPreferencesGroupList(GtkWidget* widget);

}
