/*
 * Walks the widget tree, down for a label and up for an enclosing control.
 */
#include <AppModel/WidgetParts.h>

#include <adwaita.h>

namespace ostrel {

GtkWidget* firstLabelIn(GtkWidget* widget)
{
    if (GTK_IS_LABEL(widget))
        return widget;
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* label = firstLabelIn(child))
            return label;
    }
    return nullptr;
}

bool inChoiceControl(GtkWidget* widget)
{
    // The search starts at the widget itself, so the control also counts as inside.
    return gtk_widget_get_ancestor(widget, GTK_TYPE_DROP_DOWN) || gtk_widget_get_ancestor(widget, ADW_TYPE_COMBO_ROW);
}

bool isPreferencesGroupList(GtkWidget* widget)
{
    if (!GTK_IS_LIST_BOX(widget))
        return false;
    GtkWidget* above = gtk_widget_get_parent(widget);
    // Compares the exact type: a subclass of GtkBox ends the climb, as does the top of the tree.
    while (above && G_OBJECT_TYPE(above) == GTK_TYPE_BOX)
        above = gtk_widget_get_parent(above);
    return above && ADW_IS_PREFERENCES_GROUP(above);
}

}
