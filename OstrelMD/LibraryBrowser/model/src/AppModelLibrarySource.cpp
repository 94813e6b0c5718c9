/*
 * Answers the library's questions about tree levels, pointers, paths and labels from the app
 * model. Two lookups keep results between calls: tree levels sit in the model's own cache and
 * count for one tree revision, while a path-to-pointer index sits here and is rebuilt when the
 * folders revision changes. The other calls read the model's current values and return an empty
 * answer when it holds nothing for the given id.
 */
#include <LibraryBrowser/AppModelLibrarySource.h>

#include <MovedAndMissing/HomePaths.h>

#include <cstdlib>
#include <exception>

namespace ostrel {

AppModelLibrarySource::AppModelLibrarySource(AppModel& model)
    : m_model(model)
    , m_home(ostrel::homeFolderPath())
{
}

std::vector<TreeNode> AppModelLibrarySource::children(const std::optional<Uuid>& parent, const Uuid& project)
{
    // A changed tree revision drops all cached levels at once, so a level read before the change
    // is not served after it.
    if (m_model.childrenRevision != m_model.treeRevision.get()) {
        m_model.childrenCache.clear();
        m_model.childrenRevision = m_model.treeRevision.get();
    }
    AppModel::ChildrenKey key { parent, project };
    if (auto found = m_model.childrenCache.find(key); found != m_model.childrenCache.end())
        return found->second;
    try {
        auto nodes = m_model.store().children(parent, project);
        m_model.childrenCache.emplace(key, nodes);
        return nodes;
    } catch (const std::exception&) {
        // A failed read looks like an empty level but leaves no cache entry, so the next call asks
        // the store again.
        return {};
    }
}

// The result points into the model's cache, which children() clears after a tree change, so use it
// at once and don't hold on to it.
const std::vector<TreeNode>* AppModelLibrarySource::cachedChildren(const std::optional<Uuid>& parent, const Uuid& project)
{
    AppModel::ChildrenKey key { parent, project };
    if (m_model.childrenRevision == m_model.treeRevision.get()) {
        if (auto found = m_model.childrenCache.find(key); found != m_model.childrenCache.end())
            return &found->second;
    }
    // Fills the cache on a miss; a level the store cannot list is not cached.
    children(parent, project);
    auto found = m_model.childrenCache.find(key);
    return found == m_model.childrenCache.end() ? nullptr : &found->second;
}

std::optional<std::string> AppModelLibrarySource::chosenFolderPath(const Uuid& id) const
{
    auto found = m_model.folderPaths.find(id);
    return found == m_model.folderPaths.end() ? std::nullopt : std::optional(found->second);
}

std::optional<Uuid> AppModelLibrarySource::pointerAtPath(const std::string& path) const
{
    if (m_pointersRevision != m_model.foldersRevision) {
        m_pointersByPath.clear();
        // When two pointers share a path, emplace keeps the first one met.
        for (const auto& [pointer, pointerPath] : m_model.paths.get())
            m_pointersByPath.emplace(pointerPath, pointer);
        m_pointersRevision = m_model.foldersRevision;
    }
    auto found = m_pointersByPath.find(path);
    return found == m_pointersByPath.end() ? std::nullopt : std::optional(found->second);
}

std::set<Uuid> AppModelLibrarySource::libraryLabels(const Uuid& pointer) const
{
    auto found = m_model.labelsByPointer.get().find(pointer);
    return found == m_model.labelsByPointer.get().end() ? std::set<Uuid> {} : found->second;
}

std::vector<std::string> AppModelLibrarySource::shownLabelNames(const Uuid& pointer) const
{
    // Label names follow the order of the model's label list, not of the carried set; the file's
    // own tags come after them.
    std::vector<std::string> names;
    auto carried = libraryLabels(pointer);
    for (const auto& label : m_model.labels.get()) {
        if (carried.contains(label.id))
            names.push_back(label.name);
    }
    if (auto tags = m_model.fileTags.get().find(pointer); tags != m_model.fileTags.get().end())
        names.insert(names.end(), tags->second.begin(), tags->second.end());
    return names;
}

}
