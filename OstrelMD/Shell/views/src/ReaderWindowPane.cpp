/*
 * Provides what a document pane needs from its window: the reader's look, the environment that
 * opens editors and windows, the hooks that present sheets, and the toolbar's actions. The
 * constructor applies the look and keeps it current from the style manager and the stored
 * settings. The other methods return bundles of callbacks, many of which capture this object or
 * its services and so must not be called after these are gone. m_undo is read when a callback
 * runs, not when the bundle is made.
 */
#include <Shell/ReaderWindowPane.h>

#include <Shell/DeskSceneWindow.h>
#include <Shell/EmbeddedParts.h>
#include <Shell/ReaderWindowController.h>
#include <Shell/ReaderWindowServices.h>
#include <Shell/WindowRegistry.h>

#include <AppModel/AppModel.h>
#include <AppModel/StoredAppearance.h>
#include <DocumentView/PaneEditors.h>
#include <DocumentView/WebDocumentReader.h>
#include <EditorKit/SourceTextController.h>
#include <FileAccessKit/ScopeManager.h>
#include <FileCommands/ExportFormat.h>
#include <FileCommands/MissingVolume.h>
#include <LibraryBrowser/LibraryScope.h>
#include <LibraryBrowser/LibrarySidebarModel.h>
#include <Projects/AddToProjectSubmenu.h>
#include <Projects/IconSymbols.h>
#include <RenderKit/RichTextController.h>

#include <PlatformKit/MainLoop.h>

#include <adwaita.h>

#include <algorithm>

namespace ostrel {

ReaderWindowPane::ReaderWindowPane(ReaderWindowController& controller, ReaderWindowServices& services,
    WindowRegistry& registry, WebDocumentReader& reader)
    : m_controller(controller)
    , m_services(services)
    , m_registry(registry)
    , m_reader(reader)
    , m_history(services.model.history(), services.historyStore, services.services.pool, services.services.clock)
    , m_versions(m_history)
{
    // Repeated calls to adw_init() do nothing, so each pane may make sure of it before asking for
    // the style manager.
    adw_init();
    m_styles = adw_style_manager_get_default();
    m_darkHandler = g_signal_connect(m_styles, "notify::dark", G_CALLBACK(&ReaderWindowPane::darkChanged), this);
    for (auto key : StoredAppearance::keys)
        m_subscriptions.push_back(services.services.settings.observe(key, [this](std::string_view) { applyReaderLook(); }));
    // The handler and the subscriptions react to changes; this call gives the reader its first
    // look.
    applyReaderLook();
}

// Clearing the flag turns callbacks already posted by sheetHooks() into no-ops when the main loop
// reaches them.
ReaderWindowPane::~ReaderWindowPane()
{
    *m_alive = false;
    // The default style manager belongs to the whole process and outlives this object, so a
    // handler left connected would pass darkChanged() a dangling pointer.
    g_signal_handler_disconnect(m_styles, m_darkHandler);
}

void ReaderWindowPane::darkChanged(AdwStyleManager*, GParamSpec*, void* self)
{
    static_cast<ReaderWindowPane*>(self)->applyReaderLook();
}

// The page keeps the look until it is ready, then shows it; a later look replaces it.
void ReaderWindowPane::applyReaderLook()
{
    // Dark or light comes from the style manager, the rest from the stored settings. Both are read
    // afresh on every call, so it doesn't matter which of them changed.
    auto theme = adw_style_manager_get_dark(m_styles) ? ReaderAppearance::Theme::dark : ReaderAppearance::Theme::light;
    m_reader.applyLook(StoredAppearance(m_services.services.settings).readerAppearance(), theme);
}

// The library and session are stored by address and the services by pointer, so all of them must
// outlive the returned environment and whatever is opened through it.
DocumentDetail::Environment ReaderWindowPane::environment(DocumentLibrary& library, ReaderSession& session)
{
    auto& services = m_services.services;
    DocumentDetail::Environment environment;
    environment.library = &library;
    environment.session = &session;
    environment.settings = &services.settings;
    environment.clock = &services.clock;
    environment.pool = &services.pool;
    // Captures the services and the library by reference instead of this object, since that is all
    // an editor needs. Each call builds a new editing environment, which is moved into the session
    // it opens.
    environment.openEditor = [&clock = services.clock, &pool = services.pool, &settings = services.settings, &library](
                                 FileLocation location, EditorFont font,
                                 double fontSize, bool autosave, SharedText shown) {
        EditorSession::Environment editing;
        editing.clock = &clock;
        editing.pool = &pool;
        editing.scopes = &ScopeManager::shared();
        editing.makeSourceEditor = makeSourceEditorFactory(clock);
        // The rich editor's access to images is derived from this library's grants, so it follows
        // the library the pane was given.
        editing.makeRichEditor = makeRichEditorFactory(&settings, DocumentDetail::grantedImageAccess(library));
        return EditorSession::open(std::move(location), font, fontSize, autosave, std::move(editing), shown.shared());
    };
    environment.isOnMissingVolume = [](const std::string& path) { return isOnMissingVolume(path); };
    environment.navigate = [&controller = m_controller](const Uuid& pointer) { controller.showDocument(pointer); };
    environment.openDeskWindow = [&registry = m_registry](const Uuid& pointer) { registry.open(Scene::writingDesk, pointer); };
    environment.closeDeskWindow = [&registry = m_registry](const Uuid& pointer) {
        // When no desk window is open for the document, or the one found has another type, the
        // cast gives null and nothing is closed.
        if (auto* desk = dynamic_cast<DeskSceneWindow*>(registry.find(Scene::writingDesk, pointer)))
            desk->close();
    };
    environment.applyEditorLook = &ReaderWindowPane::applyEditorLook;
    // Returns null for a session without a rich text editor, so callers have to check the result.
    environment.richController = [](EditorSession& session) -> RichTextController* {
        auto* rich = richTextWebEditor(session);
        return rich ? &rich->controller() : nullptr;
    };
    environment.focusEditor = [](EditorSession& session) { focusEditor(session); };
    environment.homeID = LibraryScope::homeID();
    environment.openURL = [](const std::string& uri) { openExternalURI(uri); };
    // Restoring takes the undo manager held at that moment, whereas naming a version below
    // involves none.
    environment.restoreVersion = [this](FileVersion version, FileLocation location) {
        return m_versions.restore(std::move(version), std::move(location), m_undo);
    };
    environment.nameVersion = [this](std::string name, FileLocation location) {
        return m_versions.nameCurrentVersion(std::move(name), std::move(location));
    };
    return environment;
}

// A session is asked for each kind of editor, and a kind it lacks is skipped. Fading and paragraph
// focus go to both; font and size go only to the source editor. The size is held within the stored
// appearance limits, so a value below the minimum is applied as the minimum.
void ReaderWindowPane::applyEditorLook(EditorSession& session, const DocumentDetail::EditorLook& look)
{
    if (auto* source = sourceTextController(session)) {
        source->setEditorFont(look.font);
        source->setFontSize(std::clamp(look.fontSize, StoredAppearance::minimumFontSize, StoredAppearance::maximumFontSize));
        source->setFadedOpacity(look.fade);
        source->setFocusesParagraph(look.focus);
    }
    if (auto* rich = richTextWebEditor(session)) {
        rich->controller().setFadedOpacity(look.fade);
        rich->controller().setFocusesParagraph(look.focus);
    }
}

// The hooks keep a reference to the pane, and the posted callbacks check only whether this object
// is alive. The pane must therefore live at least as long as this object does.
PaneSheets::Hooks ReaderWindowPane::sheetHooks(DocumentDetail& pane, std::function<LibrarySidebarModel*()> sidebar)
{
    PaneSheets::Hooks hooks;
    hooks.presentExport = [this](const DocumentDetail::ExportRequest& request) {
        m_controller.exportDocument(request.format);
    };
    // The pane asks again by setting its flag anew: it is lowered once the window's sheet is up.
    hooks.presentHistory = [this, &pane] {
        m_controller.showVersionHistory();
        // The flag is lowered in a later turn, not inside the change that brought us here. Left
        // raised, it would make the next request no change at all.
        MainLoop::post([&pane, alive = std::weak_ptr<bool>(m_alive)] {
            if (auto living = alive.lock(); living && *living)
                pane.historyShown.set(false);
        });
    };
    hooks.presentNewProject = [this, &pane, sidebar = std::move(sidebar)](const DocumentDetail::NewProjectRequest& request) {
        // The sidebar is looked up when the request arrives. If there is no function, or it
        // returns null, no prompt appears, but the pane's request is still cleared below so that
        // it can ask again. The single document goes in the third field, leaving the list of
        // pointers empty.
        if (auto* model = sidebar ? sidebar() : nullptr)
            model->newProject.set(LibrarySidebarModel::NewProjectRequest { request.id, request.suggestedName, request.pointer, {} });
        MainLoop::post([&pane, alive = std::weak_ptr<bool>(m_alive)] {
            if (auto living = alive.lock(); living && *living)
                pane.newProject.set(std::nullopt);
        });
    };
    return hooks;
}

DocumentToolbar::Actions ReaderWindowPane::toolbarActions()
{
    DocumentToolbar::Actions actions;
    // Toggles by asking the window for its present state: a visible outline is passed false and
    // hides. No state is kept here, so it agrees with outlineShown below.
    actions.showOutline = [&window = m_controller.window()] { window.showOutline(!window.outlineVisible()); };
    actions.outlineShown = [&window = m_controller.window()] { return window.outlineVisible(); };
    actions.info.history = &m_services.model.history();
    actions.info.pool = &m_services.services.pool;
    // The labels row edits with the window's undo manager, which exists by the time a document loads.
    actions.info.labelsRow = [this](const Uuid& pointer) {
        return embeddedparts::infoLabelsRow(m_services.model, pointer, m_undo);
    };
    // A symbol without an image gives an empty name, which tells the toolbar that there is no icon
    // to show.
    actions.iconName = [](std::string_view symbol) {
        return IconSymbols::image(symbol) ? IconSymbols::iconName(symbol) : std::string();
    };
    actions.projectIconName = [](const ProjectSummary& project) {
        return IconSymbols::iconName(AddToProjectSubmenu::projectSymbol(project));
    };
    return actions;
}

}
