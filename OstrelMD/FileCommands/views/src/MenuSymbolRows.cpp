#include <FileCommands/MenuSymbolRows.h>

#include <FileCommands/MenuSymbolItem.h>

#include <PlatformKit/GObjectPtr.h>

#include <string>
#include <vector>

namespace ostrel {

namespace {

constexpr const char* actionKey = "ostrel-row-action";
constexpr const char* targetKey = "ostrel-row-target";
constexpr const char* followedKey = "ostrel-symbol-rows";
constexpr const char* openerSymbolKey = "ostrel-opener-symbol";

void rowClicked(GtkWidget* row, gpointer)
{
    // The menus close first, as they do for their own items: the action may rebuild the menu
    // that holds the row.
    std::vector<GObjectPtr<GtkWidget>> menus;
    for (auto* menu = gtk_widget_get_ancestor(row, GTK_TYPE_POPOVER); menu;
         menu = gtk_widget_get_ancestor(gtk_widget_get_parent(menu), GTK_TYPE_POPOVER)) {
        menus.push_back(GObjectPtr<GtkWidget>::ref(menu));
        if (!gtk_widget_get_parent(menu))
            break;
    }
    auto keep = GObjectPtr<GtkWidget>::ref(row);
    for (auto& menu : menus)
        gtk_popover_popdown(GTK_POPOVER(menu.get()));
    const auto* action = static_cast<const char*>(g_object_get_data(G_OBJECT(row), actionKey));
    auto* target = static_cast<GVariant*>(g_object_get_data(G_OBJECT(row), targetKey));
    if (action && *action)
        gtk_widget_activate_action_variant(row, action, target);
}

GtkWidget* symbolImage(GMenuModel* menu, int index)
{
    GtkWidget* image = nullptr;
    if (auto* serialised = g_menu_model_get_item_attribute_value(menu, index, G_MENU_ATTRIBUTE_ICON, nullptr)) {
        if (auto* icon = g_icon_deserialize(serialised)) {
            image = gtk_image_new_from_gicon(icon);
            // Named for what it is, not after its class; the row's own name says whose it is.
            gtk_accessible_update_property(GTK_ACCESSIBLE(image), GTK_ACCESSIBLE_PROPERTY_LABEL, "Symbol", -1);
            g_object_unref(icon);
        }
        g_variant_unref(serialised);
    }
    return image;
}

GtkWidget* makeRow(GMenuModel* menu, int index)
{
    gchar* label = nullptr;
    g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_LABEL, "s", &label);
    std::string text = label ? label : "";
    g_free(label);

    auto* row = GTK_WIDGET(g_object_new(GTK_TYPE_BUTTON, "accessible-role", GTK_ACCESSIBLE_ROLE_MENU_ITEM, nullptr));
    gtk_widget_add_css_class(row, "flat");
    gtk_widget_add_css_class(row, "symbol-row");
    gtk_widget_set_hexpand(row, TRUE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
    auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    if (auto* image = symbolImage(menu, index))
        gtk_box_append(GTK_BOX(box), image);
    auto* title = gtk_label_new(text.c_str());
    // In the weight of the menu's own items rather than a button's.
    auto* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_NORMAL));
    gtk_label_set_attributes(GTK_LABEL(title), attributes);
    pango_attr_list_unref(attributes);
    gtk_label_set_xalign(GTK_LABEL(title), 0);
    gtk_widget_set_hexpand(title, TRUE);
    gtk_box_append(GTK_BOX(box), title);
    gtk_button_set_child(GTK_BUTTON(row), box);

    gchar* action = nullptr;
    if (g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_ACTION, "s", &action))
        g_object_set_data_full(G_OBJECT(row), actionKey, action, g_free);
    if (auto* target = g_menu_model_get_item_attribute_value(menu, index, G_MENU_ATTRIBUTE_TARGET, nullptr))
        g_object_set_data_full(G_OBJECT(row), targetKey, target, reinterpret_cast<GDestroyNotify>(g_variant_unref));
    g_signal_connect(row, "clicked", G_CALLBACK(rowClicked), nullptr);
    return row;
}

// The toolkit's item that opens a submenu: a button of the menu's own that names the submenu by
// the item's label.
GtkWidget* submenuOpener(GtkWidget* under, const std::string& label)
{
    for (auto* child = gtk_widget_get_first_child(under); child; child = gtk_widget_get_next_sibling(child)) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(child), "menu-name")) {
            gchar* name = nullptr;
            g_object_get(child, "menu-name", &name, nullptr);
            const bool opens = name && label == name;
            g_free(name);
            if (opens)
                return child;
        }
        if (auto* found = submenuOpener(child, label))
            return found;
    }
    return nullptr;
}

// A submenu's item opens the submenu in the toolkit's own way (sliding, with its Back title), so
// it keeps the toolkit's button, which draws no symbol beside a label: the symbol is set into it,
// before its label, once.
void showSymbolInOpener(GtkPopoverMenu* popover, GMenuModel* menu, int index)
{
    gchar* label = nullptr;
    if (!g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_LABEL, "s", &label))
        return;
    std::string text = label;
    g_free(label);
    GtkWidget* opener = submenuOpener(GTK_WIDGET(popover), text);
    if (!opener || g_object_get_data(G_OBJECT(opener), openerSymbolKey))
        return;
    GtkWidget* title = nullptr;
    for (auto* child = gtk_widget_get_first_child(opener); child && !title; child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_LABEL(child))
            title = child;
    }
    GtkWidget* image = title ? symbolImage(menu, index) : nullptr;
    if (!image)
        return;
    gtk_widget_set_margin_end(image, 8);
    gtk_widget_insert_before(image, opener, title);
    g_object_set_data(G_OBJECT(opener), openerSymbolKey, image);
    // The toolkit's button lets go of its own parts only: the symbol goes before it does.
    g_signal_connect(opener, "destroy", G_CALLBACK(+[](GtkWidget* button, gpointer) {
        if (auto* shown = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(button), openerSymbolKey))) {
            g_object_set_data(G_OBJECT(button), openerSymbolKey, nullptr);
            gtk_widget_unparent(shown);
        }
    }), nullptr);
}

// The marked items of `menu` and of its sections and submenus: a submenu drawn inside the same
// popover shares its slots.
void fillFrom(GtkPopoverMenu* popover, GMenuModel* menu)
{
    for (int index = 0; index < g_menu_model_get_n_items(menu); ++index) {
        std::string mark;
        auto* submenu = g_menu_model_get_item_link(menu, index, G_MENU_LINK_SUBMENU);
        const bool opensSubmenu = submenu != nullptr;
        if (submenu)
            g_object_unref(submenu);
        if (opensSubmenu && isSymbolItem(menu, index))
            showSymbolInOpener(popover, menu, index);
        if (!opensSubmenu && isSymbolItem(menu, index, &mark)) {
            auto* row = makeRow(menu, index);
            g_object_ref_sink(row);
            // False when the slot lies in another popover or holds its row already.
            gtk_popover_menu_add_child(popover, row, mark.c_str());
            g_object_unref(row);
            continue;
        }
        for (const char* link : { G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU }) {
            if (auto* linked = g_menu_model_get_item_link(menu, index, link)) {
                fillFrom(popover, linked);
                g_object_unref(linked);
            }
        }
    }
}

void fillUnder(GtkWidget* widget);

void menuShown(GtkWidget* popover, gpointer)
{
    fillUnder(popover);
}

void fillUnder(GtkWidget* widget)
{
    if (GTK_IS_POPOVER_MENU(widget)) {
        if (!g_object_get_data(G_OBJECT(widget), followedKey)) {
            g_object_set_data(G_OBJECT(widget), followedKey, GINT_TO_POINTER(1));
            // The handler holds nothing: it goes with the popover.
            g_signal_connect(widget, "show", G_CALLBACK(menuShown), nullptr);
        }
        if (auto* menu = gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(widget)))
            fillFrom(GTK_POPOVER_MENU(widget), menu);
    }
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        fillUnder(child);
}

}

void fillMenuSymbolRows(GtkWidget* root)
{
    if (root)
        fillUnder(root);
}

}
