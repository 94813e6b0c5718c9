#pragma once

#include <Shell/Command.h>

#include <PlatformKit/GObjectPtr.h>

#include <gio/gio.h>

#include <span>
#include <string>
#include <vector>

namespace ostrel {

// The menu bar model: one submenu per menu of menuBarMenus() that receives a section, its
// sections in table order. Items carry their action and target; GTK shows a stateful action's
// target as a radio item. Titles and submenus that follow the front window ("Hide Outline", the
// projects of "Add to Project") are rebuilt by follow(). Main thread only.
class MenuBarModel {
public:
    explicit MenuBarModel(std::span<const CommandTable> tables);
    MenuBarModel(const MenuBarModel&) = delete;
    MenuBarModel& operator=(const MenuBarModel&) = delete;

    GMenu* menu() const { return m_bar.get(); }

    // Shows the titles and submenus for the values of the window now in front (null: none that
    // publishes values). Only what changed is replaced.
    void follow(const FocusedValues* values);

private:
    struct DynamicTitle {
        GObjectPtr<GMenu> section;
        int index;
        MenuBarItem item;
        std::string shown;
    };
    struct DynamicSubmenu {
        GObjectPtr<GMenu> section;
        int index;
        GObjectPtr<GMenu> submenu;
        MenuBarItem item;
        std::vector<std::vector<std::string>> shown;
    };

    void appendItems(GMenu* section, const std::vector<MenuBarItem>& items, const FocusedValues* values);
    GObjectPtr<GMenu> buildSubmenu(const std::vector<std::vector<MenuBarItem>>& sections, const FocusedValues* values);
    void fillSubmenu(DynamicSubmenu& dynamic, const FocusedValues* values);

    GObjectPtr<GMenu> m_bar;
    std::vector<DynamicTitle> m_titles;
    std::vector<DynamicSubmenu> m_submenus;
};

// A bar of the same titles as `bar`, each over an empty menu: what a menu bar shows before any
// of its menus is opened, without the widgets of every item that a bar of the whole model makes.
GObjectPtr<GMenu> menuBarTitles(GMenuModel* bar);

}
