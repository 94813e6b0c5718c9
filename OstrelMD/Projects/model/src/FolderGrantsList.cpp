#include <Projects/FolderGrantsList.h>

#include <LibraryBrowser/AppModelLibrarySource.h>
#include <LibraryBrowser/LibraryQueries.h>

#include <algorithm>

namespace ostrel {

std::string FolderGrantsList::usageLine(const FolderGrant& grant)
{
    std::vector<std::string> parts;
    if (grant.watched)
        parts.push_back("Watched in a project");
    if (grant.files == 1)
        parts.push_back("Used by 1 file");
    else if (grant.files > 1)
        parts.push_back("Used by " + std::to_string(grant.files) + " files");
    if (parts.empty())
        return "Not used by any file";
    std::string line;
    for (const auto& part : parts) {
        if (!line.empty())
            line += ". ";
        line += part;
    }
    return line;
}

std::string FolderGrantsList::shownPath(const FolderGrant& grant) const
{
    return abbreviatedPath(grant.path, homeFolderPath());
}

void FolderGrantsList::load()
{
    try {
        m_grants = m_model.store().folderGrants();
    } catch (const std::exception&) {
        m_grants.clear();
    }
    if (m_selected && !selectedGrant())
        m_selected.reset();
}

void FolderGrantsList::add(const std::filesystem::path& folder)
{
    try {
        (void)m_model.store().addRoot(folder);
        m_model.reconcile(std::nullopt);
    } catch (const std::exception& error) {
        m_log.error("Folder not granted: %{public}s", error.what());
    }
    load();
}

const FolderGrant* FolderGrantsList::selectedGrant() const
{
    if (!m_selected)
        return nullptr;
    auto found = std::find_if(m_grants.begin(), m_grants.end(), [&](const FolderGrant& grant) { return grant.id == *m_selected; });
    return found == m_grants.end() ? nullptr : &*found;
}

bool FolderGrantsList::canRemove() const
{
    const auto* grant = selectedGrant();
    return grant && grant->files == 0 && !grant->watched;
}

std::string FolderGrantsList::removeHelpText() const
{
    const auto* grant = selectedGrant();
    return grant && (grant->files > 0 || grant->watched) ? inUseHelp : removeHelp;
}

void FolderGrantsList::removeSelected()
{
    const auto* grant = selectedGrant();
    if (!grant)
        return;
    try {
        m_model.store().removeGrant(grant->id);
    } catch (const std::exception& error) {
        m_log.error("Folder kept: %{public}s", error.what());
    }
    load();
}

}
