/*
 * Holds the state behind a GitHub repository browser and builds the small texts and menus shown
 * with it. Typed text goes through parseRepoEntry() and becomes the first element of a navigation
 * path, which push() and pop() then grow and shrink. Changes to the path end in notify(), while
 * picking a file hands it to the open callback and then closes the browser.
 */
#include <LibraryBrowser/GitHubBrowserModel.h>

#include "BlankText.h"

namespace ostrel {

GitHubBrowserModel::GitHubBrowserModel(std::optional<RepoTarget> start, std::function<void(const RepoFile&)> open)
    : m_start(std::move(start))
    , m_open(std::move(open))
{
}

bool GitHubBrowserModel::canOpenEntry() const
{
    return !isBlank(entry);
}

void GitHubBrowserModel::openEntry()
{
    // A failed parse stores its error and leaves the path as it was; a good one clears the error
    // and starts a new path of one element.
    auto parsed = parseRepoEntry(entry);
    if (!parsed.target) {
        m_entryError = parsed.error;
        notify();
        return;
    }
    m_entryError.reset();
    m_path = { *parsed.target };
    notify();
}

void GitHubBrowserModel::push(RepoTarget target)
{
    m_path.push_back(std::move(target));
    notify();
}

void GitHubBrowserModel::pop()
{
    if (m_path.empty())
        return;
    m_path.pop_back();
    notify();
}

void GitHubBrowserModel::appear()
{
    // The start target is used once: after the reset below, a path popped back to empty stays
    // empty on the next call.
    if (!m_start || !m_path.empty())
        return;
    m_path = { *m_start };
    m_start.reset();
    notify();
}

void GitHubBrowserModel::pick(const RepoFile& file)
{
    if (m_open)
        m_open(file);
    if (dismiss)
        dismiss();
}

void GitHubBrowserModel::notify()
{
    if (changed)
        changed();
}

MenuItem remoteFileMenu(const RepoFile& file, const std::vector<ProjectSummary>& projects,
    std::function<void(const RepoFile&, const Uuid&)> add)
{
    if (projects.empty())
        return MenuItem::button("Add to Project", {}, /*enabled=*/false);
    std::vector<MenuItem> entries;
    for (const auto& project : projects) {
        // Each action keeps its own copies of the callback, file and project id, as it runs after
        // this function has returned.
        entries.push_back(MenuItem::button(project.name, [add, file, id = project.id] {
            if (add)
                add(file, id);
        }));
    }
    return MenuItem::submenu("Add to Project", std::move(entries));
}

std::string repoSymbol(const Repo& repo)
{
    return repo.isPrivate ? "changes-prevent-symbolic" : "accessories-dictionary-symbolic";
}

std::string repoAccessibleLabel(const Repo& repo)
{
    return repo.fullName() + (repo.isPrivate ? ", private" : "");
}

std::optional<std::string> repoDetail(const Repo& repo)
{
    if (!repo.description || repo.description->empty())
        return std::nullopt;
    return repo.description;
}

}
