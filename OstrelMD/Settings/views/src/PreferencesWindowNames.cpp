/*
 * Walks the widget tree below a window and labels the parts it recognises, so it has to run after
 * the pages are added.
 */
#include "PreferencesWindowNames.h"

#include <AppModel/WidgetParts.h>

#include <adwaita.h>

namespace ostrel {

namespace {

void name(GtkWidget* widget, const char* text)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, text, -1);
}

void nameParts(GtkWidget* widget)
{
    if (GTK_IS_SEARCH_ENTRY(widget))
        name(widget, "Search settings");
    else if (GTK_IS_LIST_VIEW(widget) && !inChoiceControl(widget))
        name(widget, "Search results");
    else if (isPreferencesGroupList(widget))
        name(widget, "");
    // Goes on below a labelled widget too, since lists can sit inside one another.
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        nameParts(child);
}

}

void namePreferencesWindowParts(GtkWidget* window)
{
    nameParts(window);
}

}
