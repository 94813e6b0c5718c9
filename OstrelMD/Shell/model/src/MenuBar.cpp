#include <Shell/MenuBar.h>

namespace ostrel {

namespace {

void appendItems(GMenu* section, const std::vector<MenuItem>& items);

GObjectPtr<GMenu> buildSubmenu(const std::vector<std::vector<MenuItem>>& sections)
{
    auto menu = adoptGObject(g_menu_new());
    for (const auto& items : sections) {
        auto section = adoptGObject(g_menu_new());
        appendItems(section.get(), items);
        g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
    }
    return menu;
}

void appendItems(GMenu* section, const std::vector<MenuItem>& items)
{
    for (const auto& item : items) {
        if (item.isSubmenu()) {
            auto submenu = buildSubmenu(item.submenu);
            g_menu_append_submenu(section, item.title.c_str(), G_MENU_MODEL(submenu.get()));
            continue;
        }
        auto menuItem = adoptGObject(g_menu_item_new(item.title.c_str(), nullptr));
        if (item.target)
            g_menu_item_set_action_and_target_value(menuItem.get(), item.action.c_str(), g_variant_new_string(item.target->c_str()));
        else
            g_menu_item_set_action_and_target_value(menuItem.get(), item.action.c_str(), nullptr);
        g_menu_append_item(section, menuItem.get());
    }
}

}

GObjectPtr<GMenu> buildMenuBar(std::span<const CommandTable> tables)
{
    auto bar = adoptGObject(g_menu_new());
    for (const auto& menuName : menuBarMenus()) {
        std::vector<std::vector<MenuItem>> sections;
        for (const auto& table : tables) {
            for (const auto& section : table.sections) {
                if (section.menu == menuName)
                    sections.push_back(section.items);
            }
        }
        if (sections.empty())
            continue;
        auto menu = buildSubmenu(sections);
        std::string title = "_" + menuName;
        g_menu_append_submenu(bar.get(), title.c_str(), G_MENU_MODEL(menu.get()));
    }
    return bar;
}

}
