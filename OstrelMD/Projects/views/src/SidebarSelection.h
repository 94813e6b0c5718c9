#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace ostrel {

// A selection model over `chosen` (adopted) that lets a row be chosen only when `choosable`
// accepts its item (the tree list row's item). Every row of the list can then take the keyboard
// as any list's row does (arrows, Tab, Home, End, Page Up and Down), and a move onto a row that
// acts instead of being chosen lights nothing. Selection is read and set on `chosen` itself; this
// model passes its changes on. Returns a new reference.
GtkSelectionModel* makeSidebarSelection(GtkSingleSelection* chosen, std::function<bool(gpointer item)> choosable);

}
