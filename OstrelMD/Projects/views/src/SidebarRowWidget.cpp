#include "SidebarRowWidget.h"

#include <AppModel/RowTooltip.h>

#include "SidebarSymbols.h"

#include <LibraryBrowser/MenuRendering.h>
#include <PlatformKit/FileDisplayText.h>

#include <memory>
#include <utility>

namespace ostrel {

namespace {

struct RowParts {
    GtkWidget* icon;
    GtkWidget* badge;
    GtkWidget* title;
    GtkWidget* folder;
    GtkWidget* count;
    GtkWidget* warning;
    GtkWidget* mark;
};

RowParts* partsOf(GtkWidget* row)
{
    return static_cast<RowParts*>(g_object_get_data(G_OBJECT(row), "ostrel-row-parts"));
}

// The list's own item around a bound row, which holds the selection; none while the row is not
// in a list.
GtkWidget* listItemOf(GtkWidget* row)
{
    GtkWidget* expander = gtk_widget_get_parent(row);
    GtkWidget* item = expander ? gtk_widget_get_parent(expander) : nullptr;
    return item && GTK_IS_LIST_VIEW(gtk_widget_get_parent(item)) ? item : nullptr;
}

}

GtkWidget* makeSidebarRowExpander()
{
    // The expander takes the keyboard for its row (its keys open and close it): a screen reader
    // meets it as the tree's item, named after the row it holds.
    GtkWidget* expander = GTK_WIDGET(g_object_new(GTK_TYPE_TREE_EXPANDER, "accessible-role", GTK_ACCESSIBLE_ROLE_TREE_ITEM, nullptr));
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    auto* parts = new RowParts {};
    GtkWidget* iconBox = gtk_overlay_new();
    parts->icon = gtk_image_new();
    gtk_overlay_set_child(GTK_OVERLAY(iconBox), parts->icon);
    parts->badge = gtk_image_new_from_icon_name(sidebarIconName("arrow.triangle.branch").c_str());
    gtk_image_set_pixel_size(GTK_IMAGE(parts->badge), 8);
    gtk_widget_set_halign(parts->badge, GTK_ALIGN_END);
    gtk_widget_set_valign(parts->badge, GTK_ALIGN_END);
    gtk_overlay_add_overlay(GTK_OVERLAY(iconBox), parts->badge);
    parts->title = gtk_label_new(nullptr);
    gtk_label_set_xalign(GTK_LABEL(parts->title), 0);
    gtk_label_set_wrap_mode(GTK_LABEL(parts->title), PANGO_WRAP_WORD_CHAR);
    // Asked for its natural width, a title gives its one line: only one that does not fit wraps.
    gtk_label_set_natural_wrap_mode(GTK_LABEL(parts->title), GTK_NATURAL_WRAP_NONE);
    gtk_label_set_ellipsize(GTK_LABEL(parts->title), PANGO_ELLIPSIZE_MIDDLE);
    parts->folder = gtk_label_new(nullptr);
    gtk_widget_add_css_class(parts->folder, "dim-label");
    gtk_label_set_ellipsize(GTK_LABEL(parts->folder), PANGO_ELLIPSIZE_MIDDLE);
    GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_hexpand(space, TRUE);
    gtk_widget_set_size_request(space, 4, -1);
    parts->count = gtk_label_new(nullptr);
    gtk_widget_add_css_class(parts->count, "dim-label");
    parts->warning = gtk_label_new(nullptr);
    gtk_widget_add_css_class(parts->warning, "warning");
    gtk_widget_add_css_class(parts->warning, "caption");
    parts->mark = gtk_image_new();
    for (GtkWidget* part : { iconBox, parts->title, parts->folder, space, parts->count, parts->warning, parts->mark })
        gtk_box_append(GTK_BOX(row), part);
    g_object_set_data_full(G_OBJECT(row), "ostrel-row-parts", parts, +[](gpointer data) { delete static_cast<RowParts*>(data); });
    gtk_tree_expander_set_child(GTK_TREE_EXPANDER(expander), row);
    return expander;
}

GtkWidget* sidebarRowWidget(GtkTreeExpander* expander)
{
    return gtk_tree_expander_get_child(expander);
}

void fillSidebarRow(GtkWidget* row, const SidebarRowContent& content)
{
    auto* parts = partsOf(row);
    gtk_image_set_from_icon_name(GTK_IMAGE(parts->icon), content.symbol.empty() ? nullptr : sidebarIconName(content.symbol).c_str());
    gtk_widget_set_visible(parts->icon, !content.symbol.empty());
    // Rows show names and paths straight from the disk: whatever reaches the toolkit is made text
    // here once more, so that a name that is not UTF-8 can never reach a label or the
    // accessibility tree as it stands.
    const std::string title = fileDisplayText(content.title);
    gtk_label_set_text(GTK_LABEL(parts->title), title.c_str());
    // A wrapped title keeps its beginning and loses its end; one line loses its middle, where two
    // long names of a folder usually agree.
    const int lines = content.file ? PointerRowModel::titleLines(content.largeText) : 1;
    gtk_label_set_wrap(GTK_LABEL(parts->title), lines > 1);
    gtk_label_set_lines(GTK_LABEL(parts->title), lines > 1 ? lines : -1);
    gtk_label_set_ellipsize(GTK_LABEL(parts->title), lines > 1 ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_MIDDLE);
    std::optional<PointerState> state = content.state;
    bool dimmed = content.secondary;
    std::string help = fileDisplayText(content.help.empty() ? content.title : content.help);
    bool remote = false;
    std::string hint;
    std::string folder;
    if (content.file) {
        state = content.file->state;
        dimmed = dimmed || content.file->dimmed();
        help = fileDisplayText(content.file->tooltip());
        remote = content.file->remote;
        hint = content.file->accessibleHint();
        folder = fileDisplayText(content.file->folder.value_or(""));
    }
    gtk_widget_set_visible(parts->badge, remote);
    gtk_label_set_text(GTK_LABEL(parts->folder), folder.c_str());
    gtk_widget_set_visible(parts->folder, !folder.empty());
    gtk_label_set_text(GTK_LABEL(parts->count), content.count.c_str());
    gtk_widget_set_visible(parts->count, !content.count.empty());
    gtk_accessible_update_property(GTK_ACCESSIBLE(parts->count), GTK_ACCESSIBLE_PROPERTY_LABEL, content.countLabel.c_str(), -1);
    gtk_label_set_text(GTK_LABEL(parts->warning), content.warning.empty() ? "" : ("\u26a0 " + content.warning).c_str());
    gtk_widget_set_visible(parts->warning, !content.warning.empty());
    gtk_accessible_update_property(GTK_ACCESSIBLE(parts->warning), GTK_ACCESSIBLE_PROPERTY_LABEL, content.warningLabel.c_str(), -1);
    auto mark = StatusMark::of(state);
    gtk_widget_set_visible(parts->mark, mark.has_value());
    for (const char* style : { "accent", "warning", "dim-label" })
        gtk_widget_remove_css_class(parts->mark, style);
    if (mark) {
        gtk_image_set_from_icon_name(GTK_IMAGE(parts->mark), mark->icon.c_str());
        gtk_image_set_pixel_size(GTK_IMAGE(parts->mark), mark->small ? 8 : 12);
        gtk_widget_add_css_class(parts->mark, mark->style.c_str());
        setRowTooltip(parts->mark, mark->label.c_str());
        gtk_accessible_update_property(GTK_ACCESSIBLE(parts->mark), GTK_ACCESSIBLE_PROPERTY_LABEL, mark->label.c_str(), -1);
    }
    gtk_widget_set_opacity(row, dimmed ? 0.72 : 1.0);
    setRowTooltip(row, help.c_str());
    gtk_widget_set_name(row, content.accessibleName.empty() ? "" : content.accessibleName.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(),
        GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, hint.c_str(), -1);
    // The expander is labelled by the row; the item is named itself.
    if (GtkWidget* expander = gtk_widget_get_parent(row))
        gtk_accessible_update_property(GTK_ACCESSIBLE(expander), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, hint.c_str(), -1);
    if (GtkWidget* item = listItemOf(row))
        gtk_accessible_update_property(GTK_ACCESSIBLE(item), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(),
            GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, hint.c_str(), -1);
}

namespace {

using MenuBuilder = std::function<std::vector<MenuItem>(GtkWidget*)>;

void unparent(GtkWidget* popover)
{
    if (gtk_widget_get_parent(popover))
        gtk_widget_unparent(popover);
}

void unparentLater(GtkPopover* closed, gpointer)
{
    // Actions run after "closed"; unparent once they have.
    g_idle_add_once(+[](gpointer held) {
        unparent(GTK_WIDGET(held));
        g_object_unref(held);
    },
        g_object_ref(closed));
}

void popUpMenu(GtkGestureClick* gesture, int, double x, double y, gpointer data)
{
    auto& build = *static_cast<MenuBuilder*>(data);
    GtkWidget* row = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
    auto items = build(row);
    if (items.empty())
        return;
    auto* rendered = new RenderedMenu(renderMenu(items, "row"));
    GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(rendered->menu.get()));
    gtk_widget_insert_action_group(popover, "row", G_ACTION_GROUP(rendered->actions.get()));
    g_object_set_data_full(G_OBJECT(popover), "ostrel-menu", rendered, +[](gpointer held) { delete static_cast<RenderedMenu*>(held); });
    // Parented to the list, which outlives the row (rows are rebound as the tree changes) and
    // lays its popovers out: one parented to the row itself was mapped but never given a size,
    // so the first menu of a window stayed invisible and held the pointer.
    GtkWidget* holder = gtk_widget_get_ancestor(row, GTK_TYPE_LIST_VIEW);
    if (!holder)
        holder = row;
    double atX = x;
    double atY = y;
    gtk_widget_translate_coordinates(row, holder, x, y, &atX, &atY);
    gtk_widget_set_parent(popover, holder);
    GdkRectangle at { static_cast<int>(atX), static_cast<int>(atY), 1, 1 };
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &at);
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
    g_signal_connect(popover, "closed", G_CALLBACK(unparentLater), nullptr);
    // The list does not know its menu: a list destroyed while the menu is open must let it go.
    g_signal_connect_object(holder, "destroy", G_CALLBACK(unparent), popover, G_CONNECT_SWAPPED);
    gtk_popover_popup(GTK_POPOVER(popover));
}

void deleteBuilder(gpointer data, GClosure*)
{
    delete static_cast<MenuBuilder*>(data);
}

// The row widget inside one of the list's own items; null for anything else the list holds
// (a popover, say).
GtkWidget* rowOfItem(GtkWidget* item)
{
    GtkWidget* expander = gtk_widget_get_first_child(item);
    return expander && GTK_IS_TREE_EXPANDER(expander) ? sidebarRowWidget(GTK_TREE_EXPANDER(expander)) : nullptr;
}

// What a list's rows do besides being chosen: those the list cannot choose (`selectable` answers
// for a row's widget) run `act` when clicked or pressed with the keyboard.
struct RowActions {
    std::function<bool(GtkWidget* row)> selectable;
    std::function<void(GtkWidget* row)> act;

    bool acts(GtkWidget* row) const { return row && !selectable(row); }
};

using SharedRowActions = std::shared_ptr<RowActions>;

void deleteRowActions(gpointer data, GClosure*)
{
    delete static_cast<SharedRowActions*>(data);
}

void rowReleased(GtkGestureClick* gesture, int presses, double x, double y, gpointer data)
{
    if (presses != 1)
        return;
    GtkWidget* list = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
    // The list's own item under the pointer (its padding included), whose child is the row's expander.
    GtkWidget* item = gtk_widget_pick(list, x, y, GTK_PICK_DEFAULT);
    while (item && gtk_widget_get_parent(item) != list)
        item = gtk_widget_get_parent(item);
    auto& actions = **static_cast<SharedRowActions*>(data);
    if (GtkWidget* row = item ? rowOfItem(item) : nullptr; actions.acts(row))
        actions.act(row);
}

bool isPress(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
        return true;
    default:
        return false;
    }
}

gboolean rowKeyPressed(GtkEventControllerKey* keys, guint keyval, guint, GdkModifierType state, gpointer data)
{
    if (state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK))
        return FALSE;
    GtkWidget* list = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(keys));
    GtkWidget* focused = gtk_widget_get_focus_child(list);
    if (!focused)
        return FALSE;
    // The list moves the keyboard itself; Enter and Space on a row that acts do what a click does.
    auto& actions = **static_cast<SharedRowActions*>(data);
    GtkWidget* here = rowOfItem(focused);
    if (!isPress(keyval) || !actions.acts(here))
        return FALSE;
    actions.act(here);
    return TRUE;
}

constexpr const char* treeStyle = R"css(
listview.ostrel-sidebar-tree > row:focus-within:focus-visible {
  outline-color: alpha(@accent_color, 0.5);
  outline-width: 2px;
  outline-offset: -2px;
}
)css";

// The keyboard is held by the row's expander, not by the list's item: the item shows the ring
// around the row.
void installTreeStyle()
{
    static bool installed = false;
    auto* display = gdk_display_get_default();
    if (!display || std::exchange(installed, true))
        return;
    auto* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, treeStyle, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

}

void addSidebarRowMenu(GtkWidget* row, std::function<std::vector<MenuItem>(GtkWidget* row)> items)
{
    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
    g_signal_connect_data(click, "pressed", G_CALLBACK(popUpMenu), new MenuBuilder(std::move(items)), deleteBuilder,
        GConnectFlags(0));
    gtk_widget_add_controller(row, GTK_EVENT_CONTROLLER(click));
}

void addSidebarRowActions(GtkWidget* list, std::function<bool(GtkWidget* row)> selectable, std::function<void(GtkWidget* row)> act)
{
    auto actions = std::make_shared<RowActions>(RowActions { std::move(selectable), std::move(act) });
    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_PRIMARY);
    // Ahead of the row's own click, which takes the release for choosing the row.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
    g_signal_connect_data(click, "released", G_CALLBACK(rowReleased), new SharedRowActions(actions), deleteRowActions, GConnectFlags(0));
    gtk_widget_add_controller(list, GTK_EVENT_CONTROLLER(click));
    g_object_set_data(G_OBJECT(list), "ostrel-row-click", click);
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect_data(keys, "key-pressed", G_CALLBACK(rowKeyPressed), new SharedRowActions(actions), deleteRowActions, GConnectFlags(0));
    gtk_widget_add_controller(list, keys);
    g_object_set_data(G_OBJECT(list), "ostrel-row-keys", keys);
    installTreeStyle();
    gtk_widget_add_css_class(list, "ostrel-sidebar-tree");
}

}
