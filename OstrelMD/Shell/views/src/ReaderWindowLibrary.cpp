/*
 * Joins one window's sidebar, list, label and project views to the controller, the window registry
 * and the prompts they share. The option and hook builders hand the views callbacks that lead back
 * here; attach() then stores the views, makes the prompts and subscribes to the models. From there
 * requests come in through take(), while focus and column changes lead to
 * publishSidebarCommands(), which offers or withdraws the menu commands. Much of this relies on
 * state that attach() sets: the undo manager, the sidebar and the project tree.
 */
#include <Shell/ReaderWindowLibrary.h>

#include <Shell/WindowRegistry.h>

#include <AppModel/AppModel.h>
#include <Focus/FocusedAction.h>
#include <Focus/FocusedValues.h>
#include <LibraryBrowser/LibraryDocumentActions.h>
#include <LibraryBrowser/LibraryListView.h>
#include <LibraryBrowser/LibrarySidebarModel.h>
#include <MovedAndMissing/SidebarPrompts.h>
#include <Projects/AddToProjectSubmenu.h>
#include <Projects/LabelPromptsView.h>
#include <Projects/LabelsSectionView.h>
#include <Projects/LabelsSubmenu.h>
#include <Projects/LibraryMenuPrompts.h>
#include <Projects/LibraryMenuPromptsView.h>
#include <Projects/ListFilterMenus.h>
#include <Projects/NewLabelSheet.h>
#include <Projects/NewProjectPromptView.h>
#include <Projects/ProjectsSectionView.h>
#include <Projects/ShareMenuView.h>
#include <Projects/ShareablePointer.h>

#include <adwaita.h>

namespace ostrel {

namespace {

// Rename leaves the switch by break and shares the final return, so a value outside the
// enumerators also becomes a rename. With no default label, the compiler can warn when a new
// enumerator has no case.
FileCommandRequest::Kind fileCommandKind(DocumentMenu::FileCommand command)
{
    switch (command) {
    case DocumentMenu::FileCommand::move:
        return FileCommandRequest::Kind::move();
    case DocumentMenu::FileCommand::duplicate:
        return FileCommandRequest::Kind::duplicate();
    case DocumentMenu::FileCommand::trash:
        return FileCommandRequest::Kind::trash();
    case DocumentMenu::FileCommand::rename:
        break;
    }
    return FileCommandRequest::Kind::rename();
}

}

ReaderWindowLibrary::ReaderWindowLibrary(GtkWindow* window, ReaderWindowController& controller,
    ReaderWindowServices& services, WindowRegistry& registry)
    : m_window(window)
    , m_controller(controller)
    , m_services(services)
    , m_registry(registry)
    , m_grants(services.fileLibrary, services.services.pool)
    , m_labelPrompts(std::make_unique<LabelPromptsView>(window, services.model))
{
}

// What can still call into this object goes first: the focus signal, the idle source and the
// subscriptions, whose callbacks use the prompts reset further down. The published commands hold a
// raw pointer to the sidebar's model, so they are withdrawn too, but only if attach() ran, since
// m_sidebar is set there. m_menuPromptsView was built on a reference to *m_menuPrompts and is
// reset here ahead of it.
ReaderWindowLibrary::~ReaderWindowLibrary()
{
    m_focusChanged = {};
    if (m_refocusSource)
        g_source_remove(m_refocusSource);
    m_subscriptions.clear();
    if (m_sidebar) {
        m_controller.focusedValues().withdraw(FocusedKey::newProject);
        m_controller.focusedValues().withdraw(FocusedKey::moveInLibrary);
    }
    m_filterMenus.reset();
    m_menuPromptsView.reset();
    m_newProject.reset();
}

// Fills in three of the sidebar's actions and leaves the others as the caller set them. The
// submenus are built when they are asked for, so this may run before attach(): labelsSubmenu()
// reads m_undo only at that moment. The pointers are already known here, hence the null
// makePointers.
void ReaderWindowLibrary::completeSidebarActions(LibrarySidebarActions& actions)
{
    actions.openInNewWindow = [this](const Uuid& pointer) { m_registry.open(Scene::reader, pointer); };
    actions.labelsSubmenu = [this](std::vector<Uuid> pointers) { return labelsSubmenu(std::move(pointers), nullptr); };
    actions.addToProjectSubmenu = [this](auto isAlready, auto add, auto newProject) {
        return AddToProjectSubmenu { std::move(isAlready), std::move(add), std::move(newProject) }.menu(m_services.model);
    };
}

ProjectsSectionViewOptions ReaderWindowLibrary::projectOptions(LibrarySidebarView& sidebar)
{
    ProjectsSectionViewOptions options;
    // The project section gets the address of the sidebar's own prompts, so the sidebar has to
    // outlive the view that uses these options.
    options.sharedPrompts = &sidebar.prompts();
    options.textSize = m_services.textSize;
    options.openWindow = [this](const Uuid& pointer) { m_registry.open(Scene::reader, pointer); };
    options.labelsSubmenu = [this](std::vector<Uuid> pointers, std::function<std::vector<Uuid>()> makePointers) {
        return labelsSubmenu(std::move(pointers), std::move(makePointers));
    };
    return options;
}

FoldersSectionViewOptions ReaderWindowLibrary::folderOptions()
{
    FoldersSectionViewOptions options;
    options.openWindow = [this](const Uuid& pointer) { m_registry.open(Scene::reader, pointer); };
    // File commands from the folder section go into the controller's fileRequest, the same place
    // take() puts those from the list, so both are carried out along one path.
    options.fileCommand = [this](const FileCommandRequest& request) { m_controller.fileRequest().set(request); };
    options.textSize = m_services.textSize;
    return options;
}

LabelsSection::Prompts ReaderWindowLibrary::labelPrompts()
{
    return m_labelPrompts->prompts();
}

MenuItem ReaderWindowLibrary::labelsSubmenu(std::vector<Uuid> pointers, std::function<std::vector<Uuid>()> makePointers)
{
    // m_undo is read on each call, so a menu built after attach() gets the window's undo manager
    // even when the callback leading here was made earlier.
    return LabelsSubmenu { std::move(pointers), std::move(makePointers) }.menu(m_services.model, m_undo);
}

std::vector<MenuItem> ReaderWindowLibrary::shareItems(const Uuid& pointer, const std::string& name)
{
    // The document is resolved when a service is chosen, so a file moved since the menu opened
    // is found where it is now.
    auto failed = [this](const std::string& text) { ShareMenuView::showFailure(m_window, text); };
    // The PointerShare is a copy held by the lambda, because the pointer and name arguments are
    // references that may be gone when a service is chosen. A failure is shown in the window and
    // ends as nullopt, so the exception doesn't leave the menu callback and both commands below
    // simply do nothing.
    auto resolve = [this, failed, share = PointerShare { pointer, name }]() -> std::optional<ShareablePointer> {
        try {
            return share.resolve(m_services.model);
        } catch (const std::exception& error) {
            failed(error.what());
        }
        return std::nullopt;
    };
    return ShareCommands::menu(
        [this, resolve, failed] {
            if (auto document = resolve())
                ShareMenuView::copy(GTK_WIDGET(m_window), *document, m_services.services.pool, failed);
        },
        [resolve, failed] {
            if (auto document = resolve())
                ShareMenuView::email(*document, failed);
        });
}

DocumentMenuHooks ReaderWindowLibrary::listHooks()
{
    DocumentMenuHooks hooks;
    hooks.canChangeFiles = [this](const std::string& path) { return m_grants.canChangeFiles(path); };
    hooks.addToProjectSubmenu = [this](auto isAlready, auto add, auto newProject) {
        return AddToProjectSubmenu { std::move(isAlready), std::move(add), std::move(newProject) }.menu(m_services.model);
    };
    hooks.labelsSubmenu = [this](std::vector<Uuid> pointers, std::function<std::vector<Uuid>()> makePointers) {
        return labelsSubmenu(std::move(pointers), std::move(makePointers));
    };
    hooks.openInNewWindow = [this](const Uuid& pointer) { m_registry.open(Scene::reader, pointer); };
    hooks.shareItems = [this](const Uuid& pointer, const std::string& name) { return shareItems(pointer, name); };
    // This copies the pointer as it is now, unlike the callbacks above, which read m_undo when
    // called. attach() must therefore set m_undo before it calls listHooks().
    hooks.undoManager = m_undo;
    return hooks;
}

// The stored pointers come first because the later steps use them: publishSidebarCommands()
// dereferences m_sidebar, followFocus() compares with m_projectTree, and listHooks() copies
// m_undo. The views are kept by raw pointer and must stay alive while this object can still be
// called. A second call would add its subscriptions to those of the first.
void ReaderWindowLibrary::attach(LibrarySidebarView& sidebar, LibraryListView& list, LabelsSectionView& labels,
    ProjectsSectionView& projects, UndoManager* undoManager)
{
    m_undo = undoManager;
    m_sidebar = &sidebar;
    m_projects = &projects;
    m_projectTree = projects.widget();
    labels.setUndoManager(undoManager);
    m_labelPrompts->setUndoManager(undoManager);
    m_newLabel = std::make_unique<NewLabelPrompt>(m_window, m_services.model, undoManager);
    m_menuPrompts = std::make_unique<LibraryMenuPrompts>(m_services.model, undoManager);
    m_menuPromptsView = std::make_unique<LibraryMenuPromptsView>(m_window, *m_menuPrompts);

    // The sidebar's "New Project…" and the list's Add to Project › New Project… both leave their
    // request with the sidebar; one prompt asks for the name and the sidebar makes the project.
    auto& requests = sidebar.model().newProject;
    // The last callback clears the request in the sidebar's model. The observer below then passes
    // nullopt to the prompt, so model and prompt stay in step.
    m_newProject = std::make_unique<NewProjectPromptView>(m_window,
        [&sidebarModel = sidebar.model()](const std::string& name, const NewProjectRequest& request) {
            sidebarModel.createProject(name, request);
        },
        [&requests] { requests.set(std::nullopt); });
    m_subscriptions.push_back(requests.observe([this](const std::optional<NewProjectRequest>& request) {
        m_newProject->setRequest(request);
    }));
    // A request left with the sidebar before this subscription existed is handed over here.
    m_newProject->setRequest(requests.get());
    publishSidebarCommands();
    // Both inputs of publishSidebarCommands() that live in models are watched here; the third,
    // whether the tree has the keyboard, comes through followFocus().
    m_subscriptions.push_back(m_controller.columnVisibility().observe(
        [this](const ReaderWindowController::ColumnVisibility&) { publishSidebarCommands(); }));
    m_subscriptions.push_back(m_services.model.focusedNode.observe(
        [this](const std::optional<Uuid>&) { publishSidebarCommands(); }));
    m_focusChanged = connectSignal(m_window, "notify::focus-widget", [this] { followFocus(); });
    // The notify signal reports only later changes, so the widget that already has the focus is
    // looked at once by hand.
    followFocus();

    list.setMenuHooks(listHooks());
    m_filterMenus = std::make_unique<ListFilterMenus>(m_services.model, list.model());
    list.setFilterMenu(m_filterMenus->widget());
    m_subscriptions.push_back(list.documentActions().request.observe([this](const std::optional<LibraryListRequest>& request) {
        if (request)
            take(*request);
    }));
}

namespace {

// The list has read the file already: the sheet exports that text, never a later one.
ExportRequest exportRequest(const listrequest::Export& asked)
{
    ExportRequest request;
    request.id = asked.id;
    request.location = asked.location;
    request.document = ReaderDocument { asked.markdown, asked.identity, asked.location.url };
    request.format = asked.format;
    return request;
}

}

void ReaderWindowLibrary::followFocus()
{
    GtkWidget* focus = gtk_window_get_focus(m_window);
    // m_treeFocused still holds the last settled answer, so this is true only when the focus
    // vanished while it counted as being in the tree.
    if (!focus && m_treeFocused)
        refocusTreeSoon();
    // An open menu of the menu bar holds the keyboard for the time being, and a row made anew
    // leaves it with nothing: what held it before still counts, so that the Edit menu's items
    // work from the mouse and one move can follow another.
    if (!focus || gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER_MENU_BAR))
        return;
    // gtk_widget_is_ancestor() is false for a widget and itself, so focus on the tree's own widget
    // needs the separate comparison.
    bool inTree = m_projectTree && (focus == m_projectTree || gtk_widget_is_ancestor(focus, m_projectTree));
    if (inTree == m_treeFocused)
        return;
    // For example, a row takes the focus and this becomes true, so the move command may be
    // published. Opening the Edit menu returns early above and changes nothing. A click into the
    // list then gives false, and the command is withdrawn.
    m_treeFocused = inTree;
    publishSidebarCommands();
}

// A command that rebuilds the tree (File › Add to Project, a move) takes away the row that had the
// keyboard, and the keyboard went nowhere: it goes back to the tree, onto the row shown chosen
// when there is one, where the move keys act.
void ReaderWindowLibrary::refocusTreeSoon()
{
    // One pending source is enough, however often the focus is lost before the loop is idle.
    if (m_refocusSource)
        return;
    // Waiting for idle lets the command that is rebuilding the tree finish first. The source holds
    // a raw pointer to this object, which is why the destructor removes it.
    m_refocusSource = g_idle_add(+[](gpointer data) -> gboolean {
        auto* self = static_cast<ReaderWindowLibrary*>(data);
        // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first. A stale id
        // would block later calls at the guard above and make the destructor remove a source that
        // no longer exists.
        self->m_refocusSource = 0;
        // Things may have changed since the source was queued: focus that has settled elsewhere is
        // not stolen, and a tree that is hidden is left alone.
        if (gtk_window_get_focus(self->m_window) || !self->m_projectTree || !gtk_widget_get_mapped(self->m_projectTree))
            return G_SOURCE_REMOVE;
        // Without a chosen row, moving forward into the tree lets GTK pick the first widget that
        // accepts the focus.
        if (!self->m_projects->focusChosenRow())
            gtk_widget_child_focus(self->m_projectTree, GTK_DIR_TAB_FORWARD);
        return G_SOURCE_REMOVE;
    }, this);
}

// File › New Project… while the sidebar shows; Edit › Move Up/Down in Project while the keyboard
// is in a project tree and the tree has a focused node.
void ReaderWindowLibrary::publishSidebarCommands()
{
    auto& values = m_controller.focusedValues();
    auto* sidebar = &m_sidebar->model();
    if (m_controller.columnVisibility().get() == ReaderWindowController::ColumnVisibility::all)
        values.publish(FocusedKey::newProject, FocusedAction<> { std::string("newProject"), [sidebar] { sidebar->requestNewProject(); } });
    else
        values.withdraw(FocusedKey::newProject);
    // canMoveInLibrary() is asked now, not when the menu item is used, so a change of the focused
    // node has to bring us back here.
    if (m_treeFocused && sidebar->canMoveInLibrary())
        values.publish(FocusedKey::moveInLibrary, std::function<void(int)>([sidebar](int step) { sidebar->moveInLibrary(step); }));
    else
        values.withdraw(FocusedKey::moveInLibrary);
}

// The branch is picked at compile time from the request's type. A new request type without a
// branch still compiles and is silently ignored, so add one here with it.
void ReaderWindowLibrary::take(const LibraryListRequest& request)
{
    std::visit(
        [this](const auto& asked) {
            using Asked = std::decay_t<decltype(asked)>;
            if constexpr (std::is_same_v<Asked, listrequest::FileCommand>) {
                m_controller.fileRequest().set(
                    FileCommandRequest::forDocument(fileCommandKind(asked.kind), asked.pointer, asked.folder / asked.name));
            } else if constexpr (std::is_same_v<Asked, listrequest::RenameInProject>) {
                m_menuPromptsView->renameInProject(asked.node);
            } else if constexpr (std::is_same_v<Asked, listrequest::NewProject>) {
                // Setting the model's request wakes the observer from attach(), which shows the
                // name prompt. The list's documents go in the last field; the third, which
                // ReaderWindowPane fills with a single pointer, stays empty.
                m_sidebar->model().newProject.set(NewProjectRequest { asked.id, asked.suggestedName, std::nullopt, asked.pointers });
            } else if constexpr (std::is_same_v<Asked, listrequest::Locate>) {
                m_sidebar->prompts().setLocating(LocateRequest { asked.pointer, asked.name });
            } else if constexpr (std::is_same_v<Asked, listrequest::Relink>) {
                m_menuPromptsView->relink(asked.pointer, asked.folder);
            } else if constexpr (std::is_same_v<Asked, listrequest::RemoveFromLibrary>) {
                m_sidebar->prompts().setRemovingFromLibrary(
                    LibraryRemoval { asked.removal.id, asked.removal.pointers, asked.removal.name });
            } else if constexpr (std::is_same_v<Asked, listrequest::Export>) {
                // exportDocument and previewFile are optional: while one is unset, its request is
                // dropped.
                if (exportDocument)
                    exportDocument(exportRequest(asked));
            } else if constexpr (std::is_same_v<Asked, listrequest::QuickLook>) {
                if (previewFile)
                    previewFile(asked.file);
            }
        },
        request);
}

}
