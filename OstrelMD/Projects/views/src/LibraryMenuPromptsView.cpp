/*
 * Puts up the rename dialog and the relink file picker for a library menu, and hands the answers
 * to LibraryMenuPrompts, which does the actual work. Both answers arrive later through callbacks,
 * so each callback holds a weak reference to m_alive and does nothing once the view is gone. The
 * view keeps at most one current dialog and one picker.
 */
#include <Projects/LibraryMenuPromptsView.h>

#include <MovedAndMissing/RelinkRefusalAlert.h>

#include <PlatformKit/MainLoop.h>

namespace ostrel {

LibraryMenuPromptsView::LibraryMenuPromptsView(GtkWindow* window, LibraryMenuPrompts& prompts)
    : m_window(window)
    , m_prompts(prompts)
{
}

LibraryMenuPromptsView::~LibraryMenuPromptsView()
{
    *m_alive = false;
    if (m_dialog)
        gtk_window_destroy(GTK_WINDOW(m_dialog));
}

void LibraryMenuPromptsView::renameInProject(const TreeNode& node)
{
    // A rename still on screen gives way to the new one.
    if (m_dialog)
        gtk_window_destroy(GTK_WINDOW(m_dialog));
    auto* dialog = ADW_MESSAGE_DIALOG(adw_message_dialog_new(m_window, LibraryMenuPrompts::renameTitle, nullptr));
    GtkWidget* field = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(field), "Name");
    gtk_accessible_update_property(GTK_ACCESSIBLE(field), GTK_ACCESSIBLE_PROPERTY_LABEL, "Name", -1);
    gtk_editable_set_text(GTK_EDITABLE(field), node.displayTitle().c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(field), TRUE);
    adw_message_dialog_set_extra_child(dialog, field);
    adw_message_dialog_add_responses(dialog, "cancel", "Cancel", "rename", "Rename", nullptr);
    adw_message_dialog_set_default_response(dialog, "rename");
    adw_message_dialog_set_close_response(dialog, "cancel");
    m_dialog = dialog;
    m_field = GTK_ENTRY(field);
    struct Answer {
        LibraryMenuPromptsView* view;
        std::weak_ptr<bool> alive;
        TreeNode node;
        GtkEditable* field;
    };
    // The answer keeps its own copy of the node, since the caller's reference need not last until
    // the user replies. The signal closure owns it and deletes it when the handler is removed.
    auto* answer = new Answer { this, m_alive, node, GTK_EDITABLE(field) };
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](AdwMessageDialog* shown, const char* response, gpointer data) {
        auto* answer = static_cast<Answer*>(data);
        if (!answer->alive.lock())
            return;
        auto* view = answer->view;
        std::string typed = gtk_editable_get_text(answer->field);
        // Forget the dialog only if it is still the current one, so that a late answer from a
        // replaced dialog cannot clear the pointers of its successor.
        if (view->m_dialog == shown) {
            view->m_dialog = nullptr;
            view->m_field = nullptr;
        }
        if (g_strcmp0(response, "rename") == 0)
            view->m_prompts.renameInProject(answer->node, typed);
    }), answer, +[](gpointer data, GClosure*) { delete static_cast<Answer*>(data); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

void LibraryMenuPromptsView::relink(const Uuid& pointer, const std::optional<std::filesystem::path>& folder)
{
    FilePickerDialog::Setup setup;
    setup.title = "Relink";
    setup.acceptLabel = LibraryMenuPrompts::relinkButton;
    setup.options = { FilePickerOptions::markdownFiles(), false };
    setup.folder = folder;
    m_picker = std::make_unique<FilePickerDialog>(m_window, setup,
        [this, pointer, alive = std::weak_ptr<bool>(m_alive)](std::optional<std::vector<std::filesystem::path>> chosen) {
            if (!alive.lock())
                return;
            // No value means the picker was cancelled. After a choice, a returned refusal is shown
            // to the user; none means there is nothing to report.
            if (chosen) {
                if (auto refusal = m_prompts.relinkPicked(pointer, *chosen))
                    RelinkRefusalAlert::present(m_window, *refusal);
            }
            // Resetting m_picker here would destroy the picker while its own callback is still
            // running.
            MainLoop::post([this, alive] {
                if (alive.lock())
                    m_picker.reset();
            });
        });
}

}
