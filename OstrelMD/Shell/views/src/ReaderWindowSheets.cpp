/*
 * Turns the requests that a reader window's controller and document pane publish into the dialogs
 * and commands that answer them. The constructor subscribes to those requests; a handler either
 * starts a flow kept for the window or builds a sheet into a member pointer. A filled pointer
 * means the sheet is up, so another request for export, history, a new file or the open panel is
 * dropped, and the sheet's closing callback empties the pointer through dispose. Those callbacks
 * watch m_alive, which the destructor sets to false, so one that arrives late touches nothing.
 */
#include <Shell/ReaderWindowSheets.h>

#include <Shell/OpenItem.h>
#include <Shell/PreviewWindow.h>
#include <Shell/ReaderWindowGitHub.h>
#include <Shell/WindowRegistry.h>

#include <AppModel/AppModel.h>
#include <DocumentView/DocumentDetail.h>
#include <FileCommands/ExportSheetModel.h>
#include <FileCommands/ExportSheetView.h>
#include <FileCommands/FileCommandPromptsView.h>
#include <FileCommands/FilePickerDialog.h>
#include <FileCommands/OpenFolder.h>
#include <FileCommands/FileSaveDialog.h>
#include <FileCommands/WordConversionFlowView.h>
#include <HistoryViews/VersionHistorySheetModel.h>
#include <HistoryViews/VersionHistorySheetView.h>
#include <MovedAndMissing/LocateSheetPresenter.h>
#include <PlatformKit/MainLoop.h>

namespace ostrel {

namespace {

constexpr const char* newFileName = "Untitled.md";
constexpr const char* markdownType = "text/markdown";

std::string uriOf(const std::filesystem::path& path)
{
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
}

}

// m_versions is given m_history. Members are built in the order the header declares them, not the
// order of this list, so m_history has to stay declared ahead of it.
ReaderWindowSheets::ReaderWindowSheets(GtkWindow* window, ReaderWindowController& controller,
    ReaderWindowServices& services, DocumentDetail& pane, WindowRegistry& registry, UndoManager& undo)
    : m_window(window)
    , m_controller(controller)
    , m_services(services)
    , m_pane(pane)
    , m_registry(registry)
    , m_undo(undo)
    , m_history(services.model.history(), services.historyStore, services.services.pool, services.services.clock)
    , m_versions(m_history)
    , m_fileCommands(services.fileLibrary, services.services.pool)
    , m_word(services.fileLibrary, services.services.pool, services.services.clock,
          [&controller](const Uuid& pointer) { controller.show(pointer, WindowState::Mode::read); })
{
    // Made before the subscriptions, whose handlers dereference it.
    m_prompts = std::make_unique<FileCommandPrompts>(m_fileCommands, &m_undo);
    m_promptsView = std::make_unique<FileCommandPromptsView>(window, *m_prompts);
    // A failed undo of a restore would otherwise leave the person believing the old text is back.
    m_subscriptions.push_back(m_versions.observeUndoFailures([this](UndoManager* manager, const std::string& message) {
        // Restores from this window pass &m_undo (see showHistory), so a failure that carries
        // another manager belongs elsewhere.
        if (manager == &m_undo)
            m_prompts->failure.set(message);
    }));
    m_wordView = std::make_unique<WordConversionFlowView>(window, m_word);

    m_subscriptions.push_back(controller.exportCommand().observe([this](const std::optional<ExportCommand>& command) {
        if (command)
            showExport(*command);
    }));
    m_subscriptions.push_back(controller.historyCommand().observe([this](const std::optional<Uuid>& token) {
        if (token)
            showHistory();
    }));
    // The pane's own prompt names the version, and says when none was kept.
    m_subscriptions.push_back(controller.nameVersionCommand().observe([this](const std::optional<Uuid>& token) {
        if (token)
            m_pane.startNamingVersion();
    }));
    m_subscriptions.push_back(controller.fileRequest().observe([this](const std::optional<FileCommandRequest>& request) {
        if (request)
            m_prompts->take(*request);
    }));
    m_subscriptions.push_back(controller.convertingWord().observe([this](const bool& starting) {
        if (!starting)
            return;
        // Put back first, so that asking again is a change again. If this comes back to the
        // handler, it comes as false and the test above ends it.
        m_controller.convertingWord().set(false);
        m_word.start();
    }));
    // This flag stays true while the dialog is up; the callback in showNewFile puts it back.
    m_subscriptions.push_back(controller.creatingFile().observe([this](const bool& creating) {
        if (creating)
            showNewFile();
    }));
    m_subscriptions.push_back(controller.importer().observe([this](const std::optional<ImporterMode>& mode) {
        if (mode)
            showOpenPanel(*mode);
    }));
    m_subscriptions.push_back(controller.settingsSheet().observe([this](const bool& shown) {
        if (!shown)
            return;
        m_controller.settingsSheet().set(false);
        m_registry.open(Scene::settings);
    }));
    // The pane's Locate… sheet; the pane reads its document again once the sheet has gone. A
    // relink made elsewhere (the sidebar) of the missing document on show reloads it too.
    auto locate = std::make_shared<LocateSheetPresenter>(window, services.model, services.services.pool);
    // The handler's closure owns the presenter, which therefore needs no member and goes when the
    // subscription lets go of the handler.
    m_subscriptions.push_back(pane.findRequest.observe(
        [this, locate](const std::optional<DocumentDetail::LocateRequest>& request) {
            if (!request || locate->isShown())
                return;
            locate->present(LocateRequest { request->pointer, request->name }, [this, alive = std::weak_ptr<bool>(m_alive)] {
                if (auto living = alive.lock(); living && *living)
                    m_pane.closeLocateSheet();
            });
        }));
    // The shown document's path as of the last change, empty before the first. It sits behind a
    // pointer so that the handler, whose captures are const, can still write it.
    auto shownPath = std::make_shared<std::optional<std::string>>();
    m_subscriptions.push_back(services.model.paths.observe(
        [this, shownPath](const std::unordered_map<Uuid, std::string>& paths) {
            auto document = m_pane.documentID.get();
            std::optional<std::string> path;
            if (document) {
                if (auto found = paths.find(*document); found != paths.end())
                    path = found->second;
            }
            // Remembered even when no reload follows, so each move counts once: from "/a.md" to
            // "/b.md" is a move, and a later change to some other document's path is not.
            bool moved = path != *shownPath;
            *shownPath = path;
            // A document that lost its path has nowhere to be read from, and one that is not
            // missing needs no second reading. While a locate request stands, closing its sheet
            // does the work instead.
            if (moved && path && m_pane.state.get().kind == LoadState::Kind::missing && !m_pane.findRequest.get())
                m_pane.reload();
        }));

    m_github = std::make_unique<ReaderWindowGitHub>(window, controller);
}

ReaderWindowSheets::~ReaderWindowSheets()
{
    *m_alive = false;
    // Observers go before the sheets, so that none can open or reach a sheet while they are being
    // taken down.
    m_subscriptions.clear();
    m_export.reset();
    // The view refers to the model, so it goes first.
    m_historyView.reset();
    m_historyModel.reset();
    m_newFile.reset();
    m_openPanel.reset();
    m_github.reset();
}

// Empties the pointer at once but leaves the destruction to the main loop. Sheets call this from
// their own closing callback, and destroying one there would free the closure that is still
// running. As the pointer is null on return, a new sheet can be opened straight away.
template<class T>
void ReaderWindowSheets::dispose(std::unique_ptr<T>& owned)
{
    if (!owned)
        return;
    // The closure has nothing to run: letting go of it is what destroys the object. A shared_ptr
    // keeps it copyable, as a std::function requires; a captured unique_ptr would not.
    MainLoop::post([gone = std::shared_ptr<T>(std::move(owned))] { });
}

void ReaderWindowSheets::showExport(const ExportCommand& command)
{
    const auto& state = m_pane.state.get();
    if (!state.isLoaded())
        return;
    ExportRequest request;
    request.location = state.location;
    request.document = state.document;
    // A command that names no format starts the sheet on PDF.
    request.format = command.format.value_or(ExportFormat::pdf);
    // A remote document goes out with a copy of the bytes the pane already holds, so the export
    // does not depend on what the pane shows later.
    if (state.isRemote() && !m_pane.remoteBytes.empty())
        request.bytes = std::string(m_pane.remoteBytes.begin(), m_pane.remoteBytes.end());
    showExport(std::move(request));
}

void ReaderWindowSheets::showExport(ExportRequest request)
{
    if (m_export)
        return;
    ExportSheetModel::Environment environment;
    environment.makeRenderer = &ExportSheetView::makeRenderer;
    environment.grantURL = [&store = m_services.model.store()](const std::filesystem::path& url) {
        return store.grantURLCovering(url);
    };
    // A callback rather than a value: the setting is looked up on each call, not fixed as the
    // sheet opens.
    environment.loadRemoteImages = [&settings = m_services.services.settings] {
        return settings.boolValue("files.loadRemoteImages", true);
    };
    environment.pool = &m_services.services.pool;
    m_export = std::make_unique<ExportSheetView>(m_window, std::make_unique<ExportSheetModel>(std::move(request), environment),
        [this, alive = std::weak_ptr<bool>(m_alive)] {
            if (auto living = alive.lock(); living && *living)
                dispose(m_export);
        });
}

void ReaderWindowSheets::showPreview(const std::filesystem::path& file)
{
    // One preview at a time, as the system's preview panel: a new file replaces the shown one.
    dispose(m_preview);
    // dispose has already emptied m_preview, so this assignment destroys nothing itself.
    m_preview = std::make_unique<PreviewWindow>(m_window, m_services.services.pool, file,
        [this, alive = std::weak_ptr<bool>(m_alive)] {
            if (auto living = alive.lock(); living && *living)
                dispose(m_preview);
        });
}

void ReaderWindowSheets::showHistory()
{
    const auto* location = m_pane.state.get().loadedLocation();
    if (!location || m_historyView)
        return;
    // The pointer leads into the pane's state, which can change while the sheet is up. The restore
    // runs later and needs a copy of its own.
    auto restoreAt = *location;
    std::optional<VersionHistorySheetModel::Editor> editor;
    if (auto session = m_pane.editor.get()) {
        // Weak, so that an open history sheet does not keep a closed editor alive. If the session
        // is gone there is nothing to save; if not, the locked pointer holds it until the save has
        // finished.
        std::weak_ptr<EditorSession> weak = session;
        editor = VersionHistorySheetModel::Editor { session->pointerID(), [weak]() -> Task<void> {
            if (auto living = weak.lock())
                co_await living->saveIfEdited();
        } };
    }
    // The restore callback answers with a message on failure and with nullopt on success, so no
    // exception from the restore reaches the sheet.
    m_historyModel = std::make_unique<VersionHistorySheetModel>(m_history, m_services.services.settings, *location,
        std::move(editor),
        [this, restoreAt](FileVersion version) -> Task<std::optional<std::string>> {
            try {
                // Passing this window's undo manager is what lets the undo failure observer in the
                // constructor recognise the restore as its own.
                co_await m_versions.restore(std::move(version), restoreAt, &m_undo);
            } catch (...) {
                // The exception is current only inside the handler, so it is turned into text
                // here.
                co_return restoreFailureMessage(std::current_exception());
            }
            co_return std::nullopt;
        },
        nullptr);
    m_historyView = std::make_unique<VersionHistorySheetView>(m_window, *m_historyModel,
        [this, alive = std::weak_ptr<bool>(m_alive)] {
            auto living = alive.lock();
            if (!living || !*living)
                return;
            // View before model, as in the destructor.
            dispose(m_historyView);
            dispose(m_historyModel);
        });
}

void ReaderWindowSheets::showNewFile()
{
    if (m_newFile)
        return;
    m_newFile = std::make_unique<FileSaveDialog>(m_window, "New File", newFileName, markdownType,
        [this, alive = std::weak_ptr<bool>(m_alive)](std::optional<std::filesystem::path> chosen) {
            auto living = alive.lock();
            if (!living || !*living)
                return;
            // Put back on Cancel as well as on a choice; left true, the next request would be no
            // change.
            m_controller.creatingFile().set(false);
            dispose(m_newFile);
            if (!chosen)
                return;
            // Asked about the shown document's edits first: Cancel leaves no new file behind.
            m_pane.leaveShownThen([this, alive, url = *chosen] {
                // The person may answer much later, after the window has gone, so the check made
                // above does not cover this step.
                auto living = alive.lock();
                if (!living || !*living)
                    return;
                // A returned value is the failure's text, shown by the same prompts as the file
                // commands; an empty one means the file was made.
                if (auto failure = m_controller.createNewFile(url))
                    m_prompts->failure.set(*failure);
            });
        });
}

void ReaderWindowSheets::showOpenPanel(ImporterMode mode)
{
    if (m_openPanel)
        return;
    FilePickerDialog::Setup setup;
    if (mode == ImporterMode::folder) {
        setup.title = "Add Folder";
        setup.acceptLabel = "Add";
        setup.options = { { "inode/directory" }, false };
    } else {
        setup.title = "Open";
        setup.options = { { "text/markdown", "text/x-markdown", "text/plain" }, true };
    }
    // Where the latest document not on a removable or network drive lies.
    std::vector<std::string> recentPaths;
    for (const auto& recent : m_services.model.recents.get()) {
        if (!recent.remote)
            recentPaths.push_back(recent.path);
    }
    setup.folder = defaultOpenFolder(recentPaths);
    m_openPanel = std::make_unique<FilePickerDialog>(m_window, setup,
        [this, alive = std::weak_ptr<bool>(m_alive)](std::optional<std::vector<std::filesystem::path>> chosen) {
            auto living = alive.lock();
            if (!living || !*living)
                return;
            dispose(m_openPanel);
            // Stays empty when the panel was cancelled. The controller is told either way, so its
            // request is finished in both cases.
            std::optional<std::vector<OpenItem>> picked;
            if (chosen) {
                std::vector<std::string> uris;
                for (const auto& path : *chosen)
                    uris.push_back(uriOf(path));
                picked = classifyOpenItems(uris);
            }
            m_controller.opening().importerFinished(picked);
        });
}

}
