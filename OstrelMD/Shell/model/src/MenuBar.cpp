/*
 * Turns command tables into the GMenu models of the menu bar and keeps their changing parts up to
 * date. The constructor gathers the sections of each menu name across the tables and builds them
 * through buildSubmenu and appendItems, which call each other for nested submenus. While building,
 * appendItems records where each item with a computed title or computed contents sits. Later,
 * follow recomputes those records against the focused values and replaces just the rows that
 * differ. This relies on the recorded positions staying valid, so rows are swapped in place.
 */
#include <Shell/MenuBar.h>

#include <Shell/AcceleratorTable.h>

#include <FileCommands/MenuSymbolItem.h>

namespace ostrel {

namespace {

std::string detailedAction(const MenuBarItem& item)
{
    // Joins action and target in GIO's detailed form: "app.theme" with the target "dark" gives
    // "app.theme::dark". Without a target the plain action name is the whole key.
    return item.target ? item.action + "::" + *item.target : item.action;
}

GObjectPtr<GMenuItem> makeItem(const MenuBarItem& item, const std::string& title)
{
    auto menuItem = adoptGObject(g_menu_item_new(title.c_str(), nullptr));
    // The new string variant is floating and the menu item takes it over, so nothing is released
    // here.
    if (item.target)
        g_menu_item_set_action_and_target_value(menuItem.get(), item.action.c_str(), g_variant_new_string(item.target->c_str()));
    else
        g_menu_item_set_action_and_target_value(menuItem.get(), item.action.c_str(), nullptr);
    // Keys the focused control handles itself are only shown.
    if (auto accelerator = shownAccelerator(detailedAction(item)))
        g_menu_item_set_attribute(menuItem.get(), "accel", "s", std::string(*accelerator).c_str());
    showSymbolBeside(menuItem.get(), item.icon);
    return menuItem;
}

// A submenu item; one that follows an action is off, and does not open, while the action is.
GObjectPtr<GMenuItem> makeSubmenuItem(const MenuBarItem& item, const FocusedValues* values, GMenuModel* submenu)
{
    auto menuItem = adoptGObject(g_menu_item_new_submenu(item.titleShown(values).c_str(), submenu));
    // With no enabledBy the item gets no action, so nothing can turn it off.
    if (!item.enabledBy.empty())
        g_menu_item_set_action_and_target_value(menuItem.get(), item.enabledBy.c_str(), nullptr);
    return menuItem;
}

// What a dynamic submenu shows, to tell whether it changed.
std::vector<std::vector<std::string>> shownEntries(const std::vector<std::vector<MenuBarItem>>& sections)
{
    // One inner list per section, with three strings per item: title, detailed action and icon.
    // Keeping sections apart means that moving an item across a section border counts as a change
    // too.
    std::vector<std::vector<std::string>> entries;
    for (const auto& section : sections) {
        auto& shown = entries.emplace_back();
        for (const auto& item : section) {
            shown.push_back(item.title);
            shown.push_back(detailedAction(item));
            shown.push_back(item.icon);
        }
    }
    return entries;
}

}

MenuBarModel::MenuBarModel(std::span<const CommandTable> tables)
    : m_bar(adoptGObject(g_menu_new()))
{
    // The outer loop fixes the order of the menus; within a menu, sections follow the order of the
    // tables and then their order in each table. Two tables that both name "View" therefore share
    // one menu.
    for (const auto& menuName : menuBarMenus()) {
        std::vector<std::vector<MenuBarItem>> sections;
        for (const auto& table : tables) {
            for (const auto& section : table.sections) {
                if (section.menu == menuName)
                    sections.push_back(section.items);
            }
        }
        // A name without sections gets no title in the bar, rather than an empty menu.
        if (sections.empty())
            continue;
        auto menu = buildSubmenu(sections, nullptr);
        // The underscore marks the mnemonic: "View" becomes "_View", opened with Alt+V.
        std::string title = "_" + menuName;
        g_menu_append_submenu(m_bar.get(), title.c_str(), G_MENU_MODEL(menu.get()));
    }
}

GObjectPtr<GMenu> menuBarTitles(GMenuModel* bar)
{
    // Copies the titles only, each over an empty menu. The label is read as a newly allocated
    // string, which the loop must free after the append has copied it.
    auto titles = adoptGObject(g_menu_new());
    for (int index = 0; index < g_menu_model_get_n_items(bar); ++index) {
        gchar* label = nullptr;
        g_menu_model_get_item_attribute(bar, index, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        auto empty = adoptGObject(g_menu_new());
        g_menu_append_submenu(titles.get(), label, G_MENU_MODEL(empty.get()));
        g_free(label);
    }
    return titles;
}

GObjectPtr<GMenu> MenuBarModel::buildSubmenu(const std::vector<std::vector<MenuBarItem>>& sections, const FocusedValues* values)
{
    auto menu = adoptGObject(g_menu_new());
    for (const auto& items : sections) {
        auto section = adoptGObject(g_menu_new());
        appendItems(section.get(), items, values);
        g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
    }
    return menu;
}

void MenuBarModel::appendItems(GMenu* section, const std::vector<MenuBarItem>& items, const FocusedValues* values)
{
    for (const auto& item : items) {
        if (item.isSubmenu()) {
            auto submenu = buildSubmenu(item.sectionsFor(values), values);
            // The submenu is built first, so dynamic items inside it are recorded before the
            // submenu itself.
            if (item.itemsFor) {
                // The count before appending is the position the item is about to get: with two
                // rows present it is 2.
                int index = g_menu_model_get_n_items(G_MENU_MODEL(section));
                m_submenus.push_back(DynamicSubmenu { GObjectPtr<GMenu>::ref(section), index, submenu.share(), item,
                    shownEntries(item.sectionsFor(values)) });
            }
            g_menu_append_item(section, makeSubmenuItem(item, values, G_MENU_MODEL(submenu.get())).get());
            continue;
        }
        std::string title = item.titleShown(values);
        if (item.titleFor) {
            // Recorded before the append for the same reason as above; the item is kept so that
            // its title can be computed again.
            int index = g_menu_model_get_n_items(G_MENU_MODEL(section));
            m_titles.push_back(DynamicTitle { GObjectPtr<GMenu>::ref(section), index, item, title });
        }
        g_menu_append_item(section, makeItem(item, title).get());
    }
}

void MenuBarModel::fillSubmenu(DynamicSubmenu& dynamic, const FocusedValues* values)
{
    auto sections = dynamic.item.sectionsFor(values);
    auto entries = shownEntries(sections);
    // Equal entries leave the model alone, so no change is signalled to the menus showing it.
    if (entries == dynamic.shown)
        return;
    dynamic.shown = std::move(entries);
    // The whole submenu is replaced rather than emptied and filled again: the toolkit's menus
    // keep the rows of their symbol items by item, and a new submenu starts them afresh.
    dynamic.submenu = adoptGObject(g_menu_new());
    for (const auto& items : sections) {
        auto section = adoptGObject(g_menu_new());
        for (const auto& item : items)
            g_menu_append_item(section.get(), makeItem(item, item.title).get());
        g_menu_append_section(dynamic.submenu.get(), nullptr, G_MENU_MODEL(section.get()));
    }
    // A GMenu copies an item when it is inserted, so the new submenu can only be linked by putting
    // in a new item.
    auto replaced = makeSubmenuItem(dynamic.item, values, G_MENU_MODEL(dynamic.submenu.get()));
    // Removing and inserting at the same index leaves the section's length as it was, so the other
    // recorded indexes still hold.
    g_menu_remove(dynamic.section.get(), dynamic.index);
    g_menu_insert_item(dynamic.section.get(), dynamic.index, replaced.get());
}

void MenuBarModel::follow(const FocusedValues* values)
{
    for (auto& dynamic : m_titles) {
        std::string title = dynamic.item.titleShown(values);
        // Only a different title causes a swap, for instance "Show Sidebar" turning into "Hide
        // Sidebar".
        if (title == dynamic.shown)
            continue;
        dynamic.shown = title;
        g_menu_remove(dynamic.section.get(), dynamic.index);
        g_menu_insert_item(dynamic.section.get(), dynamic.index, makeItem(dynamic.item, title).get());
    }
    for (auto& dynamic : m_submenus)
        fillSubmenu(dynamic, values);
}

}
