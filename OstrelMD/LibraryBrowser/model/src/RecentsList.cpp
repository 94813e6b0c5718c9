/*
 * Builds the rows for the recent files and the context menu of a row. Rows come from the model's
 * recents and pointer states, with RepeatedNames supplying a folder line where several files share
 * a name. Menu actions go out through the hooks or straight to AppModel, and those that go to the
 * model capture this, so the RecentsList must outlive the menus it hands out.
 */
#include <LibraryBrowser/RecentsList.h>

#include <LibraryBrowser/RepeatedNames.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/FileDisplayText.h>

namespace ostrel {

RecentsList::RecentsList(AppModel& model, UndoManager* undo, Hooks hooks)
    : m_model(model)
    , m_undo(undo)
    , m_hooks(std::move(hooks))
{
}

std::vector<RecentsList::Row> RecentsList::rows() const
{
    return rows(m_model.recents.get(), m_model.states.get());
}

std::vector<RecentsList::Row> RecentsList::rows(const std::vector<RecentFile>& recents,
    const std::unordered_map<Uuid, PointerState>& states)
{
    // The folder lines depend on every name in the list, so all items are gathered before the
    // first row is built.
    std::vector<RepeatedNames::Item> items;
    items.reserve(recents.size());
    for (const auto& file : recents)
        items.push_back({ file.pointerID, file.displayName, file.path });
    auto folders = RepeatedNames::folders(items);

    std::vector<Row> result;
    result.reserve(recents.size());
    for (const auto& file : recents) {
        Row row;
        row.pointerID = file.pointerID;
        row.title = file.displayName;
        row.symbol = "text-x-generic-symbolic";
        // An entry in states wins over what the recent file itself records. The file's own missing
        // mark counts only when the map has no entry for the pointer.
        if (auto state = states.find(file.pointerID); state != states.end())
            row.state = state->second;
        else if (file.state == RecentFile::State::missing)
            row.state = PointerState::missing;
        std::string path = fileDisplayText(file.path);
        row.path = row.state == PointerState::missing ? "No longer at " + path : path;
        row.remote = file.remote.has_value();
        if (auto folder = folders.find(file.pointerID); folder != folders.end())
            row.folder = folder->second;
        row.file = file;
        result.push_back(std::move(row));
    }
    return result;
}

const std::vector<Repo>& RecentsList::repos() const
{
    return m_model.github().recentRepos().get();
}

std::vector<MenuItem> RecentsList::menu(const Row& row)
{
    // The file and the hooks are copied because an action may run after the row passed in has
    // gone.
    const RecentFile file = row.file;
    auto hooks = m_hooks;
    std::vector<MenuItem> items;
    items.push_back(MenuItem::button("Open in New Window", [hooks, file] {
        if (hooks.openInNewWindow)
            hooks.openInNewWindow(file.pointerID);
    }));
    items.push_back(MenuItem::divider());
    // A labels entry appears only if the hook is set, whereas the other hooks are tested when
    // their action runs.
    if (m_hooks.labelsSubmenu)
        items.push_back(m_hooks.labelsSubmenu({ file.pointerID }));
    items.push_back(addToProject(row));
    // The two path actions are offered for local files only. For a missing file "Show in Files" is
    // disabled, but its path can still be copied.
    if (!file.remote) {
        items.push_back(MenuItem::button(
            "Show in Files",
            [hooks, file] {
                if (hooks.showInFiles)
                    hooks.showInFiles(file.path);
            },
            file.state != RecentFile::State::missing));
        items.push_back(MenuItem::button("Copy Path", [hooks, file] {
            if (hooks.copyText)
                hooks.copyText(file.path);
        }));
    }
    items.push_back(MenuItem::divider());
    items.push_back(MenuItem::button("Remove from Recents", [this, pointer = file.pointerID] { remove(pointer); }));
    return items;
}

// Packs the check, the add and the new-project step into callbacks, then lets the hook build the
// submenu or falls back to defaultAddToProjectSubmenu. Both builders get the same callbacks, so
// the behaviour does not depend on which one draws the menu.
MenuItem RecentsList::addToProject(const Row& row)
{
    Uuid pointer = row.pointerID;
    std::string suggested = suggestedProjectName(row.file.displayName);
    auto isAlreadyHere = [this, pointer](const Uuid& project, const std::optional<Uuid>& parent) {
        return isAlready(pointer, project, parent);
    };
    auto add = [this, pointer](const Uuid& project, const std::optional<Uuid>& parent) {
        m_model.addToProject(pointer, project, parent, m_undo);
    };
    auto newProject = [hooks = m_hooks, pointer, suggested] {
        // The request carries the pointer along, and LibrarySidebarModel::createProject adds the
        // pointer of a request to the project it makes.
        if (hooks.newProject)
            hooks.newProject({ Uuid::random(), suggested, pointer, {} });
    };
    if (m_hooks.addToProjectSubmenu)
        return m_hooks.addToProjectSubmenu(isAlreadyHere, add, newProject);
    return defaultAddToProjectSubmenu(m_model, isAlreadyHere, add, newProject);
}

void RecentsList::remove(const Uuid& pointer)
{
    try {
        m_model.store().removeRecent(pointer);
    } catch (...) {
        // The list is reloaded from the store either way.
    }
    // Runs after a failed removal too, so the list shows what the store really holds.
    m_model.loadRecents();
}

void RecentsList::openRepo(const Repo& repo)
{
    if (m_hooks.openGitHub)
        m_hooks.openGitHub(RepoTarget { repo.owner, repo.name, std::nullopt, std::nullopt });
}

// Looks only at the direct children of the given parent. A document inside a group therefore does
// not count as being at the project's top level, and can still be added there.
bool RecentsList::isAlready(const Uuid& pointer, const Uuid& project, const std::optional<Uuid>& parent)
{
    for (const auto& node : m_model.children(parent, project)) {
        if (node.pointerID == pointer)
            return true;
    }
    return false;
}

// Drops the last extension but keeps any folder part: "docs/notes.md" gives "docs/notes" and
// "a.tar.gz" gives "a.tar". In "docs/a.b/readme" the last dot is at 6, before the name starts at
// 9, so the text stays whole.
std::string RecentsList::suggestedProjectName(std::string_view displayName)
{
    std::size_t slash = displayName.rfind('/');
    std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    std::size_t dot = displayName.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string_view::npos || dot <= nameStart)
        return std::string(displayName);
    return std::string(displayName.substr(0, dot));
}

// Makes one submenu for each project, with "Top Level" first and the project's groups after it,
// then the entry for a new project. Whether a place is disabled is settled while the menu is
// built, so a menu kept open does not follow later changes in the tree.
MenuItem defaultAddToProjectSubmenu(AppModel& model, std::function<bool(const Uuid&, const std::optional<Uuid>&)> isAlready,
    std::function<void(const Uuid&, const std::optional<Uuid>&)> add, std::function<void()> newProject)
{
    std::vector<MenuItem> entries;
    for (const auto& project : model.projects.get()) {
        std::vector<MenuItem> places;
        // This helper captures by reference and is used only within its loop turn. The button's
        // action outlives the turn, so it takes copies of the project id and the parent.
        auto entry = [&](const std::string& title, const std::optional<Uuid>& parent) {
            Uuid id = project.id;
            places.push_back(MenuItem::button(title, [add, id, parent] {
                if (add)
                    add(id, parent);
            }, !(isAlready && isAlready(id, parent))));
        };
        entry("Top Level", std::nullopt);
        std::vector<AppModel::GroupChoice> groups;
        model.appendGroups(std::nullopt, 0, project.id, groups);
        // Depth is shown by two spaces a level, so a group at depth 2 is indented by four. A group
        // without a title reads "Group".
        for (const auto& group : groups)
            entry(std::string(static_cast<std::size_t>(group.depth) * 2, ' ') + group.group.title.value_or("Group"), group.group.id);
        entries.push_back(MenuItem::submenu(project.name, std::move(places)));
    }
    // With no projects the divider is left out, and the new-project entry stands alone.
    if (!entries.empty())
        entries.push_back(MenuItem::divider());
    entries.push_back(MenuItem::button("New Project\u2026", [newProject] {
        if (newProject)
            newProject();
    }));
    return MenuItem::submenu("Add to Project", std::move(entries));
}

}
