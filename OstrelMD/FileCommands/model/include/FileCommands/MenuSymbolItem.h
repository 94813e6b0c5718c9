#pragma once

#include <gio/gio.h>

#include <string>

namespace ostrel {

// GTK's menus draw no icon beside an ordinary item's label. An item that is to show its symbol
// is marked to be drawn as a row of its own, which the menu's view fills with the symbol and the
// label (FileCommands/MenuSymbolRows.h); the item keeps its label, action and target. A submenu's
// item keeps the toolkit's own opener, which is given the symbol. Every mark is new, so that a
// menu rebuilt under the toolkit never meets a mark it has seen.
void showSymbolBeside(GMenuItem* item, const std::string& iconName);

// Whether the item at `index` of `menu` is so marked; its mark through `mark` when it is.
bool isSymbolItem(GMenuModel* menu, int index, std::string* mark = nullptr);

}
