/*
 * Turns a tree of MenuItem values into a GMenu model and the GSimpleActionGroup that answers it.
 * One recursive walk fills both: an action item gets a generated action name, and its menu entry
 * points at that name through the prefix. Submenus share the group and the counter, so no two
 * entries in one rendered menu get the same name. The group must be inserted into a widget under
 * the same prefix, or the entries find no action.
 */
#include <LibraryBrowser/MenuRendering.h>

#include <memory>

namespace ostrel {

namespace {

void addItems(const std::vector<MenuItem>& items, GMenu* menu, GSimpleActionGroup* group, const std::string& prefix, int& next)
{
    auto section = GObjectPtr<GMenu>::adopt(g_menu_new());
    // Closes the current section and starts a new one. A section without items is dropped, so
    // leading, trailing or doubled dividers leave no blank block: divider, A, divider, divider, B
    // gives the two sections A and B.
    auto flush = [&] {
        if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0)
            g_menu_append_section(menu, nullptr, G_MENU_MODEL(section.get()));
        section = GObjectPtr<GMenu>::adopt(g_menu_new());
    };
    for (const auto& item : items) {
        switch (item.kind) {
        case MenuItem::Kind::divider:
            flush();
            break;
        case MenuItem::Kind::submenu: {
            auto submenu = GObjectPtr<GMenu>::adopt(g_menu_new());
            addItems(item.children, submenu.get(), group, prefix, next);
            g_menu_append_submenu(section.get(), item.title.c_str(), G_MENU_MODEL(submenu.get()));
            break;
        }
        case MenuItem::Kind::action: {
            std::string name = "item" + std::to_string(next++);
            GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
            g_simple_action_set_enabled(action, item.enabled);
            // The handler owns this heap copy of the callback, and the destroy notify below
            // deletes it together with the handler, so the menu does not depend on the lifetime of
            // items.
            auto* body = new std::function<void()>(item.action);
            g_signal_connect_data(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                auto* callback = static_cast<std::function<void()>*>(data);
                if (*callback)
                    (*callback)();
            }), body, +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); }, GConnectFlags(0));
            g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
            // The group took its own reference, so the one from the constructor is given up here.
            g_object_unref(action);
            // With prefix "row", the first action in the tree becomes "row.item0".
            std::string detailed = prefix + "." + name;
            GMenuItem* entry = g_menu_item_new(item.title.c_str(), detailed.c_str());
            if (!item.icon.empty()) {
                GIcon* icon = g_themed_icon_new(item.icon.c_str());
                g_menu_item_set_icon(entry, icon);
                g_object_unref(icon);
            }
            g_menu_append_item(section.get(), entry);
            g_object_unref(entry);
            break;
        }
        }
    }
    // No divider follows the last section, so it is added here.
    flush();
}

}

RenderedMenu renderMenu(const std::vector<MenuItem>& items, const std::string& prefix)
{
    RenderedMenu rendered { GObjectPtr<GMenu>::adopt(g_menu_new()), GObjectPtr<GSimpleActionGroup>::adopt(g_simple_action_group_new()) };
    int next = 0;
    addItems(items, rendered.menu.get(), rendered.actions.get(), prefix, next);
    return rendered;
}

}
