#include <Shell/StructuralNames.h>

#include <AppModel/WidgetParts.h>

#include <adwaita.h>

#include <array>
#include <string_view>

namespace ostrel {

namespace {

constexpr const char* quietenedKey = "ostrel-structural-name";

// Widgets that only lay out, frame or scroll what they hold: what they hold is named, they are not.
// Some are private to the toolkit and found by name; one missing from this build is skipped.
constexpr std::array structuralTypes {
    "GtkOverlay", "GtkPopover", "GtkPopoverContent", "GtkPopoverMenuBar", "GtkScrollbar", "AdwFlap", "AdwGizmo",
    "AdwWindowTitle", "OstrelFitBox", "GtkGizmo", "GtkPaned", "GtkPanedHandle", "GtkColumnListView", "GtkActionBar",
    "GtkFlowBoxChild", "AdwLeaflet", "AdwSqueezer", "AdwIndicatorBin", "AdwViewSwitcherTitle", "AdwViewSwitcherBar",
    "AdwViewSwitcher",
};
// Parts that stand beside what names them (a check box's mark, a spinner beside "Loading…", a
// scroll bar's trough): left out of the tree, as a plain decoration is.
constexpr std::array decorativeTypes { "GtkBuiltinIcon", "GtkSpinner" };

bool isOneOf(GtkWidget* widget, const auto& names)
{
    const GType type = G_OBJECT_TYPE(widget);
    for (const char* name : names) {
        const GType known = g_type_from_name(name);
        if (known && g_type_is_a(type, known))
            return true;
    }
    return false;
}

bool markOnce(gpointer object)
{
    if (g_object_get_data(G_OBJECT(object), quietenedKey))
        return false;
    g_object_set_data(G_OBJECT(object), quietenedKey, GINT_TO_POINTER(1));
    return true;
}

// An empty name, as a plain box has. (Inside a control named by a label of its own, an empty name
// is read after that label: such parts are hidden instead.)
void quieten(GtkAccessible* accessible)
{
    if (markOnce(accessible))
        gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, "", -1);
}

void hide(GtkWidget* widget)
{
    if (markOnce(widget))
        gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

bool inMenuItem(GtkWidget* widget)
{
    for (auto* above = gtk_widget_get_parent(widget); above; above = gtk_widget_get_parent(above)) {
        switch (gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(above))) {
        case GTK_ACCESSIBLE_ROLE_MENU_ITEM:
        case GTK_ACCESSIBLE_ROLE_MENU_ITEM_CHECKBOX:
        case GTK_ACCESSIBLE_ROLE_MENU_ITEM_RADIO:
            return true;
        default:
            break;
        }
    }
    return false;
}

bool isDecoration(GtkWidget* widget)
{
    if (isOneOf(widget, decorativeTypes))
        return true;
    // An icon with no tooltip stands beside the words that say what it means. A menu item's symbol
    // is left as the menu shows it.
    if (GTK_IS_IMAGE(widget))
        return !gtk_widget_get_tooltip_text(widget) && !inMenuItem(widget);
    // A scroll bar's own trough; a scale is a control of its own.
    return G_OBJECT_TYPE(widget) == GTK_TYPE_RANGE || (GTK_IS_RANGE(widget) && GTK_IS_SCROLLBAR(gtk_widget_get_parent(widget)));
}

void quietenUntitledPages(GtkStack* stack)
{
    GListModel* pages = G_LIST_MODEL(gtk_stack_get_pages(stack));
    for (guint index = 0; index < g_list_model_get_n_items(pages); ++index) {
        auto* page = GTK_STACK_PAGE(g_list_model_get_item(pages, index));
        if (!gtk_stack_page_get_title(page))
            quieten(GTK_ACCESSIBLE(page));
        g_object_unref(page);
    }
    g_object_unref(pages);
}

// The close button a search bar makes shows only an icon: it is named as its tooltip would be.
void nameSearchBarClose(GtkWidget* widget)
{
    if (!GTK_IS_BUTTON(widget) || gtk_button_get_label(GTK_BUTTON(widget)) || gtk_widget_get_tooltip_text(widget)
        || !gtk_widget_get_ancestor(widget, GTK_TYPE_SEARCH_BAR))
        return;
    auto* icon = gtk_button_get_child(GTK_BUTTON(widget));
    if (!icon || !GTK_IS_IMAGE(icon) || g_strcmp0(gtk_image_get_icon_name(GTK_IMAGE(icon)), "window-close-symbolic") != 0)
        return;
    if (markOnce(widget))
        gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, "Close", -1);
}

// A drop-down's or a combo row's own list of choices: the control is named, its list is not.
bool isChoiceList(GtkWidget* widget)
{
    return GTK_IS_LIST_VIEW(widget) && inChoiceControl(widget);
}

// Each row of that list, and the slot showing the choice made, is read by its choice's text: the
// label's, followed as the row is bound to another choice. With no name of its own a screen
// reader met a blank row.
bool isChoiceRow(GtkWidget* widget)
{
    constexpr std::array rowTypes { "GtkListItemWidget" };
    return isOneOf(widget, rowTypes) && inChoiceControl(widget);
}

void nameChoiceRow(GtkWidget* widget)
{
    auto* label = firstLabelIn(widget);
    if (!label || !markOnce(widget))
        return;
    gtk_accessible_update_relation(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY, label, nullptr, -1);
    // The slot in a drop-down's button describes the button, which takes the keyboard. The toolkit
    // reads no text through a described-by relation, so the choice's text is copied as it changes.
    auto* button = gtk_widget_get_ancestor(widget, GTK_TYPE_TOGGLE_BUTTON);
    if (!button || !GTK_IS_DROP_DOWN(gtk_widget_get_parent(button)))
        return;
    auto describe = +[](GtkLabel* shown, GParamSpec*, gpointer described) {
        gtk_accessible_update_property(GTK_ACCESSIBLE(described), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, gtk_label_get_text(shown), -1);
    };
    describe(GTK_LABEL(label), nullptr, button);
    g_signal_connect_object(label, "notify::label", G_CALLBACK(describe), button, GConnectFlags(0));
}

// A drop-down takes the keyboard through a button of its own, which nothing names: it is read by the
// drop-down's name, not as "GtkToggleButton", and described by the choice it shows.
bool isDropDownButton(GtkWidget* widget)
{
    auto* parent = gtk_widget_get_parent(widget);
    return GTK_IS_TOGGLE_BUTTON(widget) && parent && GTK_IS_DROP_DOWN(parent);
}

void nameDropDownButton(GtkWidget* widget)
{
    if (markOnce(widget))
        gtk_accessible_update_relation(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY, gtk_widget_get_parent(widget),
            nullptr, -1);
}

void quietenWidget(GtkWidget* widget)
{
    // An empty label says nothing (its text, once set, names it again).
    if (isOneOf(widget, structuralTypes) || (GTK_IS_LABEL(widget) && !*gtk_label_get_text(GTK_LABEL(widget)))
        || isChoiceList(widget) || isPreferencesGroupList(widget))
        quieten(GTK_ACCESSIBLE(widget));
    else if (isChoiceRow(widget))
        nameChoiceRow(widget);
    else if (isDropDownButton(widget))
        nameDropDownButton(widget);
    else if (isDecoration(widget))
        hide(widget);
    else
        nameSearchBarClose(widget);
    if (GTK_IS_STACK(widget))
        quietenUntitledPages(GTK_STACK(widget));
    // A page added after its stack was looked through is looked at as it comes up.
    if (auto* parent = gtk_widget_get_parent(widget); parent && GTK_IS_STACK(parent)) {
        if (auto* page = gtk_stack_get_page(GTK_STACK(parent), widget); page && !gtk_stack_page_get_title(page))
            quieten(GTK_ACCESSIBLE(page));
    }
}

void quietenTree(GtkWidget* widget)
{
    quietenWidget(widget);
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        quietenTree(child);
}

// Hidden pages, folded panels and closed bars stay in the accessible tree unmapped: a window, a
// popover or a widget that hides part of what it holds is looked through whole as it maps.
bool holdsUnmapped(GtkWidget* widget)
{
    return GTK_IS_ROOT(widget) || GTK_IS_POPOVER(widget) || GTK_IS_STACK(widget) || GTK_IS_REVEALER(widget)
        || ADW_IS_FLAP(widget) || ADW_IS_LEAFLET(widget) || ADW_IS_VIEW_STACK(widget);
}

gboolean structuralWidgetMapped(GSignalInvocationHint*, guint, const GValue* values, gpointer)
{
    auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
    if (holdsUnmapped(widget))
        quietenTree(widget);
    else
        quietenWidget(widget);
    return TRUE;
}

}

void quietStructuralNamesOnce()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    g_type_class_ref(GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, &structuralWidgetMapped, nullptr, nullptr);
}

}
