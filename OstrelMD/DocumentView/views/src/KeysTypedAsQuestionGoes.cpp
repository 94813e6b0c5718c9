#include "KeysTypedAsQuestionGoes.h"

#include <utility>

namespace ostrel {

namespace {

guint surfaceEventSignal()
{
    return g_signal_lookup("event", GDK_TYPE_SURFACE);
}

class LateKeys {
public:
    LateKeys(GtkWindow* question, std::function<void(GdkEvent*)> typed)
        : m_question(question)
        , m_typed(std::move(typed))
    {
    }
    ~LateKeys() { stop(); }
    LateKeys(const LateKeys&) = delete;
    LateKeys& operator=(const LateKeys&) = delete;

    // Answered or closed: the question goes off the screen at once, and the window stays until the
    // display has delivered what it sent there. Only its surface is hidden: the toolkit counts a
    // hidden window among the program's windows for accessibility clients but hands out only shown
    // ones, and a client reading them all then brought the program down.
    gboolean closing()
    {
        if (m_destroyed)
            return FALSE;
        if (m_waiting)
            return TRUE;
        auto* surface = gtk_native_get_surface(GTK_NATIVE(m_question));
        if (!surface || !gdk_surface_get_mapped(surface))
            return FALSE;
        m_surface = surface;
        // The window keeps the keys it takes from here on: the question no longer does.
        gtk_window_set_modal(m_question, FALSE);
        gdk_surface_hide(surface);
        m_hook = g_signal_add_emission_hook(surfaceEventSignal(), 0, surfaceEvent, this, nullptr);
        // Every key the display sent the question before it went is with the program from here on,
        // in the queue of events still to be read.
        gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(m_question)));
        // The display's events are read one a turn of the loop at the default priority: a turn with
        // nothing at that priority to do comes once all those events were read. A loop kept busy
        // at that priority (a long text going into the editor) reads one each turn meanwhile, and
        // gives up waiting after a while.
        m_waiting = g_idle_add_full(G_PRIORITY_DEFAULT + 1, caughtUp, this, nullptr);
        m_longest = g_timeout_add(longestWait, caughtUp, this);
        return TRUE;
    }

    void destroyed()
    {
        m_destroyed = true;
        stop();
    }

private:
    void stop()
    {
        if (m_hook)
            g_signal_remove_emission_hook(surfaceEventSignal(), std::exchange(m_hook, 0));
        for (auto* source : { &m_waiting, &m_longest }) {
            if (*source)
                g_source_remove(std::exchange(*source, 0));
        }
        m_surface = nullptr;
    }

    static gboolean surfaceEvent(GSignalInvocationHint*, guint count, const GValue* values, gpointer data)
    {
        auto* self = static_cast<LateKeys*>(data);
        if (count < 2 || g_value_get_object(&values[0]) != self->m_surface)
            return TRUE;
        auto* event = static_cast<GdkEvent*>(g_value_peek_pointer(&values[1]));
        if (event && gdk_event_get_event_type(event) == GDK_KEY_PRESS && self->m_typed)
            self->m_typed(event);
        return TRUE;
    }

    static gboolean caughtUp(gpointer data)
    {
        auto* self = static_cast<LateKeys*>(data);
        auto* question = self->m_question;
        self->stop();
        // May free this.
        gtk_window_destroy(question);
        return G_SOURCE_REMOVE;
    }

    // In milliseconds.
    static constexpr guint longestWait = 2000;

    GtkWindow* m_question;
    std::function<void(GdkEvent*)> m_typed;
    GdkSurface* m_surface = nullptr;
    gulong m_hook = 0;
    guint m_waiting = 0;
    guint m_longest = 0;
    bool m_destroyed = false;
};

}

void passKeysTypedAsQuestionGoes(GtkWindow* question, std::function<void(GdkEvent* keyPress)> typed)
{
    auto* keys = new LateKeys(question, std::move(typed));
    g_object_set_data_full(G_OBJECT(question), "ostrel-keys-typed-as-it-goes", keys,
        [](gpointer data) { delete static_cast<LateKeys*>(data); });
    // After the dialog's own handler, which gives the answer a close stands for.
    g_signal_connect_after(question, "close-request",
        G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean { return static_cast<LateKeys*>(data)->closing(); }), keys);
    g_signal_connect(question, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<LateKeys*>(data)->destroyed(); }), keys);
}

}
