#pragma once

#include <gtk/gtk.h>

namespace ostrel {

// Draws the items that showSymbolBeside() marked (FileCommands/MenuSymbolItem.h) as rows of
// their symbol and label, in every popover menu under `root` (a popover menu, a menu button's
// popover, a popover menu bar), now and each time one of those menus is shown. A row acts as the
// item would: it closes its menus and runs the item's action with its target. A marked submenu's
// item keeps the toolkit's opener, with the symbol set before its label. Main thread only.
void fillMenuSymbolRows(GtkWidget* root);

}
