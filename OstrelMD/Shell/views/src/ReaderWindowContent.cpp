#include <Shell/ReaderWindowContent.h>

#include <Shell/AcceleratorTable.h>
#include <Shell/EmbeddedParts.h>
#include <Shell/FileDropTarget.h>
#include <Shell/FirstFrame.h>
#include <Shell/FocusedEditing.h>
#include <Shell/ReaderWindowLibrary.h>
#include <Shell/ReaderWindowPane.h>
#include <Shell/ReaderWindowSheets.h>
#include <Shell/ReaderWindowTools.h>
#include <Shell/WindowRegistry.h>

#include <AppModel/AttachedSheet.h>
#include <AppModel/ColourSchemeStyle.h>
#include <AppModel/StackPage.h>
#include <DocumentView/AppModelDocumentLibrary.h>
#include <DocumentView/DocumentDetail.h>
#include <DocumentView/DocumentPaneView.h>
#include <DocumentView/DocumentToolbar.h>
#include <DocumentView/FitBox.h>
#include <DocumentView/LoadedPaneView.h>
#include <DocumentView/OutlinePanelView.h>
#include <DocumentView/WebDocumentReader.h>
#include <DocumentView/WritingDesks.h>
#include <DocumentView/ReaderSession.h>
#include <LibraryBrowser/LibraryListView.h>
#include <LibraryBrowser/LibrarySidebarView.h>
#include <MovedAndMissing/LibraryEdits.h>
#include <Projects/AddFolderSheet.h>
#include <Projects/FoldersSectionView.h>
#include <Projects/LabelsSectionView.h>
#include <Projects/ProjectsSectionView.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/FileDisplayText.h>
#include <PlatformKit/UndoManager.h>

#include <algorithm>

namespace ostrel {

namespace {

constexpr int sidebarWidth = AdaptiveLayout::sidebarWidth;
constexpr int sidebarMaximumWidth = 320;
constexpr int inspectorWidth = AdaptiveLayout::outlineWidth;

GtkButton* iconButton(const char* icon, const char* name, const char* tooltip)
{
    auto* button = GTK_BUTTON(gtk_button_new_from_icon_name(icon));
    gtk_widget_set_name(GTK_WIDGET(button), name);
    gtk_widget_set_tooltip_text(GTK_WIDGET(button), tooltip);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, tooltip, -1);
    return button;
}

// The banner offers something rather than warning of a fault: it takes the accent's tint.
constexpr const char* bannerStyle = R"css(
.ostrel-offer-banner { padding: 8px 12px; background-color: alpha(@accent_bg_color, 0.12); }
)css";

void installBannerStyle()
{
    static bool installed = false;
    auto* display = gdk_display_get_default();
    if (std::exchange(installed, true) || !display)
        return;
    auto* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, bannerStyle, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

void addClass(GtkWidget* widget, std::string_view name)
{
    gtk_widget_add_css_class(widget, std::string(name).c_str());
}

// Undo or Redo when the key pressed is the one the Edit menu shows for it; none for any other.
std::optional<EditCommand> undoKeyCommand(guint key, GdkModifierType state)
{
    const auto modifiers = state & gtk_accelerator_get_default_mod_mask();
    for (auto [action, command] : { std::pair("app.undo", EditCommand::undo), std::pair("app.redo", EditCommand::redo) }) {
        auto shown = shownAccelerator(action);
        guint shownKey = 0;
        GdkModifierType shownModifiers {};
        if (shown && gtk_accelerator_parse(std::string(*shown).c_str(), &shownKey, &shownModifiers)
            && gdk_keyval_to_lower(key) == shownKey && modifiers == shownModifiers)
            return command;
    }
    return std::nullopt;
}

}

// The parts whose lifetimes the content owns, in the order they are made: the reader surface
// before the session that reads through it, the pane before its view.
struct ReaderWindowContent::Parts {
    Parts(GtkWindow* window, ReaderWindowController& controller, ReaderWindowServices& services, WindowRegistry& registry)
        : addFolderSheet(std::make_unique<AddFolderSheet>(services.model, &undo))
        , web(services.services.clock)
        , session(web)
        , library(services.model, libraryHooks(services))
        , wiring(controller, services, registry, web)
    {
        // The document pane shows the reader and the editors itself; its sheets, links, versions
        // and toolbar go through the window.
        pane = std::make_unique<DocumentDetail>(wiring.environment(library, session));
        paneView = std::make_unique<DocumentPaneView>(window, *pane,
            DocumentPaneView::Actions {
                [&controller] { controller.importer().set(ImporterMode::files); },
                [&controller] { controller.importer().set(ImporterMode::folder); },
                wiring.sheetHooks(*pane, [this] { return sidebar ? &sidebar->model() : nullptr; }),
                [&model = services.model](const Uuid& pointer, std::function<void(const std::filesystem::path&)> choose) {
                    return embeddedparts::missingFolderRow(model, pointer, std::move(choose));
                },
                [&model = services.model](std::function<void()> changed) {
                    return model.suggestions.observe([changed = std::move(changed)](const auto&) { changed(); });
                },
            });
        toolbar = std::make_unique<DocumentToolbar>(*pane, wiring.toolbarActions());

        // What the library's menus ask for reaches the window's prompts through this.
        libraryPrompts = std::make_unique<ReaderWindowLibrary>(window, controller, services, registry);
        LibrarySidebarActions sidebarActions {
            [&controller] { controller.importer().set(ImporterMode::files); },
            [&controller] { controller.creatingFile().set(true); },
            [&controller] { controller.importer().set(ImporterMode::folder); },
            [&controller] { controller.convertingWord().set(true); },
            [&controller] { controller.settingsSheet().set(true); },
            [&controller](std::optional<RepoTarget> start) { controller.openGitHub(std::move(start)); },
        };
        libraryPrompts->completeSidebarActions(sidebarActions);
        sidebarActions.undoManager = &undo;
        sidebar = std::make_unique<LibrarySidebarView>(window, services.model, services.services, controller.documentID(),
            std::move(sidebarActions));
        // The sidebar's sections of projects, folders and labels, and the Add Folder sheet that
        // takes the folders dropped, opened or picked.
        ProjectsSectionViewOptions projectOptions = libraryPrompts->projectOptions(*sidebar);
        projectOptions.undoManager = &undo;
        projectOptions.addFolder = [this, window](const AddFolderRequest& request, std::function<void(std::optional<Uuid>)> done) {
            addFolderSheet->present(window, request, std::move(done));
        };
        projects = std::make_unique<ProjectsSectionView>(window, services.model, services.services, controller.documentID(),
            std::move(projectOptions));
        folders = std::make_unique<FoldersSectionView>(window, services.model, services.services, controller.documentID(),
            libraryPrompts->folderOptions());
        labels = std::make_unique<LabelsSectionView>(window, services.model, controller.documentID(), libraryPrompts->labelPrompts(),
            &undo, [window](std::function<void()> count) { afterFirstFrame(window, std::move(count)); });
        sidebar->setSection(SidebarSlot::projects, projects->widget());
        sidebar->setSection(SidebarSlot::folders, folders->widget());
        sidebar->setSection(SidebarSlot::labels, labels->widget());
        folderRequests = controller.opening().folders().current().observe(
            [this, window, &controller](const std::optional<AddFolderRequest>& request) {
                if (!request)
                    return;
                addFolderSheet->present(window, *request, [&controller](std::optional<Uuid> added) {
                    controller.opening().finishAddFolder(added);
                });
            });

        list = std::make_unique<LibraryListView>(window, services.model, services.services, controller.documentID(),
            LibraryListActions {
                [&controller] { controller.importer().set(ImporterMode::files); },
                [&controller] { controller.importer().set(ImporterMode::folder); },
                [&controller](const Uuid& pointer) { controller.show(pointer, WindowState::Mode::edit); },
            });
        embeddedparts::showLabelsIn(*list, services.model);
    }

    // What the pane asks of the library beyond the model: its passes, removals and the desk,
    // with this window's undo list.
    AppModelDocumentLibrary::Hooks libraryHooks(ReaderWindowServices& services)
    {
        AppModelDocumentLibrary::Hooks hooks;
        hooks.reconcile = [&model = services.model](const std::set<Uuid>& pointers) { model.reconcile(pointers); };
        hooks.removeFromLibrary = [this, &model = services.model](const std::set<Uuid>& pointers) {
            StoreLibraryEdits(model).removeFromLibrary(pointers, &undo);
        };
        if (auto* desks = services.desks) {
            hooks.sendToDesk = [desks](std::shared_ptr<EditorSession> session) { return desks->sendToDesk(std::move(session)); };
        }
        hooks.undoManager = [this] { return &undo; };
        return hooks;
    }

    ~Parts()
    {
        toolbar.reset();
        // The pane closes its editor and ends its work before the session and the reader go.
        paneView.reset();
        if (pane)
            pane->disappear();
        pane.reset();
    }

    // The window's undo list, made first: every part below edits the library with it.
    UndoManager undo;
    std::unique_ptr<AddFolderSheet> addFolderSheet;
    WebDocumentReader web;
    ReaderSession session;
    AppModelDocumentLibrary library;
    ReaderWindowPane wiring;
    std::unique_ptr<DocumentDetail> pane;
    std::unique_ptr<DocumentPaneView> paneView;
    std::unique_ptr<DocumentToolbar> toolbar;
    std::unique_ptr<ProjectsSectionView> projects;
    std::unique_ptr<FoldersSectionView> folders;
    std::unique_ptr<LabelsSectionView> labels;
    std::unique_ptr<LibrarySidebarView> sidebar;
    Subscription folderRequests;
    std::unique_ptr<LibraryListView> list;
    // Goes before the library's views it is attached to.
    std::unique_ptr<ReaderWindowLibrary> libraryPrompts;
};

ReaderWindowContent::ReaderWindowContent(GtkWindow* window, ReaderWindowController& controller,
    ReaderWindowServices& services, WindowRegistry& registry)
    : m_window(window)
    , m_controller(controller)
    , m_services(services)
    , m_registry(registry)
    , m_parts(std::make_unique<Parts>(window, controller, services, registry))
{
    m_headerStart = buildHeaderStart();

    auto* flap = adw_flap_new();
    m_flap = ADW_FLAP(flap);
    // The columns fold for the width they are given, so they ask the desktop for no more than
    // the narrowest layout takes: asked for the unfolded columns' least, the window would refuse
    // a narrower size before the fold could make room, and a window manager would stop a drag
    // there. The window itself asks for its narrowest.
    m_root = refGObject(fitBoxNew(flap, [this](int width) {
        // The window's width counts its frame as well, which the columns learn once laid out.
        auto* surface = gtk_native_get_surface(GTK_NATIVE(m_window));
        if (surface && width > 0)
            m_frameWidth = std::max(0, gdk_surface_get_width(surface) - gtk_widget_get_width(GTK_WIDGET(m_window)));
        applyWidth();
    }));
    // What the columns hold can come to need more than the width that laid them out (Split's
    // halves, a banner, a larger text): they give way again for it.
    fitBoxWatchMinimum(m_root.get(), [this](int) { applyWidth(); });
    gtk_widget_set_name(flap, "reader.split");
    adw_flap_set_fold_policy(m_flap, ADW_FLAP_FOLD_POLICY_NEVER);
    adw_flap_set_locked(m_flap, TRUE);
    adw_flap_set_swipe_to_open(m_flap, FALSE);
    adw_flap_set_swipe_to_close(m_flap, FALSE);
    auto* sidebar = m_parts->sidebar->widget();
    addClass(sidebar, sidebarStyleClass);
    // The sidebar column keeps between its minimum and maximum width whatever its rows ask for.
    auto* sidebarColumn = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(sidebarColumn), GTK_POLICY_NEVER, GTK_POLICY_NEVER);
    gtk_widget_set_hexpand(sidebarColumn, FALSE);
    gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(sidebarColumn), sidebarWidth);
    gtk_scrolled_window_set_max_content_width(GTK_SCROLLED_WINDOW(sidebarColumn), sidebarMaximumWidth);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(sidebarColumn), TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(sidebarColumn), sidebar);
    adw_flap_set_flap(m_flap, sidebarColumn);
    adw_flap_set_separator(m_flap, gtk_separator_new(GTK_ORIENTATION_VERTICAL));
    adw_flap_set_content(m_flap, buildDetail());

    m_sheets = std::make_unique<ReaderWindowSheets>(window, controller, services, *m_parts->pane, registry, m_parts->undo);
    m_parts->wiring.setUndoManager(&m_parts->undo);
    // The library's menus edit with the window's undo manager.
    m_parts->libraryPrompts->attach(*m_parts->sidebar, *m_parts->list, *m_parts->labels, *m_parts->projects,
        &m_parts->undo);
    m_parts->libraryPrompts->exportDocument = [this](ExportRequest request) { m_sheets->showExport(std::move(request)); };
    m_parts->libraryPrompts->previewFile = [this](const std::filesystem::path& file) { m_sheets->showPreview(file); };
    // Files and folders dropped on either column are taken as opened ones.
    auto takeDrop = [this](const std::vector<OpenItem>& items) { return m_controller.opening().open(items); };
    m_sidebarDrop = std::make_unique<FileDropTarget>(sidebar, takeDrop);
    m_detailDrop = std::make_unique<FileDropTarget>(adw_flap_get_content(m_flap), takeDrop);
    controller.setReaderFind(readerFind());
    // The Edit menu names what Undo and Redo would do here, and turns them off when there is
    // nothing to do, as the focus, the undo list and a focused text view's own list change.
    auto publishUndoTitles = [this] {
        auto titles = undoMenuTitles(m_window, &m_parts->undo);
        const auto* shown = m_controller.focusedValues().get<UndoMenuTitles>(FocusedKey::undoTitles);
        if (!shown || *shown != titles)
            m_controller.focusedValues().publish(FocusedKey::undoTitles, std::move(titles));
    };
    m_subscriptions.push_back(m_parts->undo.observeChanges(publishUndoTitles));
    m_signals.push_back(connectSignal(window, "notify::focus-widget", [this, publishUndoTitles] {
        // Typing after a window step gives Undo back to the text. Weighed first, so that the
        // buffer notes its edits before these handlers read them.
        m_bufferUndo.clear();
        m_pageUndo.reset();
        m_pageHistory.reset();
        publishUndoTitles();
        if (auto* editor = focusedRichTextEditor(m_window)) {
            m_pageUndo = editor->observeEdits(publishUndoTitles);
            m_pageHistory = editor->observeHistory(publishUndoTitles);
        }
        if (auto* buffer = focusedTextBuffer(m_window)) {
            m_bufferUndo.push_back(connectSignal(buffer, "changed", publishUndoTitles));
            m_bufferUndo.push_back(connectSignal(buffer, "notify::can-undo", publishUndoTitles));
            m_bufferUndo.push_back(connectSignal(buffer, "notify::can-redo", publishUndoTitles));
        }
    }));
    publishUndoTitles();
    // Before any control's own keys: the window's step is undone wherever the Edit menu would undo
    // it (a list, the reader's page, no focus), and before typing older than it.
    auto* undoKeys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(undoKeys, GTK_PHASE_CAPTURE);
    gtk_widget_add_controller(GTK_WIDGET(window), undoKeys);
    m_signals.push_back(connectSignal(undoKeys, "key-pressed",
        [this](GtkEventControllerKey*, guint key, guint, GdkModifierType state) -> gboolean {
            auto command = undoKeyCommand(key, state);
            return command && undoKeyForWindow(m_window, *command, &m_parts->undo);
        }));

    // The controller drives the widgets.
    m_subscriptions.push_back(controller.documentID().observe([this](const std::optional<Uuid>&) { selectionChanged(); }));
    m_subscriptions.push_back(controller.columnVisibility().observe([this](const ReaderWindowController::ColumnVisibility&) {
        showSidebar(sidebarWanted());
    }));
    m_subscriptions.push_back(controller.compactColumn().observe([this](const ReaderWindowController::Column&) {
        if (m_layout.sidebarFolded)
            showSidebar(sidebarWanted());
    }));
    // Narrow windows fold the sidebar over the document and leave the outline out.
    m_signals.push_back(connectSignal(window, "notify::default-width", [this] { applyWidth(); }));
    // A folded sidebar shown over the document closes when the user looks back at the document.
    m_signals.push_back(connectSignal(m_flap, "notify::reveal-flap", [this] {
        if (m_layout.sidebarFolded)
            setToggle(adw_flap_get_reveal_flap(m_flap));
    }));
    applyWidth();
    m_subscriptions.push_back(controller.steps().observe([this](const HistorySteps&) { updateSteps(); }));
    m_subscriptions.push_back(controller.outlineShown().observe([this](const bool&) { updateInspector(); }));
    m_subscriptions.push_back(controller.window().outlineOver().observe([this](const bool&) { updateInspector(); }));
    m_subscriptions.push_back(controller.isDefaultApp().observe([this](const bool&) { updateBanner(); }));
    m_subscriptions.push_back(services.services.settings.observe(ReaderWindowController::defaultAppAskedKey,
        [this](std::string_view) { updateBanner(); }));
    m_subscriptions.push_back(controller.reveal().observe([this](const std::optional<Uuid>& pointer) {
        if (pointer)
            m_parts->list->reveal(*pointer);
    }));
    m_subscriptions.push_back(controller.reloadToken().observe([this](const int&) { m_parts->pane->reload(); }));
    // The window's mode and the pane's are one value.
    m_subscriptions.push_back(controller.mode().observe([this](const WindowState::Mode& mode) { m_parts->pane->mode.set(mode); }));
    m_subscriptions.push_back(m_parts->pane->mode.observe([this](const WindowState::Mode& mode) {
        m_controller.mode().set(mode);
        publishPaneValues();
    }));
    // Cancel on the unsaved-edits question keeps the old document selected.
    m_subscriptions.push_back(m_parts->pane->keptSelection.observe([this](const std::optional<Uuid>& kept) {
        if (kept)
            m_controller.documentID().set(*kept);
    }));
    m_subscriptions.push_back(m_parts->pane->state.observe([this](const LoadState&) { publishPaneValues(); }));
    // File › Add to Project lists the projects of now.
    m_subscriptions.push_back(services.model.projects.observe([this](const std::vector<ProjectSummary>&) { publishPaneValues(); }));
    m_subscriptions.push_back(m_parts->pane->editor.observe([this](const std::shared_ptr<EditorSession>&) { publishPaneValues(); }));
    // Find goes to the source editor's own bar only while it is the editing surface.
    m_subscriptions.push_back(m_parts->pane->findsInSourceEditor.observe([this](const bool&) { publishPaneValues(); }));
    // The toolbar's outline button follows the window's outline.
    m_subscriptions.push_back(controller.outlineShown().observe([this](const bool&) { m_parts->toolbar->outlineChanged(); }));

    m_parts->pane->mode.set(controller.mode().get());
    selectionChanged();
    updateSteps();
    updateBanner();
}

ReaderWindowContent::~ReaderWindowContent()
{
    fitBoxStopReporting(m_root.get());
    m_sidebarDrop.reset();
    m_detailDrop.reset();
    m_bufferUndo.clear();
    m_subscriptions.clear();
    m_controller.setReaderFind(std::nullopt);
    // The tools watch the session and the pane: they go first.
    m_sheetSignals.clear();
    m_outlineSheet.reset();
    m_sheetOutline.reset();
    m_tools.reset();
    m_parts->wiring.setUndoManager(nullptr);
    m_parts->libraryPrompts->exportDocument = nullptr;
    m_parts->libraryPrompts->previewFile = nullptr;
    m_sheets.reset();
    m_parts.reset();
}

GtkWidget* ReaderWindowContent::buildHeaderStart()
{
    auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    auto* toggle = gtk_toggle_button_new();
    gtk_button_set_icon_name(GTK_BUTTON(toggle), "sidebar-show-symbolic");
    gtk_widget_set_name(toggle, "sidebar.toggle");
    gtk_widget_set_tooltip_text(toggle, "Show Sidebar");
    gtk_accessible_update_property(GTK_ACCESSIBLE(toggle), GTK_ACCESSIBLE_PROPERTY_LABEL, "Show Sidebar", -1);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), TRUE);
    m_sidebarToggle = GTK_TOGGLE_BUTTON(toggle);
    m_signals.push_back(connectSignal(toggle, "toggled", [this] {
        if (m_settingToggle)
            return;
        bool shown = gtk_toggle_button_get_active(m_sidebarToggle);
        // Over a narrow window the sidebar is shown for a look, and the window's choice is kept.
        if (m_layout.sidebarFolded) {
            adw_flap_set_reveal_flap(m_flap, shown);
            return;
        }
        m_controller.setColumnVisibility(shown ? ReaderWindowController::ColumnVisibility::all
                                               : ReaderWindowController::ColumnVisibility::detailOnly);
    }));
    gtk_box_append(GTK_BOX(box), toggle);

    auto* group = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(group, "linked");
    m_back = iconButton("go-previous-symbolic", "history.back", "Back");
    m_forward = iconButton("go-next-symbolic", "history.forward", "Forward");
    m_signals.push_back(connectSignal(m_back, "clicked", [this] { m_controller.stepHistory(NavigationStep::back); }));
    m_signals.push_back(connectSignal(m_forward, "clicked", [this] { m_controller.stepHistory(NavigationStep::forward); }));
    gtk_box_append(GTK_BOX(group), GTK_WIDGET(m_back));
    gtk_box_append(GTK_BOX(group), GTK_WIDGET(m_forward));
    gtk_box_append(GTK_BOX(box), group);
    return box;
}

GtkWidget* ReaderWindowContent::headerMiddle(GtkWidget* title)
{
    m_parts->toolbar->showTitle(title);
    return m_parts->toolbar->widget();
}

DocumentToolbar& ReaderWindowContent::toolbar()
{
    return *m_parts->toolbar;
}

GtkWidget* ReaderWindowContent::buildBanner()
{
    installBannerStyle();
    auto* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_add_css_class(bar, "ostrel-offer-banner");
    gtk_widget_set_name(bar, "banner.defaultApp");
    gtk_box_append(GTK_BOX(bar), gtk_image_new_from_icon_name("text-x-generic-symbolic"));
    auto* label = gtk_label_new("");
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_hexpand(label, TRUE);
    m_bannerLabel = GTK_LABEL(label);
    gtk_box_append(GTK_BOX(bar), label);
    auto* makeDefault = gtk_button_new_with_label(DefaultAppBanner::makeDefaultTitle);
    auto* notNow = gtk_button_new_with_label(DefaultAppBanner::notNowTitle);
    m_signals.push_back(connectSignal(makeDefault, "clicked", [this] { m_controller.makeDefault(); }));
    m_signals.push_back(connectSignal(notNow, "clicked", [this] { m_controller.notNow(); }));
    // Side by side, the two buttons alone are most of a narrow window: there they stand one above
    // the other.
    auto* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_valign(buttons, GTK_ALIGN_CENTER);
    m_bannerButtons = GTK_BOX(buttons);
    gtk_box_append(GTK_BOX(buttons), makeDefault);
    gtk_box_append(GTK_BOX(buttons), notNow);
    gtk_box_append(GTK_BOX(bar), buttons);

    auto* revealer = gtk_revealer_new();
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
    gtk_revealer_set_child(GTK_REVEALER(revealer), bar);
    m_banner = GTK_REVEALER(revealer);
    return revealer;
}

GtkWidget* ReaderWindowContent::buildDetail()
{
    auto* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(column, "reader.detail");
    gtk_box_append(GTK_BOX(column), buildBanner());

    auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_vexpand(row, TRUE);
    auto* stack = gtk_stack_new();
    m_detail = GTK_STACK(stack);
    // The window gives the column its size: only the page shown, the list or the document, is
    // measured, and the other's widgets are not laid out for a frame that does not show them.
    gtk_stack_set_hhomogeneous(m_detail, FALSE);
    gtk_stack_set_vhomogeneous(m_detail, FALSE);
    gtk_widget_set_hexpand(stack, TRUE);
    auto* list = m_parts->list->widget();
    addClass(list, contentStyleClass);
    auto* pane = m_parts->paneView->widget();
    addClass(pane, detailStyleClass);
    gtk_stack_add_named(m_detail, list, "list");
    gtk_stack_add_named(m_detail, pane, "document");
    gtk_box_append(GTK_BOX(row), stack);

    // The reader tools: the bars go to the loaded pane, the outline panel into the inspector.
    m_tools = std::make_unique<ReaderWindowTools>(*m_parts->pane, m_parts->paneView->loaded(),
        ReaderWindowTools::Environment { &m_services.model, &m_services.services.clock, &m_controller.focusedValues(),
            [this](const Uuid& pointer) { m_controller.showDocument(pointer); }, m_services.textSize });
    m_tools->setCompact(m_layout.compact, m_layout.halvesStacked);
    auto* inspector = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(inspector, "outline.inspector");
    gtk_widget_set_size_request(inspector, inspectorWidth, -1);
    gtk_box_append(GTK_BOX(inspector), m_tools->outlineWidget());
    auto* revealer = gtk_revealer_new();
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
    auto* inspectorRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_append(GTK_BOX(inspectorRow), gtk_separator_new(GTK_ORIENTATION_VERTICAL));
    gtk_box_append(GTK_BOX(inspectorRow), inspector);
    gtk_revealer_set_child(GTK_REVEALER(revealer), inspectorRow);
    m_inspector = GTK_REVEALER(revealer);
    // The column keeps its own width: the outline's "No document" page expands to centre itself,
    // and, passed on, that had the column share the window's room with a reader page, which asks
    // for little.
    gtk_widget_set_hexpand(revealer, FALSE);
    gtk_box_append(GTK_BOX(row), revealer);

    gtk_box_append(GTK_BOX(column), row);
    return column;
}

ReaderFind ReaderWindowContent::readerFind()
{
    ReaderFind find;
    find.id = "reader." + m_controller.restorationID().toString();
    find.showFind = [this] { m_tools->showFind(); };
    // The session's steps open the bar and keep its count.
    find.findNext = [this] { startDetached(m_parts->session.findNext()); };
    find.findPrevious = [this] { startDetached(m_parts->session.findPrevious()); };
    find.showsChanges = [this] {
        const auto* banner = m_parts->session.currentBanner();
        return banner && banner->kind == Banner::Kind::updated;
    };
    find.dismissChanges = [this] { startDetached(m_parts->pane->dismissChanges()); };
    return find;
}

void ReaderWindowContent::selectionChanged()
{
    // Folded to one column, what is chosen in the sidebar laid over the document is shown at once.
    if (m_layout.sidebarFolded && m_controller.compactColumn().get() == ReaderWindowController::Column::detail)
        showSidebar(false);
    if (auto scope = m_controller.scope()) {
        m_parts->list->setScope(*scope);
        showStackPage(m_detail, "list");
        m_parts->pane->select(std::nullopt);
    } else {
        m_parts->pane->select(m_controller.documentID().get());
        showStackPage(m_detail, "document");
    }
    updateInspector();
    publishPaneValues();
}

void ReaderWindowContent::publishPaneValues()
{
    if (m_controller.selectedDocument())
        m_parts->pane->publish(m_controller.focusedValues());
    else {
        for (auto key : { FocusedKey::documentURL, FocusedKey::infoShown, FocusedKey::addToProject, FocusedKey::shareDocument,
                 FocusedKey::viewMode, FocusedKey::availableModes, FocusedKey::saveDocument, FocusedKey::formatter,
                 FocusedKey::focusMode, FocusedKey::openWritingDesk, FocusedKey::editorFind })
            m_controller.focusedValues().withdraw(key);
    }
}

void ReaderWindowContent::updateBanner()
{
    auto banner = m_controller.defaultAppBanner();
    gtk_label_set_text(m_bannerLabel, banner ? banner->text.c_str() : "");
    gtk_revealer_set_reveal_child(m_banner, banner.has_value());
    gtk_widget_set_visible(GTK_WIDGET(m_banner), banner.has_value());
}

bool ReaderWindowContent::sidebarWanted() const
{
    // Folded, the window shows one column: the sidebar over the document until something is chosen.
    if (m_layout.sidebarFolded)
        return m_controller.compactColumn().get() == ReaderWindowController::Column::sidebar;
    return m_controller.columnVisibility().get() == ReaderWindowController::ColumnVisibility::all;
}

void ReaderWindowContent::showSidebar(bool shown)
{
    adw_flap_set_reveal_flap(m_flap, shown);
    setToggle(shown);
}

void ReaderWindowContent::setToggle(bool active)
{
    m_settingToggle = true;
    gtk_toggle_button_set_active(m_sidebarToggle, active);
    m_settingToggle = false;
}

void ReaderWindowContent::applyWidth()
{
    int width = 0;
    int height = 0;
    gtk_window_get_default_size(m_window, &width, &height);
    if (width <= 0)
        width = gtk_widget_get_width(GTK_WIDGET(m_window));
    auto layout = AdaptiveLayout::forWidth(width, columnNeeds());
    if (layout == m_layout)
        return;
    bool folding = layout.sidebarFolded != m_layout.sidebarFolded;
    m_layout = layout;
    m_controller.window().outlineFits().set(layout.outlineFits);
    if (folding) {
        adw_flap_set_fold_policy(m_flap, layout.sidebarFolded ? ADW_FLAP_FOLD_POLICY_ALWAYS : ADW_FLAP_FOLD_POLICY_NEVER);
        // The flap lays itself out anew for its policy but keeps the least width it measured
        // before: measured again, the folded columns fit the width that folded them.
        gtk_widget_queue_resize(GTK_WIDGET(m_flap));
        // Laid over the document, the sidebar needs a ground of its own.
        auto* column = adw_flap_get_flap(m_flap);
        if (layout.sidebarFolded)
            gtk_widget_add_css_class(column, "background");
        else
            gtk_widget_remove_css_class(column, "background");
        showSidebar(sidebarWanted());
    }
    gtk_widget_set_visible(GTK_WIDGET(m_forward), !layout.compact);
    if (m_tools)
        m_tools->setCompact(layout.compact, layout.halvesStacked);
    if (m_bannerButtons)
        gtk_orientable_set_orientation(GTK_ORIENTABLE(m_bannerButtons),
            layout.compact ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL);
    updateInspector();
}

namespace {

int leastWidth(GtkWidget* widget)
{
    int minimum = 0;
    if (widget)
        gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr, nullptr, nullptr);
    return minimum;
}

}

// Measured whatever the columns do now: the sidebar's column and the outline's are measured
// shown, and Split's halves side by side.
ColumnNeeds ReaderWindowContent::columnNeeds() const
{
    ColumnNeeds needs;
    needs.frame = m_frameWidth;
    needs.sidebar = leastWidth(adw_flap_get_flap(m_flap)) + leastWidth(adw_flap_get_separator(m_flap));
    needs.document = std::max(leastWidth(GTK_WIDGET(m_banner)), leastWidth(GTK_WIDGET(m_detail)));
    needs.outline = leastWidth(gtk_revealer_get_child(m_inspector));
    needs.halves = m_parts->paneView->loaded().halvesWidth();
    return needs;
}

void ReaderWindowContent::updateInspector()
{
    bool shown = m_controller.inspectorShown() && m_layout.outlineFits;
    gtk_revealer_set_reveal_child(m_inspector, shown);
    gtk_widget_set_visible(GTK_WIDGET(m_inspector), shown);
    showOutlineSheet(m_controller.window().outlineOver().get() && !m_layout.outlineFits
        && m_parts->pane->state.get().isLoaded());
    if (m_parts->toolbar)
        m_parts->toolbar->outlineChanged();
}

// Where the outline's column has no room beside the document, the Outline command shows the
// outline over it, for one choice: a heading or a backlink chosen, Done or Escape closes it.
void ReaderWindowContent::showOutlineSheet(bool shown)
{
    if (!shown) {
        m_sheetSignals.clear();
        m_outlineSheet.reset();
        m_sheetOutline.reset();
        return;
    }
    if (m_outlineSheet)
        return;
    // Closed from inside its own row's handler: the panel goes in a later turn.
    auto close = [this, alive = std::weak_ptr<bool>(m_alive)] {
        MainLoop::post([this, alive] {
            if (auto living = alive.lock(); living && *living)
                m_controller.window().closeOutlineOver();
        });
    };
    m_sheetOutline = std::make_unique<OutlinePanelView>(m_parts->pane->session(), m_services.model,
        m_services.services.clock, OutlinePanelView::Actions {
            [this](const Uuid& pointer) { m_controller.showDocument(pointer); },
            close,
        });
    m_sheetOutline->setPointer(m_parts->pane->documentID.get());
    auto* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_size_request(content, std::min(inspectorWidth + 40, std::max(gtk_widget_get_width(GTK_WIDGET(m_window)), 1)), 420);
    // Done comes first and takes the focus: the list, focused, would select a row and so close.
    auto* top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_margin_start(top, 12);
    gtk_widget_set_margin_end(top, 6);
    gtk_widget_set_margin_top(top, 6);
    gtk_widget_set_margin_bottom(top, 6);
    auto* heading = gtk_label_new("Outline");
    gtk_widget_add_css_class(heading, "title-4");
    gtk_widget_set_hexpand(heading, TRUE);
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    auto* done = gtk_button_new_with_label("Done");
    m_sheetSignals.clear();
    m_sheetSignals.push_back(connectSignal(done, "clicked", [close] { close(); }));
    gtk_box_append(GTK_BOX(top), heading);
    gtk_box_append(GTK_BOX(top), done);
    gtk_box_append(GTK_BOX(content), top);
    gtk_widget_set_vexpand(m_sheetOutline->widget(), TRUE);
    gtk_box_append(GTK_BOX(content), m_sheetOutline->widget());
    m_outlineSheet = std::make_unique<AttachedSheet>(m_window, content, [this] { m_controller.window().closeOutlineOver(); });
}

void ReaderWindowContent::updateSteps()
{
    auto steps = m_controller.steps().get();
    gtk_widget_set_sensitive(GTK_WIDGET(m_back), steps.back);
    gtk_widget_set_sensitive(GTK_WIDGET(m_forward), steps.forward);
}

std::string ReaderWindowContent::documentTitle() const
{
    auto pointer = m_controller.selectedDocument();
    if (!pointer)
        return {};
    // The document on screen names the window, also while the next one selected loads: the title
    // never stands over another document's text.
    const auto& shown = m_parts->pane->state.get();
    if (const auto* location = shown.loadedLocation())
        return location->displayName;
    // The lock page knows its file even when the library has not listed its path yet.
    if (shown.kind == LoadState::Kind::accessLost && !shown.url.empty())
        return fileDisplayText(shown.url.filename().string());
    const auto& paths = m_controller.model().paths.get();
    if (auto found = paths.find(*pointer); found != paths.end())
        return fileDisplayText(std::filesystem::path(found->second).filename().string());
    return {};
}

std::string ReaderWindowContent::detailPage() const
{
    const char* name = gtk_stack_get_visible_child_name(m_detail);
    return name ? name : "";
}

bool ReaderWindowContent::sidebarShown() const
{
    return adw_flap_get_reveal_flap(m_flap);
}

bool ReaderWindowContent::inspectorShown() const
{
    return gtk_widget_get_visible(GTK_WIDGET(m_inspector)) && gtk_revealer_get_reveal_child(m_inspector);
}

std::string ReaderWindowContent::bannerText() const
{
    return gtk_widget_get_visible(GTK_WIDGET(m_banner)) ? gtk_label_get_text(m_bannerLabel) : "";
}

UndoManager& ReaderWindowContent::undoManager()
{
    return m_parts->undo;
}

DocumentDetail& ReaderWindowContent::pane()
{
    return *m_parts->pane;
}

LibrarySidebarView& ReaderWindowContent::librarySidebar()
{
    return *m_parts->sidebar;
}

LibraryListView& ReaderWindowContent::libraryList()
{
    return *m_parts->list;
}

ReaderWindowLibrary& ReaderWindowContent::libraryPrompts()
{
    return *m_parts->libraryPrompts;
}

std::vector<std::shared_ptr<EditorSession>> ReaderWindowContent::editorSessions()
{
    auto session = m_parts->pane ? m_parts->pane->editor.get() : nullptr;
    if (!session || session->atDesk().get())
        return {};
    return { session };
}

void ReaderWindowContent::keyTypedAsQuestionWent(GdkEvent* keyPress)
{
    if (m_parts->paneView)
        m_parts->paneView->loaded().keyTypedAsQuestionWent(keyPress);
}

std::vector<CloseGuard::HeldKeys> ReaderWindowContent::heldTyping()
{
    if (!m_parts->pane)
        return {};
    auto& pane = *m_parts->pane;
    // The editor open for the document says whether it autosaves; the setting does for one still opening.
    bool autosave = pane.settings().boolValue(DocumentDetail::autosaveKey, true);
    if (auto session = pane.loadedEditor())
        autosave = session->autosave() && session->autosave()->isEnabled();
    return { CloseGuard::HeldKeys { pane.heldTyping, autosave } };
}

}
