#include "SidebarSymbols.h"

#include <map>

namespace ostrel {

std::string sidebarIconName(const std::string& symbol)
{
    static const std::map<std::string, std::string> names = {
        { "doc.text", "text-x-generic-symbolic" },
        { "folder", "folder-symbolic" },
        { "folder.badge.gearshape", "folder-saved-search-symbolic" },
        { "rectangle.stack", "view-dual-symbolic" },
        { "ellipsis.circle", "view-more-symbolic" },
        { "exclamationmark.triangle", "dialog-warning-symbolic" },
        { "arrow.triangle.branch", "media-playlist-consecutive-symbolic" },
        { "tag", "tag-symbolic" },
        { "star", "starred-symbolic" },
    };
    if (auto found = names.find(symbol); found != names.end())
        return found->second;
    // A themed name stored as it is; anything else falls back to a plain document.
    if (symbol.ends_with("-symbolic"))
        return symbol;
    return "text-x-generic-symbolic";
}

}
