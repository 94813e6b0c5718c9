#include <LibraryBrowser/LibrarySidebarModel.h>

#include <LibraryBrowser/LibraryScope.h>

#include <AppModel/AppModel.h>

#include <algorithm>

namespace ostrel {

LibrarySidebarModel::LibrarySidebarModel(AppModel& model, Settings& settings, Observable<std::optional<Uuid>>& selection,
    UndoManager* undo)
    : m_model(model)
    , m_settings(settings)
    , m_selection(selection)
    , m_undo(undo)
    , m_lastSelection(selection.get())
    , m_selectionPlaces(placesOf(m_lastSelection))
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
    m_selectionPlaces = placesOf(selection);
    m_model.focusNode(selection);
    if (selection)
        m_model.rememberChosenFolder(*selection);
}

std::vector<Uuid> LibrarySidebarModel::placesOf(const std::optional<Uuid>& selection) const
{
    std::vector<Uuid> nodes;
    if (!selection)
        return nodes;
    for (const auto& project : m_model.places(*selection)) {
        for (const auto& node : m_model.places(*selection, project.id, std::nullopt))
            nodes.push_back(node.id);
    }
    return nodes;
}

// A place the chosen document has just been given (added to a project, dropped, put back by
// Undo) takes the focus, as the tree shows it chosen, whether or not the document stood
// somewhere before: the move commands then move what was just made. A focused node that was
// removed gives way to the chosen document's first place, or to none: the move commands never
// name a node that is gone. Other changes leave the focus where it is.
void LibrarySidebarModel::treeChanged()
{
    auto places = placesOf(m_lastSelection);
    auto added = std::find_if(places.begin(), places.end(), [this](const Uuid& node) {
        return std::find(m_selectionPlaces.begin(), m_selectionPlaces.end(), node) == m_selectionPlaces.end();
    });
    std::optional<Uuid> made;
    if (added != places.end())
        made = *added;
    m_selectionPlaces = std::move(places);
    if (made) {
        m_model.focusedNode.set(made);
        return;
    }
    if (auto node = m_model.focusedNode.get(); node && !m_model.findNode(*node)) {
        m_model.focusedNode.set(std::nullopt);
        m_model.focusNode(m_lastSelection);
    }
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
