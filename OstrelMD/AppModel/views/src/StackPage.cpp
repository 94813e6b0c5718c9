/*
 * Switches the stack's page, then updates the accessible hidden state of each child.
 */
#include <AppModel/StackPage.h>

namespace ostrel {

void showStackPage(GtkStack* stack, const char* name)
{
    gtk_stack_set_visible_child_name(stack, name);
    // Read back from the stack, so an unknown name does not hide the page still shown.
    GtkWidget* shown = gtk_stack_get_visible_child(stack);
    for (GtkWidget* page = gtk_widget_get_first_child(GTK_WIDGET(stack)); page; page = gtk_widget_get_next_sibling(page))
        gtk_accessible_update_state(GTK_ACCESSIBLE(page), GTK_ACCESSIBLE_STATE_HIDDEN, page != shown, -1);
}

}
