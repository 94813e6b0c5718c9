/*
 * Small GTK helpers shared by the sidebar's views: callbacks for rows and keys, label styles,
 * dialog closing and context menus. C++ callables are moved to the heap and tied to a GTK signal
 * connection or widget, which frees them, so callers keep nothing. For context menus,
 * attachContextMenu() stores a builder on the widget and its mouse and key handlers hand that to
 * popUp(), which makes a new popover for each opening.
 */
#include "SidebarWidgets.h"

#include <LibraryBrowser/MenuRendering.h>

namespace ostrel::sidebar {

// The heap copy of the action belongs to the signal connection. Its destroy notify deletes it when
// the handler is disconnected or the list goes away.
void onRowActivated(GtkListBox* list, std::function<void(GtkListBoxRow*)> action)
{
    using Action = std::function<void(GtkListBoxRow*)>;
    g_signal_connect_data(list, "row-activated", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer data) {
        (*static_cast<Action*>(data))(row);
    }), new Action(std::move(action)), +[](gpointer data, GClosure*) { delete static_cast<Action*>(data); }, GConnectFlags(0));
}

void onDeleteKey(GtkWidget* widget, std::function<void()> action)
{
    using Action = std::function<void()>;
    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect_data(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint key, guint, GdkModifierType, gpointer data) -> gboolean {
        // Covers the main and the keypad Delete key. Returning FALSE lets other keys go on to
        // further handlers.
        if (key != GDK_KEY_Delete && key != GDK_KEY_KP_Delete)
            return FALSE;
        // The action may rebuild the list this row belongs to: run it from a copy.
        auto action = *static_cast<Action*>(data);
        action();
        return TRUE;
    }), new Action(std::move(action)), +[](gpointer data, GClosure*) { delete static_cast<Action*>(data); }, GConnectFlags(0));
    // The widget takes ownership of the controller, and with it the stored action.
    gtk_widget_add_controller(widget, keys);
}

void closeAnsweredDialog(GtkWindow* dialog)
{
    // Taken out of the toolkit's windows at once (a hidden window left among them is handed to a
    // screen reader that counted them before, and crashes the toolkit), and kept alive until the
    // dialog has finished answering.
    gtk_window_set_transient_for(dialog, nullptr);
    // Taken before gtk_window_destroy(), which drops the toolkit's own reference. The idle
    // callback gives it back once control has returned to the main loop, so a response handler may
    // still use the dialog after this call.
    g_object_ref(dialog);
    gtk_window_destroy(dialog);
    g_idle_add_once(+[](gpointer data) { g_object_unref(data); }, dialog);
}

GtkWidget* heading(const char* text)
{
    GtkWidget* label = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_add_css_class(label, "heading");
    gtk_widget_add_css_class(label, "dim-label");
    gtk_widget_set_margin_start(label, 12);
    gtk_widget_set_margin_top(label, 12);
    gtk_widget_set_margin_bottom(label, 4);
    return label;
}

GtkWidget* dimLabel(const std::string& text, bool caption)
{
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_add_css_class(label, "dim-label");
    if (caption)
        gtk_widget_add_css_class(label, "caption");
    return label;
}

void setAccessibleLabel(GtkWidget* widget, const std::string& label)
{
    // The -1 ends the variadic list of properties and values.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

namespace {

// What a widget's menu handlers share. It is owned by the widget it points to, so owner is a plain
// pointer and holds no reference.
struct ContextMenu {
    GtkWidget* owner;
    // Run on each opening, so the items reflect the state at that moment.
    std::function<std::vector<MenuItem>()> build;
};

void popUp(ContextMenu& menu, double x, double y)
{
    auto rendered = renderMenu(menu.build(), "row");
    // The group name has to match the prefix given to renderMenu(), or the items would find no
    // actions. It sits on the owner, the popover's parent, where the action lookup reaches it; a
    // later opening replaces the group.
    gtk_widget_insert_action_group(menu.owner, "row", G_ACTION_GROUP(rendered.actions.get()));
    GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(rendered.menu.get()));
    gtk_widget_set_parent(popover, menu.owner);
    gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
    // A one-pixel target at the pointer, fractions cut off: 12.7 becomes 12. The keyboard passes
    // 0, 0, the widget's top left corner.
    GdkRectangle at { static_cast<int>(x), static_cast<int>(y), 1, 1 };
    gtk_popover_set_pointing_to(GTK_POPOVER(popover), &at);
    // The popover goes once closed; posted, since it is still in the middle of closing. A row
    // that goes first (a removal from the menu rebuilds the list) takes it along.
    g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* popover, gpointer) {
        g_idle_add_once(+[](gpointer data) {
            // The owner may have been destroyed before the idle callback runs, in which case the
            // popover has no parent left. The extra reference keeps the pointer valid until then.
            if (gtk_widget_get_parent(GTK_WIDGET(data)))
                gtk_widget_unparent(GTK_WIDGET(data));
            g_object_unref(data);
        }, g_object_ref(popover));
    }), nullptr);
    // A popover attached with gtk_widget_set_parent() must be unparented by hand before its parent
    // is finalized. Connecting with the popover as the object drops this handler when the popover
    // goes, so repeated openings leave none behind.
    g_signal_connect_object(menu.owner, "destroy", G_CALLBACK(+[](GtkWidget* popover) {
        if (gtk_widget_get_parent(popover))
            gtk_widget_unparent(popover);
    }), popover, G_CONNECT_SWAPPED);
    gtk_popover_popup(GTK_POPOVER(popover));
}

}

void attachContextMenu(GtkWidget* widget, std::function<std::vector<MenuItem>()> build)
{
    auto* menu = new ContextMenu { widget, std::move(build) };
    // Stored as widget data, so the menu is deleted with the widget. Both controllers below belong
    // to the same widget and get the bare pointer.
    g_object_set_data_full(G_OBJECT(widget), "sidebar-context-menu", menu, +[](gpointer data) { delete static_cast<ContextMenu*>(data); });
    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), GDK_BUTTON_SECONDARY);
    g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick*, int, double x, double y, gpointer data) {
        popUp(*static_cast<ContextMenu*>(data), x, y);
    }), menu);
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(click));
    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey*, guint key, guint, GdkModifierType state, gpointer data) -> gboolean {
        // The Menu key or Shift+F10 opens the menu; F10 without Shift is passed on.
        if (key != GDK_KEY_Menu && !(key == GDK_KEY_F10 && (state & GDK_SHIFT_MASK)))
            return FALSE;
        popUp(*static_cast<ContextMenu*>(data), 0, 0);
        return TRUE;
    }), menu);
    gtk_widget_add_controller(widget, keys);
}

}
