/*
 * Holds the state of one reader window: its selection, sidebar, mode, default-app banner and
 * restoration record. The constructor takes either a restored record or an initial selection and
 * subscribes to its own state, so that a change is saved and published to the menus. A new
 * selection runs through selectionChanged, which records the visit, republishes the document
 * commands and saves. The window must call appeared once it shows, to apply the stored sidebar and
 * record the first visit. After closedByUser nothing more is saved.
 */
#include <Shell/ReaderWindowController.h>

#include <Focus/FocusedAction.h>

#include <HistoryKit/HistoryRecorder.h>
#include <PlatformKit/FileError.h>
#include <PlatformKit/Settings.h>
#include <Projects/ShareablePointer.h>

#include <glib.h>

#include <algorithm>

namespace ostrel {

std::string defaultAppBannerText(const std::optional<std::string>& handlerName)
{
    if (!handlerName)
        return "Ostrel MD is not the app that opens Markdown files.";
    std::string name = *handlerName;
    // The search starts over after each removal until no ".app" is left: "Editor.app" becomes
    // "Editor".
    for (auto found = name.find(".app"); found != std::string::npos; found = name.find(".app"))
        name.erase(found, 4);
    return "Markdown files open in " + name + ".";
}

// A restored record wins over initialSelection and keeps its window id, so later saves update the
// same record. Without one, the window gets a random id, a shown sidebar and read mode.
ReaderWindowController::ReaderWindowController(ReaderWindowEnvironment& environment, ReaderWindowPorts ports,
    std::optional<Uuid> initialSelection, std::optional<WindowRestoration::Record> restored)
    : m_ports(std::move(ports))
    , m_restorationID(restored ? restored->window : Uuid::random())
    , m_source(m_ports.model)
    , m_queries(m_source)
    , m_window(environment, restored ? restored->selection : initialSelection)
    , m_openLibrary(m_ports.model)
    , m_opening(m_openLibrary, m_ports.model.services().settings,
          OpenHandler::Window {
              m_window.documentID(),
              [this](const Uuid& pointer) {
                  if (m_ports.openWindow)
                      m_ports.openWindow(pointer);
              },
              [this] { m_window.launch().dropPanels(); },
              [this] { m_window.importer().set(std::nullopt); },
              [this] {
                  if (m_ports.stayOpen)
                      m_ports.stayOpen();
              },
          })
    , m_storedSidebar(restored ? restored->scene.sidebar : ReaderSceneState::Sidebar::shown)
    , m_mode(restored ? restored->scene.mode : WindowState::Mode::read)
{
    // Set before the observers are attached, so that restoring the outline does not itself cause a
    // save.
    if (restored)
        m_window.outlineShown().set(restored->scene.outlineShown);

    m_subscriptions.push_back(documentID().observe([this](const std::optional<Uuid>& selection) { selectionChanged(selection); }));
    m_subscriptions.push_back(m_storedSidebar.observe([this](const ReaderSceneState::Sidebar&) { saveRestoration(); }));
    m_subscriptions.push_back(outlineShown().observe([this](const bool&) { saveRestoration(); }));
    m_subscriptions.push_back(m_mode.observe([this](const WindowState::Mode&) { saveRestoration(); }));
    m_subscriptions.push_back(m_steps.observe([this](const HistorySteps&) { publishHistory(); }));
    // Published once here, so the menus have values before the first change.
    publishDocumentCommands();
    publishHistory();

    // The View menu's sidebar item reads and flips the sidebar, and its title follows it.
    focusedValues().publish(FocusedKey::sidebarShown, FocusedBinding<bool> {
        [this] { return m_columnVisibility.get() == ColumnVisibility::all; },
        [this](bool shown) { setColumnVisibility(shown ? ColumnVisibility::all : ColumnVisibility::detailOnly); },
    });
    // The binding above keeps no copy of the flag, so the menus have to be told to read it again.
    m_subscriptions.push_back(m_columnVisibility.observe([this](const ColumnVisibility&) { focusedValues().refresh(); }));
}

ReaderWindowController::~ReaderWindowController()
{
    // The observers capture this, so they are dropped before the rest of the controller goes.
    m_subscriptions.clear();
    // The menus must not reach a window that is gone.
    focusedValues().clear();
}

std::optional<LibraryScope> ReaderWindowController::scope() const
{
    return m_queries.scope(m_window.documentID().get());
}

std::optional<Uuid> ReaderWindowController::selectedDocument() const
{
    auto selection = m_window.documentID().get();
    // A selection with a scope is a place in the library, so only one without a scope counts as a
    // document.
    if (!selection || scope())
        return std::nullopt;
    return selection;
}

bool ReaderWindowController::canNavigate(const Uuid& id) const
{
    // Documents are looked up first, local and then remote; other ids are reachable only while
    // they still resolve to a scope. stepHistory uses this to choose its target.
    if (m_ports.model.paths.get().contains(id) || m_ports.model.remoteFiles.get().contains(id))
        return true;
    return m_queries.scope(id).has_value();
}

ReaderSceneState ReaderWindowController::sceneState() const
{
    return ReaderSceneState { m_storedSidebar.get(), m_window.outlineShown().get(), m_mode.get() };
}

void ReaderWindowController::setColumnVisibility(ColumnVisibility visibility)
{
    m_columnVisibility.set(visibility);
    // The stored value is what sceneState saves; setting it lets its observer write the record.
    m_storedSidebar.set(visibility == ColumnVisibility::detailOnly ? ReaderSceneState::Sidebar::hidden
                                                                   : ReaderSceneState::Sidebar::shown);
}

bool ReaderWindowController::inspectorShown() const
{
    // The outline flag is kept while no document is selected, so the inspector returns with the
    // next document.
    return m_window.outlineShown().get() && selectedDocument().has_value();
}

void ReaderWindowController::openGitHub(std::optional<RepoTarget> start)
{
    // The start is set first, so it is in place when the GitHub view is shown.
    m_githubStart.set(std::move(start));
    m_window.githubShown().set(true);
}

void ReaderWindowController::setReaderFind(std::optional<ReaderFind> find)
{
    m_readerFind = std::move(find);
    // The reader session is published on each call, even when the document is unchanged.
    publishDocumentCommands();
}

void ReaderWindowController::show(const Uuid& pointer, WindowState::Mode mode)
{
    documentID().set(pointer);
    m_mode.set(mode);
}

void ReaderWindowController::showDocument(const Uuid& pointer)
{
    documentID().set(pointer);
}

void ReaderWindowController::largerText()
{
    auto& settings = m_ports.model.services().settings;
    double size = settings.doubleValue(fontSizeKey, defaultFontSize);
    // The step stops at largestFontSize: half a point below it, the size grows by a half, not by
    // one.
    settings.setDouble(fontSizeKey, std::min(size + 1, largestFontSize));
}

std::optional<std::string> ReaderWindowController::createNewFile(const std::filesystem::path& url)
{
    // A returned text is the message to show, and no value means the file was written. Only
    // FileError is turned into a message; other exceptions pass to the caller.
    try {
        NewMarkdownFile::write(url);
    } catch (const FileError& error) {
        m_log.error("Could not write the new file: %{public}s", error.what());
        // The display name is valid UTF-8 even when the file name is not, and must be freed.
        char* name = g_filename_display_basename(url.c_str());
        std::string text = std::string("\u201C") + name + "\u201D could not be created.";
        g_free(name);
        if (error.code() == FileErrorCode::writeNoPermission)
            text += " You may not write in that folder.";
        return text;
    }
    openNewFile(url);
    return std::nullopt;
}

void ReaderWindowController::openNewFile(const std::filesystem::path& url)
{
    Uuid pointer;
    try {
        pointer = m_ports.model.store().pointerID(url);
    } catch (const std::exception& error) {
        // The file already exists at this point, so a failure is logged and the window keeps its
        // selection and mode.
        m_log.error("Could not open the new file: %{public}s", error.what());
        return;
    }
    auto& clock = m_ports.model.services().clock;
    // The history job is queued with "\n" as the text of the created version, under the file's
    // name and path.
    m_ports.model.history().enqueue(HistoryRecorder::recordingJob("\n", pointer, VersionSource::created,
        url.filename().string(), url.string(), clock.date()));
    // canNavigate and fileCommand look the pointer up in this map, so the path goes in before the
    // document is selected.
    m_ports.model.paths.modify([&](auto& paths) { paths[pointer] = url.string(); });
    documentID().set(pointer);
    m_mode.set(WindowState::Mode::edit);
}

void ReaderWindowController::appeared()
{
    // The reverse of setColumnVisibility: the stored word decides the columns. Only the column
    // value is set, since the stored one is already right.
    m_columnVisibility.set(m_storedSidebar.get() == ReaderSceneState::Sidebar::hidden ? ColumnVisibility::detailOnly
                                                                                     : ColumnVisibility::all);
    if (documentID().get())
        m_compactColumn.set(Column::detail);
    refreshDefaultApp();
    // The first selection was given to the constructor and not set through the observer, so its
    // visit is recorded here.
    recordVisit(documentID().get());
    saveRestoration();
    m_window.appeared();
}

void ReaderWindowController::setScenePhase(ScenePhase phase)
{
    // The old phase is swapped out before the early return, so each phase is remembered, including
    // inactive ones.
    auto previous = std::exchange(m_scenePhase, phase);
    if (phase != ScenePhase::active)
        return;
    refreshDefaultApp();
    // Only a return to active catches up on missing files and folders. Inactive to active does so;
    // the first phase ever set and active to active do not.
    if (previous && *previous != ScenePhase::active) {
        m_ports.model.followUpMissing();
        m_ports.model.watchFolders();
    }
}

void ReaderWindowController::closedByUser()
{
    // Set before the record is dropped, so that a later change of state cannot save it again.
    m_forgotten = true;
    if (m_ports.restoration)
        m_ports.restoration->forget(m_restorationID);
}

void ReaderWindowController::selectionChanged(const std::optional<Uuid>& selection)
{
    // Clearing the selection leaves the compact column where it is.
    if (selection)
        m_compactColumn.set(Column::detail);
    recordVisit(selection);
    publishDocumentCommands();
    saveRestoration();
}

void ReaderWindowController::saveRestoration()
{
    if (!m_ports.restoration || m_forgotten)
        return;
    m_ports.restoration->save({ m_restorationID, documentID().get(), sceneState() });
}

void ReaderWindowController::refreshDefaultApp()
{
    // Without a way to ask, the app counts as the default, which keeps the banner away.
    m_isDefaultApp.set(m_ports.isDefaultApp ? m_ports.isDefaultApp() : true);
}

std::optional<DefaultAppBanner> ReaderWindowController::defaultAppBanner() const
{
    auto& settings = m_ports.model.services().settings;
    // The banner needs both: the app is not the default, and the question has not been answered
    // before.
    if (m_isDefaultApp.get() || settings.boolValue(defaultAppAskedKey, false))
        return std::nullopt;
    auto name = m_ports.defaultHandlerName ? m_ports.defaultHandlerName() : std::nullopt;
    return DefaultAppBanner { defaultAppBannerText(name) };
}

void ReaderWindowController::makeDefault()
{
    bool isDefault = m_ports.makeDefaultApp ? m_ports.makeDefaultApp() : false;
    m_isDefaultApp.set(isDefault);
    // Stored whether or not the change succeeded, so the banner does not ask a second time.
    m_ports.model.services().settings.setBool(defaultAppAskedKey, true);
}

void ReaderWindowController::notNow()
{
    // Only the answer is stored; m_isDefaultApp keeps its value, and defaultAppBanner returns
    // nothing from the next call on.
    m_ports.model.services().settings.setBool(defaultAppAskedKey, true);
}

}
