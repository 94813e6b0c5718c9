#pragma once

#include <gtk/gtk.h>

namespace ostrel {

// A vertical box centred in the room it is given, taking all of it.
GtkBox* centredColumn(int spacing);

// A centred column of an icon over a wrapped, centred message (the icon is left out for screen
// readers, which read the message): what the pane shows in place of a document it cannot show.
// `label` is the message's label, for its owner to set or change.
GtkBox* messageColumn(const char* iconName, const char* text, GtkLabel** label = nullptr);

}
