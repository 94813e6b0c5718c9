#pragma once

#include <Projects/PointerRowModel.h>

#include <LibraryBrowser/MenuItem.h>

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// What one sidebar tree row shows: a symbol and a title, for a document its state mark and
// folder text, for a folder its counts.
struct SidebarRowContent {
    std::string title;
    std::string symbol;
    std::optional<PointerRowModel> file;
    std::optional<PointerState> state;
    std::string count;
    std::string countLabel;
    std::string warning;
    std::string warningLabel;
    std::string help;
    std::string accessibleName;
    bool secondary = false;
    // The desktop's text is at an accessibility size: a document's title may wrap.
    bool largeText = false;
};

// A tree expander holding an empty row box.
GtkWidget* makeSidebarRowExpander();
GtkWidget* sidebarRowWidget(GtkTreeExpander* expander);
// Shows `content` in the row, and names the list's item around it after the row's title.
void fillSidebarRow(GtkWidget* row, const SidebarRowContent& content);
// A right click (or long press) on the row pops up the menu `items` builds for it.
void addSidebarRowMenu(GtkWidget* row, std::function<std::vector<MenuItem>(GtkWidget* row)> items);
// The rows of `list` (a list view of sidebar rows over a sidebar selection) that it cannot choose
// (`selectable` answers for a row's widget) act as buttons: a click, Enter or Space runs `act` on
// the row's widget. The keyboard reaches them as it does any row.
void addSidebarRowActions(GtkWidget* list, std::function<bool(GtkWidget* row)> selectable, std::function<void(GtkWidget* row)> act);

}
