/*
 * Turns the requests in ProjectPromptState into dialogs, a file picker or calls to the window's
 * hooks. Setting a field of the state starts its prompt; the answer empties the field and then
 * goes to ProjectPrompts, which carries it out. Rename and removal share present(), which keeps
 * one current dialog. Callbacks that can come late hold a weak reference to m_alive and stop when
 * the view is gone.
 */
#include "ProjectPromptsView.h"

#include <MovedAndMissing/RelinkRefusalAlert.h>
#include <Projects/ProjectPromptState.h>
#include <Projects/ProjectPrompts.h>

#include <PlatformKit/MainLoop.h>

// g++ 12 at -O1 under the sanitizers reads emptying an optional request as a read of its empty
// payload; the warning is false here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace ostrel {

ProjectPromptsView::ProjectPromptsView(GtkWindow* window, ProjectPrompts& dialogs, ProjectPromptState& prompts,
    ProjectPromptsHooks hooks)
    : m_window(window)
    , m_dialogs(dialogs)
    , m_prompts(prompts)
    , m_hooks(std::move(hooks))
{
    m_subscriptions.push_back(m_prompts.renaming.observe([this](const auto& rename) {
        // Emptying the field when a prompt closes notifies this observer again; the test keeps
        // that from opening anything. The other observers do the same.
        if (rename)
            showRename(*rename);
    }));
    m_subscriptions.push_back(m_prompts.removing.observe([this](const auto& removal) {
        if (removal)
            showRemoval(*removal);
    }));
    m_subscriptions.push_back(m_prompts.picking.observe([this](const auto& picking) {
        if (picking)
            showPicker(*picking);
    }));
    m_subscriptions.push_back(m_prompts.folderChoice.observe([this](const auto& request) {
        if (!request)
            return;
        // A copy, because the answer may come after the field has been emptied or given another
        // request.
        auto shown = *request;
        auto done = [this, shown, alive = std::weak_ptr<bool>(m_alive)](std::optional<Uuid> added) {
            if (alive.lock())
                m_dialogs.folderAdded(added, shown);
        };
        if (m_hooks.addFolder)
            m_hooks.addFolder(shown, done);
        else
            done(std::nullopt);
    }));
    m_subscriptions.push_back(m_prompts.changingIcon.observe([this](const auto& target) {
        if (!target)
            return;
        auto done = [this, alive = std::weak_ptr<bool>(m_alive)] {
            if (alive.lock())
                m_prompts.changingIcon.set(std::nullopt);
        };
        if (m_hooks.changeIcon)
            m_hooks.changeIcon(*target, done);
        else
            done();
    }));
}

ProjectPromptsView::~ProjectPromptsView()
{
    *m_alive = false;
    // Stops the observers before the dialog goes, so that a change in the state cannot open a new
    // prompt during teardown.
    m_subscriptions.clear();
    if (m_dialog)
        gtk_window_destroy(GTK_WINDOW(m_dialog));
}

// Shows the dialog and calls answered with the id of the chosen response. The dialog must be new
// and fully set up, as it is presented at the end.
void ProjectPromptsView::present(AdwMessageDialog* dialog, std::function<void(const std::string&)> answered)
{
    // A newer request replaces the one on screen.
    if (m_dialog)
        gtk_window_destroy(GTK_WINDOW(m_dialog));
    m_dialog = dialog;
    // On the heap because it must live as long as the signal connection; the closure's destroy
    // function deletes it.
    auto* callback = new std::function<void(const std::string&)>(
        [this, alive = std::weak_ptr<bool>(m_alive), dialog, answered = std::move(answered)](const std::string& response) {
            if (!alive.lock())
                return;
            // An answer from a dialog that has been replaced must not clear the pointer to the
            // newer one. The pointer is cleared before answered runs, so a prompt opened from
            // there does not try to destroy this dialog.
            if (m_dialog == dialog)
                m_dialog = nullptr;
            answered(response);
        });
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
        (*static_cast<std::function<void(const std::string&)>*>(data))(response ? response : "");
    }), callback, +[](gpointer data, GClosure*) { delete static_cast<std::function<void(const std::string&)>*>(data); },
        GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

// The field starts with renameText, so whoever sets renaming must have set that text beforehand.
void ProjectPromptsView::showRename(const TreeRename& rename)
{
    auto* dialog = ADW_MESSAGE_DIALOG(adw_message_dialog_new(m_window, ProjectPrompts::renameTitle, nullptr));
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), "Name");
    gtk_editable_set_text(GTK_EDITABLE(entry), m_prompts.renameText.get().c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, "Name", -1);
    adw_message_dialog_set_extra_child(dialog, entry);
    adw_message_dialog_add_responses(dialog, "cancel", "Cancel", "rename", "Rename", nullptr);
    adw_message_dialog_set_default_response(dialog, "rename");
    adw_message_dialog_set_close_response(dialog, "cancel");
    adw_message_dialog_set_response_appearance(dialog, "rename", ADW_RESPONSE_SUGGESTED);
    // Connected after the field is filled, so only later edits are written back. The typed text
    // reaches the state this way, since the answer below passes on nothing but the rename itself.
    g_signal_connect(entry, "changed", G_CALLBACK(+[](GtkEditable* editable, gpointer data) {
        static_cast<ProjectPromptState*>(data)->renameText.set(gtk_editable_get_text(editable));
    }), &m_prompts);
    present(dialog, [this, rename](const std::string& response) {
        // The captured copy of the rename is still valid after the field is emptied. Emptying it
        // first means that a request raised by the commit is not wiped out.
        m_prompts.renaming.set(std::nullopt);
        if (response == "rename")
            m_dialogs.commitRename(rename);
    });
}

void ProjectPromptsView::showRemoval(const TreeRemoval& removal)
{
    auto* dialog = ADW_MESSAGE_DIALOG(adw_message_dialog_new(m_window, ProjectPrompts::removalTitle(removal).c_str(),
        ProjectPrompts::removalMessage(removal).c_str()));
    adw_message_dialog_add_responses(dialog, "cancel", "Cancel", "remove", ProjectPrompts::removalButton, nullptr);
    adw_message_dialog_set_response_appearance(dialog, "remove", ADW_RESPONSE_DESTRUCTIVE);
    // Closing the dialog or pressing Escape answers with cancel, so only the explicit Remove
    // response removes something.
    adw_message_dialog_set_close_response(dialog, "cancel");
    present(dialog, [this, removal](const std::string& response) {
        m_prompts.removing.set(std::nullopt);
        if (response == "remove")
            m_dialogs.confirmRemoval(removal);
    });
}

// The kind decides the title and the file types offered. Only relinking sets its own accept label;
// the other kinds keep the one that Setup starts with.
void ProjectPromptsView::showPicker(const TreePicking& picking)
{
    FilePickerDialog::Setup setup;
    switch (picking.kind) {
    case TreePicking::Kind::add:
        setup.title = "Add Files";
        setup.options = { { "text/markdown", "text/x-markdown", "text/plain" }, true };
        break;
    case TreePicking::Kind::folder:
        setup.title = "Add Folder";
        setup.options = { { "inode/directory" }, false };
        break;
    case TreePicking::Kind::relink:
        setup.title = "Relink";
        setup.acceptLabel = "Relink";
        setup.options = { { "text/markdown", "text/x-markdown", "text/plain" }, false };
        break;
    }
    setup.folder = m_dialogs.defaultDirectory();
    m_picker = std::make_unique<FilePickerDialog>(m_window, setup,
        [this, picking, alive = std::weak_ptr<bool>(m_alive)](std::optional<std::vector<std::filesystem::path>> chosen) {
            if (!alive.lock())
                return;
            // The panel is gone before its answer is used; the picker itself goes next turn.
            MainLoop::post([this, alive] {
                // If another picking request has come in by now, m_picker already holds the new
                // picker and must stay. For example, a relink requested while added files are
                // being handled leaves the field set, so nothing is reset.
                if (alive.lock() && !m_prompts.picking.get())
                    m_picker.reset();
            });
            // Emptied before the choice is handled, for a cancelled picker too. Doing it
            // afterwards would erase a request made by the handling.
            m_prompts.picking.set(std::nullopt);
            if (chosen && !chosen->empty()) {
                if (auto refusal = m_dialogs.handlePicked(picking, *chosen))
                    RelinkRefusalAlert::present(m_window, *refusal);
            }
        });
}

}
