#include <DocumentView/SaveChangesDialog.h>

#include "KeysTypedAsQuestionGoes.h"

#include <memory>
#include <utility>

namespace ostrel {

namespace {

bool answersQuestion(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        return true;
    default:
        return false;
    }
}

// Keys typed into the question before the person could have read it, or while the typing that it
// interrupted goes on (each key held down repeats as presses), answer nothing.
class TypedAheadKeys {
public:
    explicit TypedAheadKeys(std::function<gint64()> now)
        : m_now(std::move(now))
    {
    }

    // The question is drawn on screen: the quiet moment starts.
    void shown() { m_quietUntil = m_now() + SaveChangesDialog::quietBeforeKeys; }

    bool holdsBack(guint keyval)
    {
        if (keyval == GDK_KEY_Escape)
            return false;
        const gint64 now = m_now();
        if (m_quietUntil && now >= m_quietUntil)
            return false;
        if (m_quietUntil)
            m_quietUntil = now + SaveChangesDialog::quietBeforeKeys;
        return answersQuestion(keyval);
    }

private:
    std::function<gint64()> m_now;
    // Zero until the question is drawn.
    gint64 m_quietUntil = 0;
};

// The button a space or Return presses: the one with the keyboard, else the default.
GtkWidget* pressedButton(GtkWindow* dialog)
{
    auto* focus = gtk_window_get_focus(dialog);
    if (focus && GTK_IS_BUTTON(focus))
        return focus;
    return gtk_window_get_default_widget(dialog);
}

gboolean keyPressed(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType state, gpointer keys)
{
    if (static_cast<TypedAheadKeys*>(keys)->holdsBack(keyval))
        return TRUE;
    if (!answersQuestion(keyval) || (state & (GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK)))
        return FALSE;
    // Answered at once: a button pressed by a key answers only after showing itself pressed for
    // a quarter of a second, and the keys typed meanwhile went into the question, and were lost.
    auto* button = pressedButton(GTK_WINDOW(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller))));
    if (!button || !gtk_widget_is_sensitive(button))
        return FALSE;
    g_signal_emit_by_name(button, "clicked");
    return TRUE;
}

gboolean firstFrame(GtkWidget*, GdkFrameClock*, gpointer keys)
{
    static_cast<TypedAheadKeys*>(keys)->shown();
    return G_SOURCE_REMOVE;
}

void mapped(GtkWidget* dialog, gpointer keys)
{
    // The frame that draws it, not the map, is when the person can first see it.
    gtk_widget_add_tick_callback(dialog, firstFrame, keys, nullptr);
}

void holdBackTypedAheadKeys(AdwMessageDialog* dialog, std::function<gint64()> now)
{
    auto* keys = new TypedAheadKeys(std::move(now));
    g_object_set_data_full(G_OBJECT(dialog), "ostrel-typed-ahead-keys", keys,
        [](gpointer data) { delete static_cast<TypedAheadKeys*>(data); });
    auto* controller = gtk_event_controller_key_new();
    // Before the focused button or the window's default takes the key.
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    gtk_event_controller_set_name(controller, SaveChangesDialog::typedAheadControllerName);
    g_signal_connect(controller, "key-pressed", G_CALLBACK(keyPressed), keys);
    gtk_widget_add_controller(GTK_WIDGET(dialog), controller);
    g_signal_connect(dialog, "map", G_CALLBACK(mapped), keys);
}

}

SaveChangesDialog::Answer SaveChangesDialog::answerOf(std::string_view response)
{
    return response == save ? Answer::save : response == discard ? Answer::discard : Answer::cancel;
}

AdwMessageDialog* SaveChangesDialog::create(GtkWindow* parent, const SaveChangesQuestion& question,
    KeyAfterAnswer keyAfterAnswer, std::function<gint64()> now)
{
    auto* dialog = ADW_MESSAGE_DIALOG(adw_message_dialog_new(parent, question.heading.c_str(), question.body.c_str()));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    adw_message_dialog_add_responses(dialog, cancel, "Cancel", discard, "Discard", save, "Save", nullptr);
    adw_message_dialog_set_response_appearance(dialog, discard, ADW_RESPONSE_DESTRUCTIVE);
    adw_message_dialog_set_response_appearance(dialog, save, ADW_RESPONSE_SUGGESTED);
    adw_message_dialog_set_default_response(dialog, save);
    adw_message_dialog_set_close_response(dialog, cancel);
    holdBackTypedAheadKeys(dialog, std::move(now));
    passKeysTypedAsQuestionGoes(GTK_WINDOW(dialog), std::move(keyAfterAnswer));
    return dialog;
}

}
