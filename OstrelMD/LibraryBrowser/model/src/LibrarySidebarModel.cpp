#include <LibraryBrowser/LibrarySidebarModel.h>

#include <LibraryBrowser/LibraryScope.h>

#include <AppModel/AppModel.h>

namespace ostrel {

LibrarySidebarModel::LibrarySidebarModel(AppModel& model, Settings& settings, Observable<std::optional<Uuid>>& selection,
    UndoManager* undo)
    : m_model(model)
    , m_settings(settings)
    , m_selection(selection)
    , m_undo(undo)
    , m_lastSelection(selection.get())
    , m_selectionPlaced(isPlaced(m_lastSelection))
{
    // The selection may be an observable that tells of every write: only a new value counts.
    m_selectionChanges = m_selection.observe([this](const std::optional<Uuid>& value) { selectionChanged(value); });
    m_tabChanges = m_settings.observe(tabKey, [this](std::string_view) {
        if (tabChanged)
            tabChanged();
    });
    m_treeChanges = m_model.treeRevision.observe([this](const std::int64_t&) { treeChanged(); });
}

LibrarySidebarModel::~LibrarySidebarModel() = default;

SidebarTab LibrarySidebarModel::tab() const
{
    return sidebarTabFromRawValue(m_settings.stringValue(tabKey, "library")).value_or(SidebarTab::library);
}

void LibrarySidebarModel::setTab(SidebarTab tab)
{
    m_settings.setString(tabKey, rawValue(tab));
}

bool LibrarySidebarModel::isSelected(const std::optional<Uuid>& selection, const Uuid& rowID)
{
    return selection.value_or(LibraryScope::homeID()) == rowID;
}

void LibrarySidebarModel::selectionChanged(const std::optional<Uuid>& selection)
{
    if (selection == m_lastSelection)
        return;
    m_lastSelection = selection;
    m_selectionPlaced = isPlaced(selection);
    m_model.focusNode(selection);
    if (selection)
        m_model.rememberChosenFolder(*selection);
}

bool LibrarySidebarModel::isPlaced(const std::optional<Uuid>& selection) const
{
    return selection && !m_model.places(*selection).empty();
}

// A chosen document just added to a project (its row chosen again changes no selection) gets
// the focus then, or the focus stays on the node chosen before it and a move moves that one.
// Only a first node counts: a document already placed keeps the node chosen for it. A focused
// node that was removed gives way to the chosen document's first place, or to none: the move
// commands never name a node that is gone.
void LibrarySidebarModel::treeChanged()
{
    if (auto node = m_model.focusedNode.get(); node && !m_model.hasNode(*node)) {
        m_model.focusedNode.set(std::nullopt);
        m_model.focusNode(m_lastSelection);
    }
    const bool placed = isPlaced(m_lastSelection);
    const bool justPlaced = placed && !m_selectionPlaced;
    m_selectionPlaced = placed;
    if (justPlaced)
        m_model.focusNode(m_lastSelection);
}

std::vector<MenuItem> LibrarySidebarModel::addMenu(const AddActions& actions)
{
    auto call = [](const std::function<void()>& action) {
        return [action] {
            if (action)
                action();
        };
    };
    auto openGitHub = actions.openGitHub;
    return {
        MenuItem::button("New File", call(actions.newFile)),
        MenuItem::button("Open File\u2026", call(actions.openFile)),
        MenuItem::button("Add Folder\u2026", call(actions.addFolder)),
        MenuItem::button("Open from GitHub\u2026", [openGitHub] {
            if (openGitHub)
                openGitHub(std::nullopt);
        }),
        MenuItem::button("Convert Word Document\u2026", call(actions.convertWord)),
        MenuItem::divider(),
        MenuItem::button("New Project\u2026", [this] { requestNewProject(); }),
    };
}

void LibrarySidebarModel::requestNewProject()
{
    newProject.set(NewProjectRequest { Uuid::random(), "", std::nullopt, {} });
}

void LibrarySidebarModel::createProject(const std::string& name, const NewProjectRequest& request)
{
    auto project = m_model.createProject(name, m_undo);
    if (!project)
        return;
    auto placed = request.pointers;
    if (request.pointer)
        placed.push_back(*request.pointer);
    for (const auto& pointer : placed)
        m_model.addToProject(pointer, *project, std::nullopt, m_undo);
}

bool LibrarySidebarModel::canMoveInLibrary() const
{
    return m_model.focusedNode.get().has_value();
}

void LibrarySidebarModel::moveInLibrary(int step)
{
    if (auto node = m_model.focusedNode.get())
        m_model.moveNode(*node, step, m_undo);
}

}
