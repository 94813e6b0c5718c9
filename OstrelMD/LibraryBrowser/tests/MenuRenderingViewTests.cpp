/*
 * Renders a list of menu items to a GMenuModel and an action group, then walks the result with
 * GIO's own calls. Two helpers read an item's label and action name. The test follows links from
 * section to submenu to inner section, and activates an action by name to show that it reaches the
 * callback.
 */
#include <LibraryBrowser/MenuRendering.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

std::string labelAt(GMenuModel* model, int index)
{
    // The "s" format hands back an allocated copy, which g_autofree releases. It stays null if the
    // attribute is absent, hence the empty string.
    g_autofree char* label = nullptr;
    g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_LABEL, "s", &label);
    return label ? label : "";
}

std::string actionAt(GMenuModel* model, int index)
{
    g_autofree char* action = nullptr;
    g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_ACTION, "s", &action);
    return action ? action : "";
}

TEST(MenuRendering, DividersBecomeSectionsAndActionsCarryTheirState)
{
    int opened = 0;
    std::vector<MenuItem> items { MenuItem::button("Open", [&] { ++opened; }), MenuItem::divider(),
        MenuItem::submenu("Export", { MenuItem::button("PDF\u2026", [] {}) }), MenuItem::button("Copy Path", [] {}, false) };
    // The divider makes two sections. Action numbers run depth first through submenus: Open is
    // item0, the PDF entry inside Export is item1, Copy Path is item2.
    auto rendered = renderMenu(items, "doc");
    GMenuModel* menu = G_MENU_MODEL(rendered.menu.get());
    ASSERT_EQ(g_menu_model_get_n_items(menu), 2);

    // Each link comes back as a new reference, so it needs its own unref.
    GMenuModel* first = g_menu_model_get_item_link(menu, 0, G_MENU_LINK_SECTION);
    ASSERT_TRUE(first);
    EXPECT_EQ(labelAt(first, 0), "Open");
    EXPECT_EQ(actionAt(first, 0), "doc.item0");
    g_object_unref(first);

    GMenuModel* second = g_menu_model_get_item_link(menu, 1, G_MENU_LINK_SECTION);
    ASSERT_TRUE(second);
    EXPECT_EQ(labelAt(second, 0), "Export");
    GMenuModel* submenu = g_menu_model_get_item_link(second, 0, G_MENU_LINK_SUBMENU);
    ASSERT_TRUE(submenu);
    GMenuModel* formats = g_menu_model_get_item_link(submenu, 0, G_MENU_LINK_SECTION);
    ASSERT_TRUE(formats);
    EXPECT_EQ(labelAt(formats, 0), "PDF\u2026");
    EXPECT_EQ(actionAt(formats, 0), "doc.item1");
    g_object_unref(formats);
    g_object_unref(submenu);
    EXPECT_EQ(actionAt(second, 1), "doc.item2");
    g_object_unref(second);

    GActionGroup* group = G_ACTION_GROUP(rendered.actions.get());
    EXPECT_TRUE(g_action_group_get_action_enabled(group, "item0"));
    EXPECT_FALSE(g_action_group_get_action_enabled(group, "item2"));
    g_action_group_activate_action(group, "item0", nullptr);
    EXPECT_EQ(opened, 1);
}

}
}
