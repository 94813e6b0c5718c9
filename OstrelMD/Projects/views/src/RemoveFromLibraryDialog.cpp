/*
 * Asks before a removal from the library and carries it out if the user agrees. The answer comes
 * after the function has returned, so what the handler needs sits on the heap and is freed with
 * the signal connection. `edits` is held by reference and `undoManager` as a bare pointer: both
 * must outlive the dialog.
 */
#include <Projects/RemoveFromLibraryDialog.h>

#include <Projects/ProjectPrompts.h>

#include <MovedAndMissing/SidebarPrompts.h>

#include <string>

namespace ostrel {

AdwMessageDialog* presentRemoveFromLibrary(GtkWindow* parent, const LibraryRemoval& removal, LibraryEdits& edits,
    UndoManager* undoManager, std::function<void()> closed)
{
    auto* dialog = ADW_MESSAGE_DIALOG(adw_message_dialog_new(parent, LibraryRemovalPrompt::title(removal).c_str(),
        LibraryRemovalPrompt::message(removal).c_str()));
    adw_message_dialog_add_responses(dialog, "cancel", "Cancel", "remove", LibraryRemovalPrompt::confirmButton, nullptr);
    adw_message_dialog_set_response_appearance(dialog, "remove", ADW_RESPONSE_DESTRUCTIVE);
    // Closing the dialog without choosing a button also answers "cancel", so the handler below
    // still runs `closed`.
    adw_message_dialog_set_close_response(dialog, "cancel");
    struct Answer {
        LibraryRemoval removal;
        LibraryEdits& edits;
        UndoManager* undoManager;
        std::function<void()> closed;
    };
    auto* answer = new Answer { removal, edits, undoManager, std::move(closed) };
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
        auto* answer = static_cast<Answer*>(data);
        if (g_strcmp0(response, "remove") == 0)
            LibraryRemovalPrompt::confirm(answer->edits, answer->removal, answer->undoManager);
        // Emptied before it is called, so `closed` runs at most once.
        if (answer->closed)
            std::exchange(answer->closed, {})();
    }), answer, +[](gpointer data, GClosure*) { delete static_cast<Answer*>(data); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
    return dialog;
}

}
