/*
 * Opens a dialog over the given window with a fixed title, the caller's message and an OK
 * response, without waiting for the answer.
 */
#include <MovedAndMissing/RelinkRefusalAlert.h>

#include <adwaita.h>

namespace ostrel {

void RelinkRefusalAlert::present(GtkWindow* parent, const std::string& message)
{
    auto* alert = adw_message_dialog_new(parent, title, message.c_str());
    adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(alert), "ok", "OK");
    gtk_window_present(GTK_WINDOW(alert));
}

}
