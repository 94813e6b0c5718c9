/*
 * Gives menu items a themed icon together with a "custom" attribute that starts with a fixed
 * prefix, and later tells such items apart in a menu model by that prefix.
 */
#include <FileCommands/MenuSymbolItem.h>

#include <PlatformKit/GObjectPtr.h>

#include <atomic>
#include <string_view>

namespace ostrel {

namespace {

constexpr std::string_view markPrefix = "symbol-row-";

}

void showSymbolBeside(GMenuItem* item, const std::string& iconName)
{
    // Shared by all calls, so each item gets its own mark, starting with symbol-row-1.
    static std::atomic<unsigned long> next { 0 };
    if (iconName.empty())
        return;
    auto icon = GObjectPtr<GIcon>::adopt(g_themed_icon_new(iconName.c_str()));
    g_menu_item_set_icon(item, icon.get());
    std::string mark = std::string(markPrefix) + std::to_string(++next);
    g_menu_item_set_attribute(item, "custom", "s", mark.c_str());
}

bool isSymbolItem(GMenuModel* menu, int index, std::string* mark)
{
    // GLib hands back an allocated string for "s", so every path after a successful read must
    // reach g_free.
    gchar* custom = nullptr;
    if (!g_menu_model_get_item_attribute(menu, index, "custom", "s", &custom))
        return false;
    bool ours = std::string_view(custom).starts_with(markPrefix);
    if (ours && mark)
        *mark = custom;
    g_free(custom);
    return ours;
}

}
