#include <Shell/OstrelApplication.h>

#include <Shell/AcceleratorTable.h>
#include <Shell/ClosedPopovers.h>
#include <Shell/CloseGuard.h>
#include <Shell/CloseQuestionView.h>
#include <Shell/CommandBinder.h>
#include <Shell/DeskSceneWindow.h>
#include <Shell/HostedWindow.h>
#include <Shell/MenuBar.h>
#include <Shell/MenuBarFollower.h>
#include <Shell/OpenDelivery.h>
#include <Shell/OpenHandler.h>
#include <Settings/LaunchSheets.h>
#include <Shell/PlaceholderWindow.h>
#include <Shell/ReaderWindow.h>
#include <Shell/ReaderWindowContent.h>
#include <Shell/ReaderWindowServices.h>
#include <Shell/ResponseButtonNames.h>
#include <Shell/StructuralNames.h>
#include <Shell/SettingsSections.h>
#include <Shell/WindowRestoration.h>
#include <Shell/ShellCommands.h>
#include <Shell/ShellContext.h>
#include <Shell/WindowRegistry.h>

#include <AppModel/AppModel.h>
#include <AppModel/LibraryPrefetch.h>
#include <DocumentView/DeskSettings.h>
#include <DocumentView/GstKeySoundOutput.h>
#include <DocumentView/TypewriterSounds.h>
#include <DocumentView/WritingDesks.h>
#include <AppModel/AppServices.h>
#include <AppModel/AppTheme.h>
#include <AppModel/ColourSchemeWindow.h>
#include <MovedAndMissing/ShowInFilesAlert.h>
#include <Resources/ApplicationResources.h>

// The Settings subsystem's windows and the software updater.
#include <Settings/AboutWindow.h>
#include <Settings/AcknowledgementsWindow.h>
#include <Settings/AppUpdater.h>
#include <Settings/BuildInfo.h>
#include <Settings/DefaultApp.h>
#include <Settings/HelpWindow.h>
#include <Settings/SettingsWindow.h>
#include <Settings/UpdatePrompt.h>
#include <Settings/WhatsNewWindow.h>

// The Contact Support window.
#include <Settings/AboutInfo.h>
#include <Settings/InstallLocation.h>
#include <Support/ContactSupportSetup.h>
#include <Support/ContactSupportWindow.h>

#include <PlatformKit/XdgPaths.h>
#include <RenderKit/WebKitLibrary.h>

// What the menu commands hand to the windows: editing and sharing.
#include <Focus/ShareableDocument.h>
#include <Projects/ShareMenuView.h>
#include <Shell/FirstFrame.h>
#include <Shell/FocusedEditing.h>

#include <PlatformKit/ApplicationID.h>
#include <PlatformKit/DesktopTextSize.h>
#include <PlatformKit/MainLoop.h>

#include <map>
#include <string>
#include <vector>

namespace ostrel {

namespace {

// The look of the application's own parts: the splash and the library banner.
constexpr const char* applicationStyle = R"css(
.ostrel-splash { background-color: #1F3A5F; }
.ostrel-splash-name { color: white; font-weight: 600; }
.ostrel-splash-close { color: white; min-width: 44px; min-height: 44px; }
.ostrel-banner { padding: 8px 12px; background-color: alpha(@error_color, 0.15); }
)css";

void installAccelerators(GtkApplication* application)
{
    std::map<std::string, std::vector<std::string>> byAction;
    for (const auto& entry : acceleratorTable())
        byAction[std::string(entry.action)].emplace_back(entry.accelerator);
    for (const auto& [action, accelerators] : byAction) {
        std::vector<const char*> list;
        for (const auto& accelerator : accelerators)
            list.push_back(accelerator.c_str());
        list.push_back(nullptr);
        gtk_application_set_accels_for_action(application, action.c_str(), list.data());
    }
}

// The File menu's Share: the services of the document list's menu, for the shown document.
// A failure is told over whichever window is in front when it is known.
void share(GtkApplication* application, WorkerPool& pool, const ShareableDocument& document, ShareService service)
{
    ShareablePointer shared { document.location, std::nullopt };
    if (document.bytes)
        shared.bytes = std::vector<std::uint8_t>(document.bytes->begin(), document.bytes->end());
    auto failed = [application](const std::string& text) {
        ShareMenuView::showFailure(gtk_application_get_active_window(application), text);
    };
    switch (service) {
    case ShareService::copy:
        if (auto* window = gtk_application_get_active_window(application))
            ShareMenuView::copy(GTK_WIDGET(window), std::move(shared), pool, failed);
        return;
    case ShareService::email:
        ShareMenuView::email(std::move(shared), failed);
        return;
    }
}

// Whether another process holds the application's name on the session bus: that one then takes
// this start, and this process only hands it the request.
bool anotherInstanceRuns()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return false;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", std::string(kApplicationID).c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply)
        return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

std::vector<std::string> urisOf(GFile** files, int count)
{
    std::vector<std::string> uris;
    for (int index = 0; index < count; ++index) {
        char* uri = g_file_get_uri(files[index]);
        uris.emplace_back(uri);
        g_free(uri);
    }
    return uris;
}

}

// The Contact Support window as the support scene's window.
class ContactSupportContent {
public:
    ContactSupportContent(GtkApplication* application, ContactSupportSetup setup, std::function<void()> destroyed)
        : m_window(openContactSupportWindow(application, nullptr, std::move(setup)), std::move(destroyed))
    {
    }

    GtkWindow* window() const { return m_window.get(); }
    void present() { m_window.present(); }

private:
    OwnedWindow m_window;
};

struct OstrelApplication::Running {
    Running(GtkApplication* gtkApplication, std::shared_ptr<LibraryPrefetch> prefetched)
        : application(gtkApplication)
        // Start-up: the model first, made once and kept for the run; its background work waits
        // for the first window to be drawn. Then the desk's typewriter fonts.
        , historyStore(AppModel::openHistoryStore())
        , model(services.services(),
              AppModel::Injected { .history = historyStore, .deferBackground = true, .prefetched = std::move(prefetched) })
        , deskFonts(registerDeskFonts(deskFontFolders()))
        , desks([this](const Uuid& pointer) { model.history().finishSession(pointer); })
        , updater(AppUpdater::Inputs { buildInfo(), AppUpdater::runsUnderTests(), services.settings(), Clock::system(),
              HttpClientOptions {}, XdgPaths::cacheFolder() / "updates" })
        , updatePrompt(updater, [this] { return gtk_application_get_active_window(application); })
        , settingsContext { gtkApplication, services.settings(), updater, Clock::system(), applicationBundle(),
            [this](std::string_view identifier) {
                if (auto scene = sceneForIdentifier(identifier))
                    registry.open(*scene);
            },
            applicationSettingsSections(model, services.settings()) }
        , theme(services.settings())
        , colours(services.settings())
        , launchSheets(services.settings(), applicationBundle(), infoValue(buildInfo(), BuildInfoKeys::version).value_or(""),
              [] { return libraryExistedBeforeLaunch(); })
        , readerEnvironment { Clock::system(), flags, launchSheets,
            [this] { return model.openedFromOutside; }, [this] { model.openedFromOutside = true; } }
        , tables(shellCommandTables(ShellCommandTargets {
              [this](Scene scene) { registry.open(scene); },
              [this] { quit(); },
              &services.settings(),
              [this] { updater.checkForUpdates(); },
              [this] { return updater.canCheck.get(); },
              [this](const std::string& path) {
                  ShowInFilesAlert::show(GTK_WIDGET(gtk_application_get_active_window(application)), path);
              },
              [this](const ShareableDocument& document, ShareService service) {
                  share(application, services.services().pool, document, service);
              },
              [this](EditCommand command) {
                  auto* window = gtk_application_get_active_window(application);
                  runEditCommand(window, command, undoManagerOf(window));
              } }))
        , fileLibrary(model.store(), model.history(), services.services().clock,
              StoreFileCommandLibrary::Hooks {
                  [this](std::optional<std::set<Uuid>> pointers) { model.refreshAfterFileCommand(std::move(pointers)); },
                  [this] { model.rescanFolders(); },
                  [this] {
                      model.stopWatchingFolders();
                      model.watchFolders();
                  } })
        , restoration(services.settings())
        , readerServices { model, services.services(), fileLibrary, historyStore, &restoration, &defaultApp, &desks, &textSize }
        , context { gtkApplication, registry, readerEnvironment, tables, model.storeFailureMessage(),
            [this](SceneWindow* window) { forget(window); }, &readerServices, &settingsContext }
    {
        registerFactories();
        // The menu bar's titles follow the window in front; only what changed is replaced, so
        // an open menu stays open.
        menuBar = std::make_unique<MenuBarModel>(tables);
        gtk_application_set_menubar(application, G_MENU_MODEL(menuBar->menu()));
        applicationCommands = std::make_unique<CommandBinder>(G_ACTION_MAP(application), CommandScope::application,
            tables, nullptr);
        // Undo and Redo are the application's, and on only while the window in front has
        // something for them.
        menuFollower = std::make_unique<MenuBarFollower>(application, *menuBar,
            [this](GtkWindow* window) { return focusedValuesOf(window); },
            [this](const FocusedValues* values) { applicationCommands->follow(values); });
        installAccelerators(application);
        themeChanges = services.settings().observe(kThemeSetting, [this](std::string_view) { applicationCommands->refresh(); });
        updaterChanges = updater.canCheck.observe([this](bool) { applicationCommands->refresh(); });
        // A document at the desk follows its file's moves, also once its pane has let go of it.
        deskMoves = model.paths.observe([this](const auto&) {
            if (desks.desks.get().empty())
                return;
            auto living = std::weak_ptr<bool>(alive);
            startDetached(desks.followMoves(
                [this, living](const Uuid& pointer) -> std::optional<std::string> {
                    if (auto held = living.lock(); !held || !*held)
                        return std::nullopt;
                    const auto& paths = model.paths.get();
                    auto found = paths.find(pointer);
                    return found == paths.end() ? std::nullopt : std::optional(found->second);
                },
                [this, living](Uuid pointer) -> Task<FileLocation> {
                    if (auto held = living.lock(); !held || !*held)
                        throw Cancelled();
                    return model.store().resolvedLocation(pointer);
                }));
        });
        updater.onUserReport = [this](const UpdateCheckReport& report) { updatePrompt.show(report); };
        // Keys typed as the question goes after Cancel go on into the window it was shown over.
        quitQuestion = std::make_unique<CloseQuestionView>(quitGuard,
            [this] { return gtk_application_get_active_window(application); },
            [this](GtkWindow* shownOver, GdkEvent* keyPress) {
                std::vector<SceneWindow*> shown;
                for (const auto& [window, owned] : windows)
                    shown.push_back(window);
                ReaderWindow::keyTypedAsQuestionWent(shown, shownOver, keyPress);
            });
    }

    ~Running()
    {
        *alive = false;
        // The menus stop following before the windows whose values they read go.
        menuFollower.reset();
        applicationCommands->follow(nullptr);
        // Windows go before what they were given.
        windows.clear();
    }

    void registerFactories()
    {
        registry.setFactory(Scene::reader, [this](std::optional<Uuid> value) {
            auto window = std::make_unique<ReaderWindow>(context, value, std::exchange(restoring, std::nullopt));
            if (!model.backgroundStarted() && window->window())
                afterFirstFrame(window->window(), [this, alive = std::weak_ptr<bool>(alive)] {
                    if (auto living = alive.lock(); living && *living) {
                        model.startBackground();
                        // Ready by the time the first document is chosen, without holding the
                        // first frame.
                        WebKitLibrary::openInBackground();
                    }
                });
            windows.emplace(window.get(), std::move(window));
            // It may have come to the front before it was known here.
            if (menuFollower)
                menuFollower->update();
        });
        registry.setFactory(Scene::writingDesk, [this](std::optional<Uuid> pointer) {
            WritingDeskView::Environment environment;
            environment.desks = &desks;
            environment.settings = &services.settings();
            environment.clock = &services.services().clock;
            environment.soundsFolder = TypewriterSounds::defaultFolder();
            environment.makeSoundOutput = &GstKeySoundOutput::makeDesktop;
            auto window = std::make_unique<DeskSceneWindow>(context, std::move(environment), pointer);
            windows.emplace(window.get(), std::move(window));
        });
        for (const auto& info : allScenes()) {
            if (info.scene == Scene::reader || info.scene == Scene::writingDesk)
                continue;
            registry.setFactory(info.scene, [this, scene = info.scene](std::optional<Uuid> value) {
                auto window = std::make_unique<PlaceholderWindow>(context, scene, value);
                windows.emplace(window.get(), std::move(window));
            });
        }
        hostSettingsWindows();
    }

    // The windows whose content the Settings subsystem builds.
    template<typename Content>
    void host(Scene scene, typename HostedWindow<Content>::Make make)
    {
        registry.setFactory(scene, [this, scene, make](std::optional<Uuid>) {
            auto window = std::make_unique<HostedWindow<Content>>(context, scene, make);
            windows.emplace(window.get(), std::move(window));
        });
    }

    void hostSettingsWindows()
    {
        host<SettingsWindow>(Scene::settings, [this](std::function<void()> destroyed) {
            return std::make_unique<SettingsWindow>(settingsContext, std::move(destroyed));
        });
        host<HelpWindow>(Scene::help, [this](std::function<void()> destroyed) {
            return std::make_unique<HelpWindow>(settingsContext, std::move(destroyed));
        });
        host<AboutWindow>(Scene::about, [this](std::function<void()> destroyed) {
            return std::make_unique<AboutWindow>(settingsContext, buildInfo(), std::move(destroyed));
        });
        host<AcknowledgementsWindow>(Scene::acknowledgements, [this](std::function<void()> destroyed) {
            return std::make_unique<AcknowledgementsWindow>(settingsContext, std::move(destroyed));
        });
        host<ContactSupportContent>(Scene::support, [this](std::function<void()> destroyed) {
            auto appServices = services.services();
            auto setup = ContactSupportSetup::standard(services.settings(), appServices.secrets, appServices.pool,
                appServices.session, [this] {
                    return AboutInfo::supportInfo(buildInfo(), AboutInfo::systemLine(),
                        updater.statusText(installLocationProblem(applicationFolder())));
                });
            return std::make_unique<ContactSupportContent>(application, std::move(setup), std::move(destroyed));
        });
        host<WhatsNewWindow>(Scene::whatsNew, [this](std::function<void()> destroyed) {
            auto version = infoValue(buildInfo(), BuildInfoKeys::version).value_or("");
            return std::make_unique<WhatsNewWindow>(settingsContext, std::move(version), std::move(destroyed));
        });
    }

    // The reader windows of the last run come back, once per run; whether any did.
    bool restoreReaderWindows()
    {
        if (std::exchange(restorationDone, true))
            return false;
        SceneWindow* first = nullptr;
        int opened = 0;
        for (const auto& record : restoration.records()) {
            restoring = record;
            if (auto* window = registry.open(Scene::reader, record.selection)) {
                first = first ? first : window;
                ++opened;
            }
            restoring.reset();
        }
        // The first window made carries the splash and the launch panel: it comes to the front.
        if (opened > 1)
            first->present();
        return opened > 0;
    }

    // Quit, once no edits would be lost: one question for every unsaved document of every window.
    void quit()
    {
        if (quitGuard.mayClose())
            g_application_quit(G_APPLICATION(application));
    }

    // The editor sessions that quitting ends: each reader window's, and those at the desk.
    std::vector<std::shared_ptr<EditorSession>> editorSessions()
    {
        std::vector<std::shared_ptr<EditorSession>> sessions;
        for (const auto& [key, object] : windows) {
            if (auto* reader = dynamic_cast<ReaderWindow*>(object.get()); reader && reader->window()) {
                auto owned = reader->editorSessions();
                sessions.insert(sessions.end(), owned.begin(), owned.end());
            }
        }
        for (const auto& [pointer, session] : desks.desks.get())
            sessions.push_back(session);
        return sessions;
    }

    // The typing each reader window keeps for an editor still opening.
    std::vector<CloseGuard::HeldKeys> heldTyping()
    {
        std::vector<CloseGuard::HeldKeys> held;
        for (const auto& [key, object] : windows) {
            if (auto* reader = dynamic_cast<ReaderWindow*>(object.get()); reader && reader->window()) {
                auto kept = reader->heldTyping();
                held.insert(held.end(), kept.begin(), kept.end());
            }
        }
        return held;
    }

    // The reader window showing `window`; none for other windows.
    ReaderWindow* readerOf(GtkWindow* window)
    {
        for (const auto& [scene, object] : windows) {
            auto* reader = dynamic_cast<ReaderWindow*>(object.get());
            if (reader && reader->window() == window)
                return reader;
        }
        return nullptr;
    }

    // The values that window publishes, and its undo list.
    const FocusedValues* focusedValuesOf(GtkWindow* window)
    {
        auto* reader = readerOf(window);
        return reader ? &reader->model().focusedValues() : nullptr;
    }

    UndoManager* undoManagerOf(GtkWindow* window)
    {
        auto* reader = readerOf(window);
        return reader && reader->content() ? &reader->content()->undoManager() : nullptr;
    }

    // A window's toolkit window is gone: its object goes on the next turn of the loop.
    void forget(SceneWindow* window)
    {
        MainLoop::post([this, window, alive = std::weak_ptr<bool>(alive)] {
            if (auto living = alive.lock(); living && *living)
                windows.erase(window);
        });
    }

    GtkApplication* application;
    StandardAppServices services;
    std::shared_ptr<HistoryStore> historyStore;
    AppModel model;
    // The desk's typewriter faces, known to this process only.
    std::vector<std::filesystem::path> deskFonts;
    WritingDesks desks;
    AppUpdater updater;
    UpdatePrompt updatePrompt;
    SettingsContext settingsContext;
    AppTheme theme;
    ColourSchemeWindow colours;
    LaunchFlags flags;
    LaunchSheets launchSheets;
    ReaderWindowEnvironment readerEnvironment;
    WindowRegistry registry;
    std::vector<CommandTable> tables;
    // What the reader windows compose, and the windows to bring back from the last run.
    StoreFileCommandLibrary fileLibrary;
    WindowRestoration restoration;
    DefaultApp defaultApp;
    DesktopTextSize textSize;
    ReaderWindowServices readerServices;
    std::optional<WindowRestoration::Record> restoring;
    bool restorationDone = false;
    ShellContext context;
    std::unique_ptr<MenuBarModel> menuBar;
    std::unique_ptr<MenuBarFollower> menuFollower;
    std::unique_ptr<CommandBinder> applicationCommands;
    Subscription themeChanges;
    Subscription updaterChanges;
    Subscription deskMoves;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::map<SceneWindow*, std::unique_ptr<SceneWindow>> windows;
    CloseGuard quitGuard { CloseGuard::Scope::application, [this] { return editorSessions(); }, [this] { quit(); },
        [this] { return heldTyping(); } };
    std::unique_ptr<CloseQuestionView> quitQuestion;
};

OstrelApplication::OstrelApplication()
{
    m_application = adoptGObject(adw_application_new(std::string(kApplicationID).c_str(), G_APPLICATION_HANDLES_OPEN));
    // Emitted once the arguments are read: `--help` exits inside that reading and a bad argument
    // ends the run right after it, and a thread begun before either would still be reading the
    // library while the process tears its libraries down.
    m_localOptions = connectSignal(m_application.get(), "handle-local-options", [this](GApplication*, GVariantDict*) -> gint {
        startPrefetch();
        return -1;
    });
    m_startup = connectSignal(m_application.get(), "startup", [this] { startup(); });
    m_activate = connectSignal(m_application.get(), "activate", [this] { activate(); });
    m_open = connectSignal(m_application.get(), "open",
        [this](GApplication*, GFile** files, int count, const char*) { open(files, count); });
    m_shutdown = connectSignal(m_application.get(), "shutdown", [this] { shutdown(); });
}

OstrelApplication::~OstrelApplication() = default;

int OstrelApplication::run(int argc, char** argv)
{
    int status = g_application_run(application(), argc, argv);
    // A start that only handed its request on never took the reads; they end here, before exit.
    m_prefetch.reset();
    return status;
}

void OstrelApplication::startPrefetch()
{
    // The library's largest reads run beside the toolkit's start, unless this start only hands
    // its request to the running instance.
    if (!m_prefetch && !anotherInstanceRuns())
        m_prefetch = std::make_shared<LibraryPrefetch>([] { return AppModel::makeLibraryStore(); });
}

void OstrelApplication::startup()
{
    registerApplicationResources();
    nameResponseButtonsOnce();
    quietStructuralNamesOnce();
    releaseClosedPopoversOnce();
    gtk_window_set_default_icon_name(std::string(kApplicationID).c_str());
    auto css = adoptGObject(gtk_css_provider_new());
    gtk_css_provider_load_from_data(css.get(), applicationStyle, -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css.get()),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    m_running = std::make_unique<Running>(GTK_APPLICATION(m_application.get()), std::move(m_prefetch));
}

void OstrelApplication::activate()
{
    if (!m_running)
        return;
    // Started again while quitting or closing the last window: the application stays, with a window.
    m_running->quitGuard.callOff();
    if (m_running->restoreReaderWindows())
        return;
    // Started again without files: the window in front comes forward, or the first one opens.
    if (m_running->registry.count(Scene::reader) > 0) {
        if (auto* window = m_running->registry.outsideEventTarget()) {
            window->stayOpen();
            window->present();
        }
        return;
    }
    m_running->registry.open(Scene::reader);
}

void OstrelApplication::open(GFile** files, int count)
{
    if (!m_running || count <= 0)
        return;
    // Files to show: a quit under way is called off, and the window that shows them stays.
    m_running->quitGuard.callOff();
    m_running->restoreReaderWindows();
    auto uris = urisOf(files, count);
    bool delivered = deliverOpenedFromOutside(m_running->registry, uris, [](SceneWindow& window) -> OpenHandler* {
        auto* reader = dynamic_cast<ReaderWindow*>(&window);
        return reader && reader->controller() ? &reader->controller()->opening() : nullptr;
    }) != nullptr;
    if (delivered)
        return;
    // A window without the reader services only notes what it was handed.
    if (auto* target = dynamic_cast<ReaderWindow*>(m_running->registry.outsideEventTarget())) {
        target->openFromOutside(uris);
        target->present();
    }
}

void OstrelApplication::shutdown()
{
    m_running.reset();
}

}
