/*
 * Looks through a scrolled window's event controllers for the first touch-only drag gesture that
 * is active, and returns it borrowed, or null if there is none.
 */
#include <EditorKit/TouchPan.h>

namespace ostrel {

GtkGesture* touchPanGesture(GtkScrolledWindow* scroll)
{
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(scroll));
    GtkGesture* pan = nullptr;
    const guint count = g_list_model_get_n_items(controllers);
    for (guint index = 0; index < count && !pan; ++index) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, index));
        // A controller in GTK_PHASE_NONE receives no events, so a switched-off gesture is passed
        // over.
        if (GTK_IS_GESTURE_DRAG(controller) && gtk_gesture_single_get_touch_only(GTK_GESTURE_SINGLE(controller))
            && gtk_event_controller_get_propagation_phase(controller) != GTK_PHASE_NONE)
            pan = GTK_GESTURE(controller);
        // g_list_model_get_item returned a new reference, dropped here whether or not it matched.
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    // The widget holds its controllers: the gesture lives as long as the scrolled window.
    return pan;
}

}
