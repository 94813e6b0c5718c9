#pragma once

#include <Shell/Command.h>

#include <PlatformKit/GObjectPtr.h>

#include <gio/gio.h>

#include <span>

namespace ostrel {

// The menu bar model: one submenu per menu of menuBarMenus() that receives a section, its
// sections in table order. Items carry their action and target; GTK shows a stateful action's
// target as a radio item.
GObjectPtr<GMenu> buildMenuBar(std::span<const CommandTable> tables);

}
