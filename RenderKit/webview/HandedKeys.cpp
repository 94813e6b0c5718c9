/*
 * Both key signals lead to one function that counts an event unless it is among the last ones
 * kept. It runs ahead of the web view and only looks on.
 */
#include "HandedKeys.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace ostrel {

void HandedKeys::EventUnref::operator()(GdkEvent* event) const
{
    gdk_event_unref(event);
}

HandedKeys::HandedKeys(GtkWidget* widget)
{
    // In the capture phase, before the web view's own handling, which stops the event.
    auto* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    gtk_widget_add_controller(widget, keys);
    m_pressed = connectSignal(keys, "key-pressed", [this, keys](GtkEventControllerKey*, guint, guint, GdkModifierType) -> gboolean {
        take(gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(keys)));
        // FALSE lets the press go on to the web view; TRUE would stop it here and the page would
        // never get it.
        return FALSE;
    });
    m_released = connectSignal(keys, "key-released", [this, keys](GtkEventControllerKey*, guint, guint, GdkModifierType) {
        take(gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(keys)));
    });
}

HandedKeys::~HandedKeys() = default;

void HandedKeys::take(GdkEvent* event)
{
    if (!event)
        return;
    auto same = [event](const auto& kept) { return kept.get() == event; };
    if (std::any_of(m_recent.begin(), m_recent.end(), same))
        return;
    // While the reference is held no new event can get this address; the 65th event taken releases
    // the first.
    m_recent[m_next].reset(gdk_event_ref(event));
    m_next = (m_next + 1) % m_recent.size();
    ++m_count;
}

}
