/*
 * Turns the pane's requests and failures into dialogs on the parent window and carries their
 * answers back to the pane. Observers on the pane's properties open or close the dialogs; export,
 * history and new-project requests go to hooks instead. Answers are posted to a later turn of the
 * main loop, guarded by an alive flag, so a dialog is not destroyed inside its own callback. Such
 * an answer lets go of its dialog before it changes the pane, because that change can run the same
 * observer again.
 */
#include <DocumentView/PaneSheets.h>

#include <DocumentView/DownloadedCopy.h>
#include <DocumentView/PickerSetup.h>

#include <PlatformKit/MainLoop.h>

#include <exception>

namespace ostrel {

namespace {

// Accepts an empty pointer. GTK holds its own reference to a toplevel window, so dropping ours
// alone would leave it on screen.
void closeDialog(GObjectPtr<AdwMessageDialog>& dialog)
{
    if (dialog)
        gtk_window_destroy(GTK_WINDOW(dialog.get()));
    dialog.reset();
}

}

PaneSheets::PaneSheets(GtkWindow* parent, DocumentDetail& pane, Hooks hooks)
    : m_parent(parent)
    , m_pane(pane)
    , m_hooks(std::move(hooks))
{
    m_subscriptions.push_back(pane.review.observe([this](const auto&) { showReview(); }));
    for (auto* property : { &pane.accessRequest, &pane.imageFolderRequest })
        m_subscriptions.push_back(property->observe([this](const auto&) { showPicker(); }));
    m_subscriptions.push_back(pane.relinkRequest.observe([this](const auto&) { showPicker(); }));
    m_subscriptions.push_back(pane.namingCurrent.observe([this](bool) { showNamePrompt(); }));
    m_subscriptions.push_back(pane.nameFailure.observe([this](const auto&) { showFailure(); }));
    m_subscriptions.push_back(pane.relinkFailure.observe([this](const auto&) { showFailure(); }));
    m_subscriptions.push_back(pane.saveFailure.observe([this](const auto&) { showFailure(); }));
    m_subscriptions.push_back(pane.downloadingCopy.observe([this](bool) { showExporter(); }));
    m_subscriptions.push_back(pane.savedCopy.observe([this](const auto&) { showCopyQuestion(); }));
    m_subscriptions.push_back(pane.exportRequest.observe([this](const auto& request) {
        // A request that is cleared also notifies, with nothing in it; an empty hook means that it
        // goes unanswered.
        if (request && m_hooks.presentExport)
            m_hooks.presentExport(*request);
    }));
    m_subscriptions.push_back(pane.historyShown.observe([this](bool shown) {
        if (shown && m_hooks.presentHistory)
            m_hooks.presentHistory();
    }));
    m_subscriptions.push_back(pane.newProject.observe([this](const auto& request) {
        if (request && m_hooks.presentNewProject)
            m_hooks.presentNewProject(*request);
    }));
}

// The flag falls first so that answers already posted do nothing. Signal handlers are disconnected
// before the dialogs close, so that closing them cannot come back as an answer.
PaneSheets::~PaneSheets()
{
    *m_alive = false;
    m_subscriptions.clear();
    m_responses.clear();
    m_review.reset();
    m_picker.reset();
    m_exporter.reset();
    closeDialog(m_namePrompt);
    closeDialog(m_failure);
    closeDialog(m_copyQuestion);
}

// Work posted here may hold a bare `this`: it runs only while the sheets are alive.
void PaneSheets::later(std::function<void()> run)
{
    // A dialog's answer may close the dialog that is answering.
    MainLoop::post([run = std::move(run), alive = std::weak_ptr<bool>(m_alive)] {
        if (auto living = alive.lock(); living && *living)
            run();
    });
}

// Returns the dialog unpresented, so callers can add responses first. The body may be null.
AdwMessageDialog* PaneSheets::message(const char* heading, const char* body)
{
    auto* dialog = ADW_MESSAGE_DIALOG(adw_message_dialog_new(m_parent, heading, body));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    return dialog;
}

// An emptied review closes the sheet; a new diff replaces the one shown.
void PaneSheets::showReview()
{
    const auto& diff = m_pane.review.get();
    if (!diff) {
        m_review.reset();
        return;
    }
    ConflictReviewSheet::Actions actions;
    // If resolving empties the review, the observer destroys this sheet, which must not happen
    // while its button is still being handled.
    actions.keepMine = [this] { later([this] { m_pane.resolveConflict(DocumentDetail::Resolution::keepMine); }); };
    actions.takeTheirs = [this] { later([this] { m_pane.resolveConflict(DocumentDetail::Resolution::takeTheirs); }); };
    actions.close = [this] { later([this] { m_pane.resolveConflict(DocumentDetail::Resolution::close); }); };
    m_review = std::make_unique<ConflictReviewSheet>(m_parent, *diff, std::move(actions));
}

void PaneSheets::showPicker()
{
    // The panel open answers its own request; one asked for meanwhile (a second press of Grant
    // Access…) is let go of, so that the next press after the panel closes asks again.
    if (m_picker) {
        // Clearing can notify this method again. It then finds no request and posts nothing, so
        // the exchange ends.
        if (m_pane.pickRequest())
            later([this] { m_pane.clearPickRequests(); });
        return;
    }
    auto setup = pickerSetup(m_pane);
    // Also the way out when requests are cleared while no panel is open.
    if (!setup)
        return;
    FilePickerDialog::Setup dialog;
    dialog.title = setup->message;
    dialog.acceptLabel = setup->acceptLabel;
    dialog.folder = setup->startFolder;
    dialog.selected = setup->proposed;
    dialog.options.types = setup->chooses == PickerSetup::Chooses::file ? FilePickerOptions::markdownFiles()
                                                                        : FilePickerOptions::folders();
    // Copied because the pane's own request is cleared before the user has chosen.
    auto request = setup->request;
    // The request is answered at most once: the pane forgets it as the panel opens.
    later([this] { m_pane.clearPickRequests(); });
    m_picker = std::make_unique<FilePickerDialog>(m_parent, dialog,
        [this, request](std::optional<std::vector<std::filesystem::path>> chosen) {
            later([this, request, chosen = std::move(chosen)] {
                // The picker goes before the pane hears the choice, so a further request raised by
                // that choice can open a new panel. A cancelled panel gives no choice and changes
                // nothing more.
                m_picker.reset();
                if (chosen)
                    m_pane.picked(request, *chosen);
            });
        });
}

// Runs both when naming starts and when it ends; any prompt still open is closed first.
void PaneSheets::showNamePrompt()
{
    closeDialog(m_namePrompt);
    if (!m_pane.namingCurrent.get())
        return;
    m_namePrompt = refGObject(message("Name Current Version", "The file as it is now is kept as a version with this name."));
    m_nameEntry = GTK_ENTRY(gtk_entry_new());
    gtk_entry_set_placeholder_text(m_nameEntry, "Name");
    gtk_entry_set_activates_default(m_nameEntry, TRUE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_nameEntry), GTK_ACCESSIBLE_PROPERTY_LABEL, "Name", -1);
    gtk_editable_set_text(GTK_EDITABLE(m_nameEntry), m_pane.currentVersionName.c_str());
    adw_message_dialog_set_extra_child(m_namePrompt.get(), GTK_WIDGET(m_nameEntry));
    adw_message_dialog_add_responses(m_namePrompt.get(), "cancel", "Cancel", "save", "Save", nullptr);
    adw_message_dialog_set_response_appearance(m_namePrompt.get(), "save", ADW_RESPONSE_SUGGESTED);
    adw_message_dialog_set_default_response(m_namePrompt.get(), "save");
    adw_message_dialog_set_close_response(m_namePrompt.get(), "cancel");
    m_responses.push_back(connectSignal(m_namePrompt.get(), "response", [this](AdwMessageDialog*, const char* response) {
        bool save = std::string_view(response) == "save";
        // Read at once, because the entry belongs to the dialog and may be gone by the later turn.
        // The text is kept on Cancel too and fills the next prompt.
        m_pane.currentVersionName = gtk_editable_get_text(GTK_EDITABLE(m_nameEntry));
        later([this, save] {
            // Lowering the flag calls showNamePrompt, which would destroy the dialog a second time
            // if it were still held here.
            m_namePrompt.reset();
            m_pane.namingCurrent.set(false);
            if (save)
                startDetached(m_pane.saveVersionName());
        });
    }));
    gtk_window_present(GTK_WINDOW(m_namePrompt.get()));
}

// Shows one failure at a time: save before naming before relinking. With a save and a relink
// failure both set, the save message shows, and its OK clears both.
void PaneSheets::showFailure()
{
    closeDialog(m_failure);
    const auto& failure = m_pane.saveFailure.get() ? m_pane.saveFailure.get()
        : m_pane.nameFailure.get()                  ? m_pane.nameFailure.get()
                                                    : m_pane.relinkFailure.get();
    if (!failure)
        return;
    m_failure = refGObject(message(failure->c_str(), nullptr));
    adw_message_dialog_add_response(m_failure.get(), "ok", "OK");
    adw_message_dialog_set_close_response(m_failure.get(), "ok");
    m_responses.push_back(connectSignal(m_failure.get(), "response", [this](AdwMessageDialog*, const char*) {
        later([this] {
            m_failure.reset();
            m_pane.nameFailure.set(std::nullopt);
            m_pane.saveFailure.set(std::nullopt);
            m_pane.relinkFailure.set(std::nullopt);
        });
    }));
    gtk_window_present(GTK_WINDOW(m_failure.get()));
}

// A second request while the save panel is open is ignored. Without a loaded location the proposed
// name is empty.
void PaneSheets::showExporter()
{
    if (!m_pane.downloadingCopy.get() || m_exporter)
        return;
    const auto* location = m_pane.state.get().loadedLocation();
    std::string name = location ? location->displayName : std::string();
    m_exporter = std::make_unique<FileSaveDialog>(m_parent, "Download a Copy", name, "text/markdown",
        [this](std::optional<std::filesystem::path> chosen) {
            later([this, chosen = std::move(chosen)] {
                m_exporter.reset();
                // Stays empty both when the user cancels and when writing fails, so the pane hears
                // of either as nothing saved.
                std::optional<std::filesystem::path> saved;
                if (chosen) {
                    // The bytes exactly as fetched.
                    try {
                        DownloadedCopy { m_pane.remoteBytes }.write(*chosen);
                        saved = *chosen;
                    } catch (const std::exception&) {
                        // Nothing saved: the pane offers nothing to add.
                    }
                }
                m_pane.copySaved(saved);
            });
        });
}

void PaneSheets::showCopyQuestion()
{
    closeDialog(m_copyQuestion);
    if (!m_pane.savedCopy.get())
        return;
    auto text = m_pane.savedCopyMessage();
    m_copyQuestion = refGObject(message("Add the copy to a project?", text.c_str()));
    auto projects = m_pane.projects();
    // Each project's id serves as its response name, which lets the answer be turned back into a
    // project without a lookup table.
    for (const auto& project : projects)
        adw_message_dialog_add_response(m_copyQuestion.get(), project.id.toString().c_str(), project.name.c_str());
    adw_message_dialog_add_response(m_copyQuestion.get(), "cancel", "Not Now");
    adw_message_dialog_set_close_response(m_copyQuestion.get(), "cancel");
    m_responses.push_back(connectSignal(m_copyQuestion.get(), "response", [this](AdwMessageDialog*, const char* response) {
        // "cancel" is not a UUID, so Not Now and closing the dialog give no project and take the
        // branch that clears the saved copy.
        auto project = Uuid::fromString(response);
        later([this, project] {
            m_copyQuestion.reset();
            if (project)
                m_pane.addCopy(*project);
            else
                m_pane.savedCopy.set(std::nullopt);
        });
    }));
    gtk_window_present(GTK_WINDOW(m_copyQuestion.get()));
}

}
