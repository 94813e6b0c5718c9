#include <Shell/ResponseButtonNames.h>

#include <adwaita.h>

namespace ostrel {

namespace {

void nameOnce(GtkWidget* widget)
{
    // A button that made its own label is named by that label's text, once: no second mention
    // through the label inside it.
    if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget))) {
        if (auto* label = gtk_button_get_child(GTK_BUTTON(widget)); label && GTK_IS_LABEL(label)) {
            gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                gtk_label_get_text(GTK_LABEL(label)), -1);
            gtk_accessible_reset_relation(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
        }
    }
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        nameOnce(child);
}

gboolean widgetMapped(GSignalInvocationHint*, guint, const GValue* values, gpointer)
{
    auto* widget = GTK_WIDGET(g_value_get_object(&values[0]));
    // A message dialog lays its buttons out twice, side by side and stacked, and shows one of the
    // two: both are in the accessible tree. The toolkit's dialogs (the file chooser) name their
    // buttons the same way.
    GtkWidget* dialog = ADW_IS_MESSAGE_DIALOG(widget) || GTK_IS_DIALOG(widget) ? widget : nullptr;
    if (!dialog && GTK_IS_BUTTON(widget)) {
        dialog = gtk_widget_get_ancestor(widget, ADW_TYPE_MESSAGE_DIALOG);
        if (!dialog)
            dialog = gtk_widget_get_ancestor(widget, GTK_TYPE_DIALOG);
    }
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
