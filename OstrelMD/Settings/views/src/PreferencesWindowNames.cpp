#include "PreferencesWindowNames.h"

#include <adwaita.h>

namespace ostrel {

namespace {

void name(GtkWidget* widget, const char* text)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, text, -1);
}

// A group holds its rows in a list of its own, in plain boxes beside the title that says what
// they are; a list a group shows as one of its rows is a pane's own, named by it.
bool isGroupList(GtkWidget* widget)
{
    if (!GTK_IS_LIST_BOX(widget))
        return false;
    GtkWidget* above = gtk_widget_get_parent(widget);
    while (above && G_OBJECT_TYPE(above) == GTK_TYPE_BOX)
        above = gtk_widget_get_parent(above);
    return above && ADW_IS_PREFERENCES_GROUP(above);
}

// A combo row or a drop-down shows its choices in a list of its own, which it names.
bool inChoiceList(GtkWidget* widget)
{
    return gtk_widget_get_ancestor(widget, GTK_TYPE_DROP_DOWN) || gtk_widget_get_ancestor(widget, ADW_TYPE_COMBO_ROW);
}

void nameParts(GtkWidget* widget)
{
    if (GTK_IS_SEARCH_ENTRY(widget))
        name(widget, "Search settings");
    else if (GTK_IS_LIST_VIEW(widget) && !inChoiceList(widget))
        name(widget, "Search results");
    else if (isGroupList(widget))
        name(widget, "");
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        nameParts(child);
}

}

void namePreferencesWindowParts(GtkWidget* window)
{
    nameParts(window);
}

}
