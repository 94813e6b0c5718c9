/*
 * Adapts AppModel to the library interface that OpenHandler works with. Scope and node lookups go
 * through m_queries, which reads the model by way of m_source; opening files and marking an
 * outside launch go to the model directly.
 */
#include <Shell/OpenModelLibrary.h>

#include <AppModel/AppModel.h>

namespace ostrel {

OpenModelLibrary::OpenModelLibrary(AppModel& model)
    : m_model(model)
    , m_source(model)
    , m_queries(m_source)
{
}

Uuid OpenModelLibrary::pointerID(const std::filesystem::path& file)
{
    // No bookmark: the store makes its own from the path.
    return m_model.store().pointerID(file, std::nullopt);
}

std::optional<LibraryScope> OpenModelLibrary::scope(const std::optional<Uuid>& selection)
{
    return m_queries.scope(selection);
}

std::optional<TreeNode> OpenModelLibrary::node(const Uuid& id)
{
    return m_queries.node(id);
}

std::optional<Uuid> OpenModelLibrary::openGitHubFile(const RepoFile& file)
{
    return m_model.openGitHubFile(file);
}

void OpenModelLibrary::markOpenedFromOutside()
{
    m_model.openedFromOutside = true;
}

}
