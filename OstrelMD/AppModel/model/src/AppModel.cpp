/*
 * Sets up and ends the application model, and holds the reload steps that follow a change to the
 * store. Construction installs write rules on the observed properties and then runs start-up.
 * Through those rules a property write raises a revision counter or empties the children cache, so
 * data derived from the properties can tell that it is stale. The reloads copy store values into
 * the properties; a failed read is caught here and leaves an old or empty value.
 */
#include <AppModel/AppModel.h>

#include "AppModelBackground.h"
#include "AppModelPrivate.h"

#include <set>

namespace ostrel {

namespace {

std::set<std::string> pathsOf(const std::vector<RecentFile>& files)
{
    std::set<std::string> paths;
    for (const auto& file : files)
        paths.insert(file.path);
    return paths;
}

}

const char* AppModel::RestoreError::what() const noexcept
{
    switch (m_code) {
    case Code::noHistory:
        return "AppModel: there is no version history";
    case Code::changed:
        return "AppModel: the file changed before the version could be restored";
    }
    return "AppModel: restore failed";
}

AppModel::AppModel(const AppServices& services)
    : AppModel(services, Injected {})
{
}

AppModel::AppModel(const AppServices& services, Injected injected)
    : m_services(services)
    , m_background(std::make_unique<Background>())
{
    // Must come before start-up, so that any property start-up writes already runs its rule.
    installWriteRules();
    runStartup(std::move(injected));
}

AppModel::~AppModel()
{
    *m_alive = false;
    // The application lets its model go when it quits, possibly before the quit observer ran.
    flushWrites();
}

void AppModel::installWriteRules()
{
    // Only the set of paths counts: reordering a.md, b.md to b.md, a.md leaves foldersRevision
    // alone, so a cached folder tree stays valid.
    recents.setWriteRule([this](const std::vector<RecentFile>& before, const std::vector<RecentFile>& after) {
        if (pathsOf(before) != pathsOf(after))
            ++foldersRevision;
    });
    fileTags.setWriteRule([this](const auto&, const auto&) { ++labelsRevision; });
    paths.setWriteRule([this](const auto&, const auto&) {
        childrenCache.clear();
        ++foldersRevision;
    });
    listings.setWriteRule([this](const auto&, const auto&) { ++foldersRevision; });
}

std::optional<std::string> AppModel::storeFailureMessage() const
{
    if (!m_storeFailure)
        return std::nullopt;
    return "The library could not be opened, so this session uses an empty library that is not saved. "
           "The library file was left as it was. ("
        + *m_storeFailure + ")";
}

void AppModel::loadRecents()
{
    try {
        remoteFiles.set(m_store->remoteFiles());
    } catch (const std::exception&) {
        // Keeps the GitHub documents it had.
    }
    try {
        recents.set(m_store->recents());
    } catch (const std::exception& error) {
        m_log.error("Recents failed: %{public}s", error.what());
    }
}

void AppModel::reloadProjects()
{
    try {
        remoteFiles.set(m_store->remoteFiles());
    } catch (const std::exception&) {
        // Keeps the GitHub documents it had.
    }
    projects.set(appmodel::readOr([&] { return m_store->projects(); }, std::vector<ProjectSummary> {}));
    // The project list may compare equal after a change inside a tree; the raised revision still
    // outdates the cached folder tree.
    treeRevision.set(treeRevision.get() + 1);
}

}
