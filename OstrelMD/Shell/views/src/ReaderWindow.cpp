#include <Shell/ReaderWindow.h>

#include <Shell/AdaptiveLayout.h>
#include <Shell/ApplicationIcon.h>
#include <Shell/CloseGuard.h>
#include <Shell/CloseQuestionView.h>
#include <Shell/FirstFrame.h>
#include <Shell/MenuBar.h>
#include <Shell/MenuBarRelease.h>
#include <Shell/ReaderWindowContent.h>
#include <Shell/ReaderWindowServices.h>

#include <Settings/BuildInfo.h>
#include <Settings/DefaultApp.h>
#include <Settings/LaunchPanelPresenter.h>

#include <DocumentView/DocumentDetail.h>
#include <DocumentView/FitBox.h>
#include <FileCommands/MenuSymbolRows.h>

#include <PlatformKit/FileDisplayText.h>
#include <PlatformKit/GLibPtr.h>

#include <adwaita.h>

namespace ostrel {

namespace {

constexpr const char* applicationName = "Ostrel MD";

// The name a person knows the item by: the file's display name, else the text as given.
std::string displayName(const std::string& uri)
{
    auto file = adoptGObject(g_file_new_for_uri(uri.c_str()));
    GCharPtr name(g_file_get_basename(file.get()));
    return fileDisplayText(name ? name.get() : uri);
}

GtkWidget* libraryBanner(const std::string& message)
{
    auto* label = gtk_label_new(message.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_hexpand(label, TRUE);
    auto* banner = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_add_css_class(banner, "ostrel-banner");
    gtk_widget_set_name(banner, "library.fallback");
    gtk_box_append(GTK_BOX(banner), label);
    return banner;
}

ReaderWindowPorts portsFor(const ShellContext& context, ReaderWindowServices& services, std::function<void()> stayOpen)
{
    const DefaultApp* app = services.defaultApp;
    ReaderWindowPorts ports { services.model, [&registry = context.registry](std::optional<Uuid> pointer) {
                                 registry.open(Scene::reader, pointer);
                             } };
    if (app) {
        ports.isDefaultApp = [app] { return app->isDefault(); };
        ports.defaultHandlerName = [app]() -> std::optional<std::string> {
            auto handler = app->currentHandler();
            return handler ? std::optional(handler->displayName) : std::nullopt;
        };
        ports.makeDefaultApp = [app] { return app->makeDefault(); };
    }
    ports.restoration = services.restoration;
    ports.stayOpen = std::move(stayOpen);
    return ports;
}

}

ReaderWindow::ReaderWindow(const ShellContext& context, std::optional<Uuid> documentID,
    std::optional<WindowRestoration::Record> restored)
    : m_context(context)
{
    if (context.readerServices)
        m_controller = std::make_unique<ReaderWindowController>(context.readerEnvironment,
            portsFor(context, *context.readerServices, [this] { stayOpen(); }), documentID, std::move(restored));
    else
        m_plainModel = std::make_unique<ReaderWindowModel>(context.readerEnvironment, documentID);

    const auto& info = sceneInfo(Scene::reader);
    auto* window = adw_application_window_new(context.application);
    m_window = GTK_WINDOW(window);
    gtk_window_set_default_size(m_window, info.width, info.height);
    gtk_widget_set_size_request(window, info.minimumWidth, info.minimumHeight);
    gtk_window_set_title(m_window, applicationName);

    auto* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), buildFrame());
    m_splash = std::make_unique<SplashOverlayView>(model().splash());
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), m_splash->widget());
    // The welcome or what's-new panel, over the splash's place once the splash has gone.
    if (context.settingsContext) {
        m_launchPanels = std::make_unique<LaunchPanelPresenter>(*context.settingsContext,
            infoValue(buildInfo(), BuildInfoKeys::version).value_or(""), model().launch().launchSheet(),
            LaunchPanelPresenter::Actions {
                [this](WelcomeChoice choice) { model().launch().choose(choice); },
                [this] { model().launch().closed(); },
            });
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay), m_launchPanels->widget());
    }
    // The window asks the desktop for its narrowest, whatever its header and banners take at the
    // width it has now: below a width they take their compact form, which fits the narrowest.
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(window), fitBoxNew(overlay, {}));

    m_commands = std::make_unique<CommandBinder>(G_ACTION_MAP(window), CommandScope::window, context.commandTables,
        &model().focusedValues());
    m_registration = context.registry.add(Scene::reader, model().documentID().get(), *this);

    // The reader's Larger shortcut, Ctrl+=, unless an application command already takes it
    // (the View menu's Larger has the same effect and the same key).
    if (m_controller && !g_action_map_lookup_action(G_ACTION_MAP(context.application), "font-larger")) {
        auto* shortcuts = gtk_shortcut_controller_new();
        gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(shortcuts), GTK_SHORTCUT_SCOPE_MANAGED);
        auto* larger = gtk_callback_action_new(&ReaderWindow::largerText, m_controller.get(), nullptr);
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
            gtk_shortcut_new(gtk_shortcut_trigger_parse_string("<Control>equal"), larger));
        gtk_widget_add_controller(window, shortcuts);
    }

    m_activeChanged = connectSignal(window, "notify::is-active", [this] {
        bool active = gtk_window_is_active(m_window);
        if (active)
            m_registration.activated();
        if (m_controller) {
            using Phase = ReaderWindowController::ScenePhase;
            m_controller->setScenePhase(active ? Phase::active : Phase::inactive);
            if (m_content)
                m_content->pane().setScenePhase(active ? DocumentDetail::ScenePhase::active : DocumentDetail::ScenePhase::inactive);
        }
    });
    m_mapped = connectSignal(window, "map", [this] {
        if (m_controller)
            m_controller->appeared();
        else
            m_plainModel->appeared();
    });
    if (m_content) {
        // Ctrl+W and the close button come back here once the guard has saved or been answered.
        m_closeGuard = std::make_unique<CloseGuard>(CloseGuard::Scope::window, [this] { return editorSessions(); },
            [this] {
                if (m_window)
                    gtk_window_close(m_window);
            },
            [this] { return heldTyping(); });
        m_closeQuestion = std::make_unique<CloseQuestionView>(*m_closeGuard, [this] { return m_window; },
            [this](GtkWindow*, GdkEvent* keyPress) { keyTypedAsQuestionWent(keyPress); });
    }
    m_closeRequest = connectSignal(window, "close-request", [this]() -> gboolean {
        // Edits that closing would drop are asked about first; the window stays until answered.
        if (m_closeGuard && !m_closeGuard->mayClose())
            return TRUE;
        // Closed by the user: not brought back at the next start.
        if (m_controller)
            m_controller->closedByUser();
        return FALSE;
    });
    // Compact, the header keeps only Close of the window's buttons: the desktop's menu and keys
    // still minimise and maximise.
    m_widthChanged = connectSignal(window, "notify::default-width", [this] { applyDecorationLayout(); });
    m_decorationChanged = connectSignal(gtk_widget_get_settings(window), "notify::gtk-decoration-layout",
        [this] { m_compactHeader = false; applyDecorationLayout(); });
    applyDecorationLayout();
    m_destroyed = connectSignal(window, "destroy", [this] {
        m_menuBarRelease.reset();
        m_window = nullptr;
        m_registration.reset();
        if (m_context.windowDestroyed)
            m_context.windowDestroyed(this);
    });
    m_selectionChanges = model().documentID().observe([this](const std::optional<Uuid>& id) {
        m_registration.setValue(id);
        updateTitle();
    });
    m_receivedChanges = model().received().observe([this](const std::vector<std::string>& uris) { showReceived(uris); });
    if (m_content)
        m_paneState = m_content->pane().state.observe([this](const LoadState&) { updateTitle(); });
    updateTitle();
}

ReaderWindow::~ReaderWindow()
{
    m_destroyed.disconnect();
    m_closeRequest.disconnect();
    m_selectionChanges.reset();
    m_paneState.reset();
    m_closeQuestion.reset();
    m_closeGuard.reset();
    // The commands leave the window's action map before the window goes.
    m_commands.reset();
    m_content.reset();
    m_menuBarRelease.reset();
    if (m_window)
        gtk_window_destroy(m_window);
}

std::vector<std::shared_ptr<EditorSession>> ReaderWindow::editorSessions()
{
    return m_content ? m_content->editorSessions() : std::vector<std::shared_ptr<EditorSession>> {};
}

std::vector<CloseGuard::HeldKeys> ReaderWindow::heldTyping()
{
    return m_content ? m_content->heldTyping() : std::vector<CloseGuard::HeldKeys> {};
}

void ReaderWindow::keyTypedAsQuestionWent(GdkEvent* keyPress)
{
    if (m_content)
        m_content->keyTypedAsQuestionWent(keyPress);
}

void ReaderWindow::keyTypedAsQuestionWent(std::span<SceneWindow* const> windows, GtkWindow* shownOver, GdkEvent* keyPress)
{
    if (!shownOver)
        return;
    for (auto* window : windows) {
        // A window closed meanwhile has no toolkit window any more, and matches none.
        if (auto* reader = dynamic_cast<ReaderWindow*>(window); reader && reader->window() == shownOver) {
            reader->keyTypedAsQuestionWent(keyPress);
            return;
        }
    }
}

gboolean ReaderWindow::largerText(GtkWidget*, GVariant*, gpointer controller)
{
    static_cast<ReaderWindowController*>(controller)->largerText();
    return TRUE;
}

ReaderWindowModel& ReaderWindow::model()
{
    return m_controller ? m_controller->window() : *m_plainModel;
}

GtkWidget* ReaderWindow::buildFrame()
{
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    auto* header = adw_header_bar_new();
    m_header = header;
    // The title and the document's tools share the middle of the header: the title keeps a few
    // letters' room before the tools give way, then gives way itself, and takes what room the
    // tools leave, up to its whole width. The whole title is in the window's name and the label's
    // help.
    auto* title = gtk_label_new(nullptr);
    gtk_widget_add_css_class(title, "title");
    gtk_label_set_single_line_mode(GTK_LABEL(title), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
    gtk_label_set_width_chars(GTK_LABEL(title), 5);
    gtk_widget_set_hexpand(title, TRUE);
    gtk_widget_set_halign(title, GTK_ALIGN_CENTER);
    g_object_bind_property(m_window, "title", title, "label", G_BINDING_SYNC_CREATE);
    g_object_bind_property(m_window, "title", title, "tooltip-text", G_BINDING_SYNC_CREATE);
    auto* middle = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_name(middle, "header.middle");
    gtk_widget_set_hexpand(middle, TRUE);
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), middle);
    gtk_box_append(GTK_BOX(box), header);
    if (GMenuModel* menus = gtk_application_get_menubar(m_context.application)) {
        // The first frame shows the menus' titles. The toolkit makes every menu's items for a bar
        // at once, a few hundred widgets that no one sees before a menu opens: they are made once
        // the window is drawn.
        auto titles = menuBarTitles(menus);
        auto* bar = gtk_popover_menu_bar_new_from_model(G_MENU_MODEL(titles.get()));
        m_menuBar = bar;
        gtk_widget_set_name(bar, "menubar");
        gtk_box_append(GTK_BOX(box), bar);
        afterFirstFrame(m_window, [this] {
            if (!m_window || gtk_widget_in_destruction(GTK_WIDGET(m_window)))
                return;
            gtk_popover_menu_bar_set_menu_model(GTK_POPOVER_MENU_BAR(m_menuBar),
                gtk_application_get_menubar(m_context.application));
            // File › Add to Project shows each project's symbol.
            fillMenuSymbolRows(m_menuBar);
            // Made over the whole bar: the toolkit adds each title before its menu.
            m_menuBarRelease = std::make_unique<MenuBarRelease>(m_window, m_menuBar);
        });
    }
    if (m_context.libraryMessage)
        gtk_box_append(GTK_BOX(box), libraryBanner(*m_context.libraryMessage));

    if (m_controller) {
        m_content = std::make_unique<ReaderWindowContent>(m_window, *m_controller, *m_context.readerServices,
            m_context.registry);
        adw_header_bar_pack_start(ADW_HEADER_BAR(header), m_content->headerStart());
        gtk_box_append(GTK_BOX(middle), m_content->headerMiddle(title));
        gtk_widget_set_vexpand(m_content->widget(), TRUE);
        gtk_box_append(GTK_BOX(box), m_content->widget());
        return box;
    }

    gtk_box_append(GTK_BOX(middle), title);
    auto* status = adw_status_page_new();
    m_status = refGObject(status);
    adw_status_page_set_paintable(ADW_STATUS_PAGE(status), applicationIcon().get());
    adw_status_page_set_title(ADW_STATUS_PAGE(status), applicationName);
    gtk_widget_set_vexpand(status, TRUE);
    gtk_box_append(GTK_BOX(box), status);
    return box;
}

void ReaderWindow::present()
{
    if (m_window)
        gtk_window_present(m_window);
}

void ReaderWindow::stayOpen()
{
    if (m_closeGuard)
        m_closeGuard->callOff();
}

void ReaderWindow::openFromOutside(const std::vector<std::string>& uris)
{
    if (!m_controller) {
        model().openFromOutside(uris);
        return;
    }
    m_controller->handleOpenURL(uris);
}

bool ReaderWindow::open(const std::vector<std::string>& uris)
{
    return m_controller ? m_controller->open(uris) : false;
}

void ReaderWindow::handleOpenURL(const std::string& uri)
{
    if (m_controller)
        m_controller->handleOpenURL({ uri });
    else
        model().openFromOutside({ uri });
}

void ReaderWindow::applyDecorationLayout()
{
    int width = 0;
    int height = 0;
    gtk_window_get_default_size(m_window, &width, &height);
    bool compact = width > 0 && AdaptiveLayout::forWidth(width).compact;
    if (compact == m_compactHeader && compact)
        return;
    m_compactHeader = compact;
    if (!compact) {
        adw_header_bar_set_decoration_layout(ADW_HEADER_BAR(m_header), nullptr);
        return;
    }
    gchar* layout = nullptr;
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(m_window)), "gtk-decoration-layout", &layout, nullptr);
    adw_header_bar_set_decoration_layout(ADW_HEADER_BAR(m_header),
        AdaptiveLayout::compactDecorationLayout(layout ? layout : "").c_str());
    g_free(layout);
}

void ReaderWindow::updateTitle()
{
    if (!m_window || !m_content)
        return;
    auto name = m_content->documentTitle();
    gtk_window_set_title(m_window, name.empty() ? applicationName : name.c_str());
}

void ReaderWindow::showReceived(const std::vector<std::string>& uris)
{
    if (uris.empty() || !m_window || !m_status)
        return;
    std::string name = displayName(uris.back());
    gtk_window_set_title(m_window, name.c_str());
    adw_status_page_set_title(ADW_STATUS_PAGE(m_status.get()), name.c_str());
}

}
