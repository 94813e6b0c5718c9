#include "KeysTypedAsQuestionGoes.h"

#include <utility>

namespace ostrel {

namespace {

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

    // Off the screen: from here on the toolkit drops what the display still sends it.
    void hidden()
    {
        if (m_caughtUp || m_destroyed)
            return;
        if (auto* surface = gtk_native_get_surface(GTK_NATIVE(m_question))) {
            m_surface = surface;
            m_hook = g_signal_add_emission_hook(g_signal_lookup("event", GDK_TYPE_SURFACE), 0, surfaceEvent, this, nullptr);
            // Every key the display sent the question before it went is with the program now, in
            // the queue ahead of anything an idle moment comes after.
            gdk_display_sync(gtk_widget_get_display(GTK_WIDGET(m_question)));
        }
        m_caughtUp = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, caughtUp, this, nullptr);
    }

    void destroyed()
    {
        m_destroyed = true;
        stop();
    }

    void stop()
    {
        if (m_hook)
            g_signal_remove_emission_hook(g_signal_lookup("event", GDK_TYPE_SURFACE), std::exchange(m_hook, 0));
        if (m_caughtUp)
            g_source_remove(std::exchange(m_caughtUp, 0));
        m_surface = nullptr;
    }

private:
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
        self->m_caughtUp = 0;
        auto* question = self->m_question;
        self->stop();
        // Frees this.
        gtk_window_destroy(question);
        return G_SOURCE_REMOVE;
    }

    GtkWindow* m_question;
    std::function<void(GdkEvent*)> m_typed;
    GdkSurface* m_surface = nullptr;
    gulong m_hook = 0;
    guint m_caughtUp = 0;
    bool m_destroyed = false;
};

}

void passKeysTypedAsQuestionGoes(GtkWindow* question, std::function<void(GdkEvent* keyPress)> typed)
{
    auto* keys = new LateKeys(question, std::move(typed));
    g_object_set_data_full(G_OBJECT(question), "ostrel-keys-typed-as-it-goes", keys,
        [](gpointer data) { delete static_cast<LateKeys*>(data); });
    gtk_window_set_hide_on_close(question, TRUE);
    g_signal_connect(question, "hide", G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<LateKeys*>(data)->hidden(); }), keys);
    g_signal_connect(question, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<LateKeys*>(data)->destroyed(); }), keys);
}

}
