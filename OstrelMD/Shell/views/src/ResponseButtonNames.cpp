#include <Shell/ResponseButtonNames.h>

#include <adwaita.h>

namespace ostrel {

namespace {

void nameOnce(GtkWidget* widget)
{
    // The button keeps its name; only the second mention, by the label inside it, goes.
    if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)))
        gtk_accessible_reset_relation(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        nameOnce(child);
}

gboolean widgetMapped(GSignalInvocationHint*, guint, const GValue* values, gpointer)
{
    auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
    // The dialog lays its buttons out twice, side by side and stacked, and shows one of the two:
    // both are in the accessible tree.
    GtkWidget* dialog = ADW_IS_MESSAGE_DIALOG(widget) ? widget : nullptr;
    if (!dialog && GTK_IS_BUTTON(widget))
        dialog = gtk_widget_get_ancestor(widget, ADW_TYPE_MESSAGE_DIALOG);
    if (dialog)
        nameOnce(dialog);
    return TRUE;
}

}

void nameResponseButtonsOnce()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The signal exists once the widget class does; it is kept for the life of the process.
    g_type_class_ref(GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, &widgetMapped, nullptr, nullptr);
}

}
