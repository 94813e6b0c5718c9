#pragma once

#include <LibraryBrowser/MenuItem.h>

#include <PlatformKit/GObjectPtr.h>

#include <gio/gio.h>

#include <string>
#include <vector>

namespace ostrel {

// A menu model turned into what GTK shows: a GMenu whose entries name actions in an action group
// (insert the group on the widget under `prefix`). Dividers become sections.
struct RenderedMenu {
    GObjectPtr<GMenu> menu;
    GObjectPtr<GSimpleActionGroup> actions;
};

RenderedMenu renderMenu(const std::vector<MenuItem>& items, const std::string& prefix);

}
