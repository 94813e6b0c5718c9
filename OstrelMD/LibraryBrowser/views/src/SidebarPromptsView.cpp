/*
 * Turns the state held in SidebarPrompts into sheets, a file chooser and confirmation dialogs.
 * Every change runs update(), which compares each request with what is already open, then opens
 * what is lacking and lets go of what is no longer asked for. When the user finishes, a callback
 * carries out the action where there is one and clears the request, which leads back to update().
 * For that reason members are reset before requests are cleared, and sheets are released only
 * later.
 */
#include "SidebarPromptsView.h"

#include <MovedAndMissing/RelinkRefusalAlert.h>
#include <AppModel/AppModel.h>
#include <FileCommands/FilePickerDialog.h>
#include <MovedAndMissing/FileNameSearch.h>
#include <MovedAndMissing/LibraryEdits.h>
#include <MovedAndMissing/LocateAllSheetView.h>
#include <MovedAndMissing/LocateSheetView.h>
#include <MovedAndMissing/MissingFiles.h>
#include <MovedAndMissing/SidebarPrompts.h>
#include <PlatformKit/MainLoop.h>

#include "SidebarWidgets.h"

#include <adwaita.h>

#include <set>

namespace ostrel {

// The name is used only for a single pointer; three pointers give "Remove 3 files from the
// library?". removalMessage() makes the same test, so title and text agree in number.
std::string removalTitle(const LibraryRemoval& removal)
{
    if (removal.pointers.size() == 1)
        return "Remove \u201C" + removal.name + "\u201D from the library?";
    return "Remove " + std::to_string(removal.pointers.size()) + " files from the library?";
}

std::string removalMessage(const LibraryRemoval& removal)
{
    if (removal.pointers.size() == 1)
        return "It leaves every project, Recents, and Moved and Missing. The file is not changed, and Undo puts it back in its projects.";
    return "They leave every project, Recents, and Moved and Missing. No file is changed, and Undo puts them back in their projects.";
}

namespace {

// Destroys what a sheet or panel owner held once the current callback has returned.
template<class T>
void releaseLater(std::unique_ptr<T>& held)
{
    // Moving out of held empties it at once, so update() can open a new sheet before the old one
    // is destroyed. The shared_ptr makes the closure copyable, which a captured unique_ptr would
    // not.
    if (held)
        MainLoop::post([old = std::shared_ptr<T>(std::move(held))] {});
}

}

SidebarPromptsView::SidebarPromptsView(GtkWindow* parent, AppModel& model, AppServices services, LibraryEdits& edits,
    MissingFiles& missing, SidebarPrompts& prompts, UndoManager* undo)
    : m_parent(parent)
    , m_model(model)
    , m_services(services)
    , m_edits(edits)
    , m_missing(missing)
    , m_prompts(prompts)
    , m_undo(undo)
{
    m_prompts.setOnChange([this] { update(); });
    // Presents requests that were already set before the view was made.
    update();
}

SidebarPromptsView::~SidebarPromptsView()
{
    // Disconnected first, so that a request cleared while the sheets are torn down below no longer
    // runs update(). m_alive still exists at this point and does not stop such a callback.
    m_prompts.setOnChange(nullptr);
    closeConfirmation();
    m_relinkPicker.reset();
    m_locateAll.reset();
    m_locate.reset();
}

void SidebarPromptsView::update()
{
    // The callbacks hold only this weak reference. Once the view and its m_alive are gone, lock()
    // gives null and they leave without touching this.
    std::weak_ptr<bool> alive = m_alive;
    if (m_prompts.locating() && !m_locate) {
        auto& pool = m_services.pool;
        m_locate = std::make_unique<LocateSheetView>(m_parent, m_model, m_edits, *m_prompts.locating(),
            [&pool](std::string name, std::chrono::milliseconds timeout) { return FileNameSearch::findOn(pool, std::move(name), timeout); },
            [this, alive] {
                if (alive.lock())
                    m_prompts.setLocating(std::nullopt);
            });
    } else if (!m_prompts.locating()) {
        // The sheet's own close callback clears the request, so this can run inside that callback.
        // Destroying the sheet here would free the function being executed.
        releaseLater(m_locate);
    }

    if (m_prompts.locatingAll() && !m_locateAll) {
        m_locateAll = std::make_unique<LocateAllSheetView>(m_parent, m_missing, m_services.clock, [this, alive] {
            if (alive.lock())
                m_prompts.setLocatingAll(false);
        });
    } else if (!m_prompts.locatingAll()) {
        releaseLater(m_locateAll);
    }

    const auto& relinking = m_prompts.relinking();
    if (relinking && !m_relinkPicker) {
        FilePickerDialog::Setup setup;
        setup.title = "Relink";
        setup.acceptLabel = "Relink";
        setup.options.types = { "text/markdown", "text/plain" };
        const auto& paths = m_model.paths.get();
        // The chooser starts in the folder of the document's last known path: for /docs/a.md that
        // is /docs. With no known path the folder keeps its default.
        if (auto path = paths.find(*relinking); path != paths.end())
            setup.folder = std::filesystem::path(path->second).parent_path();
        // Copied, because relinking refers to prompt state that is cleared before the picker is
        // gone.
        Uuid pointer = *relinking;
        m_relinkPicker = std::make_unique<FilePickerDialog>(m_parent, setup,
            [this, alive, pointer](std::optional<std::vector<std::filesystem::path>> chosen) {
                if (!alive.lock())
                    return;
                // No value or an empty list means that nothing was chosen. Only the first path is
                // used.
                if (chosen && !chosen->empty()) {
                    if (auto refusal = m_edits.relink(pointer, chosen->front()))
                        RelinkRefusalAlert::present(m_parent, *refusal);
                }
                // Also reached after a refusal, so another attempt needs a new request.
                m_prompts.setRelinking(std::nullopt);
            });
    } else if (!relinking) {
        releaseLater(m_relinkPicker);
    }

    // One confirmation shows at a time, and removing all missing goes first if both are requested.
    // m_confirming records which one is open, so further updates do not present it again.
    if (m_prompts.removingAllMissing()) {
        if (m_confirming != Confirming::removeAllMissing)
            confirm(Confirming::removeAllMissing, SidebarPrompts::removeAllMissingTitle(m_missing.missingPointerIDs().size()),
                SidebarPrompts::removeAllMissingMessage, "Remove All Missing");
    } else if (const auto& removal = m_prompts.removingFromLibrary()) {
        if (m_confirming != Confirming::removeFromLibrary)
            confirm(Confirming::removeFromLibrary, removalTitle(*removal), removalMessage(*removal), "Remove from Library");
    } else {
        closeConfirmation();
    }
}

void SidebarPromptsView::confirm(Confirming kind, const std::string& title, const std::string& message, const char* action)
{
    // This also resets m_confirming, so the new kind has to be set after it.
    closeConfirmation();
    m_confirming = kind;
    GtkWidget* dialog = adw_message_dialog_new(m_parent, title.c_str(), message.c_str());
    adw_message_dialog_add_responses(ADW_MESSAGE_DIALOG(dialog), "cancel", "Cancel", "confirm", action, nullptr);
    adw_message_dialog_set_response_appearance(ADW_MESSAGE_DIALOG(dialog), "confirm", ADW_RESPONSE_DESTRUCTIVE);
    // Cancel is both the default and the close response, so neither Enter nor Escape confirms a
    // removal.
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
    g_signal_connect(dialog, "response", G_CALLBACK(+[](AdwMessageDialog* dialog, const char* response, gpointer data) {
        auto* view = static_cast<SidebarPromptsView*>(data);
        g_signal_handlers_disconnect_by_data(dialog, view);
        sidebar::closeAnsweredDialog(GTK_WINDOW(dialog));
        // Cleared before answered(), whose request change can lead to closeConfirmation(); that
        // would otherwise destroy this dialog a second time.
        view->m_confirmation = nullptr;
        view->answered(std::string_view(response) == "confirm");
    }), this);
    m_confirmation = GTK_WINDOW(dialog);
    gtk_window_present(m_confirmation);
}

void SidebarPromptsView::answered(bool confirmed)
{
    Confirming kind = m_confirming;
    // Reset before the request is cleared: that may make update() open the other confirmation, and
    // a later reset would wipe out its kind.
    m_confirming = Confirming::none;
    if (kind == Confirming::removeAllMissing) {
        if (confirmed)
            m_missing.removeAllMissing(m_undo);
        m_prompts.setRemovingAllMissing(false);
        return;
    }
    if (kind == Confirming::removeFromLibrary) {
        // A copy, so the pointers do not depend on the prompt state while the library is edited.
        // The set drops any repeated ids.
        auto removal = m_prompts.removingFromLibrary();
        if (confirmed && removal)
            m_edits.removeFromLibrary(std::set<Uuid>(removal->pointers.begin(), removal->pointers.end()), m_undo);
        m_prompts.setRemovingFromLibrary(std::nullopt);
    }
}

// Withdraws the dialog without an answer. With its handler disconnected nothing is removed, and
// the request is not touched.
void SidebarPromptsView::closeConfirmation()
{
    m_confirming = Confirming::none;
    if (!m_confirmation)
        return;
    GtkWindow* dialog = m_confirmation;
    m_confirmation = nullptr;
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_window_destroy(dialog);
}

}
