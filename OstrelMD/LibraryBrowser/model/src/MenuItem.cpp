/*
 * Renders a menu as plain text, one line for each top-level item, with submenus folded into
 * brackets by recursion.
 */
#include <LibraryBrowser/MenuItem.h>

namespace ostrel {

std::vector<std::string> outline(const std::vector<MenuItem>& items)
{
    std::vector<std::string> lines;
    for (const auto& item : items) {
        switch (item.kind) {
        case MenuItem::Kind::divider:
            lines.push_back("—");
            break;
        case MenuItem::Kind::action:
            lines.push_back(item.enabled ? item.title : item.title + " (disabled)");
            break;
        case MenuItem::Kind::submenu: {
            // A submenu "Add" that holds "Top Level", a divider and a disabled "New" gives "Add
            // [Top Level, —, New (disabled)]".
            std::string line = item.title + " [";
            bool first = true;
            for (const auto& child : outline(item.children)) {
                line += (first ? "" : ", ") + child;
                first = false;
            }
            lines.push_back(line + "]");
            break;
        }
        }
    }
    return lines;
}

}
