#include "HomePointers.h"

#include <AppModel/AppModel.h>
#include <LibraryBrowser/AppModelLibrarySource.h>

#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ostrel {

namespace {

class HomeWalk {
public:
    explicit HomeWalk(AppModel& model)
        : m_model(model)
        , m_source(model)
        , m_pathOf(model.paths.get())
        , m_remote(model.remoteFiles.get())
        , m_pointers(expected(model))
        , m_paths(expected(model))
    {
    }

    FlatSet<Uuid, FastUuidHash> take()
    {
        for (const auto& project : m_model.projects.get())
            tree(std::nullopt, project.id, 0);
        for (const auto& recent : m_model.recents.get())
            pointer(recent.pointerID, recent.remote ? nullptr : &recent.path);
        return std::move(m_pointers);
    }

private:
    static std::size_t expected(const AppModel& model) { return model.paths.get().size() + model.recents.get().size(); }

    void tree(const std::optional<Uuid>& parent, const Uuid& project, int depth)
    {
        // A cycle in a damaged store must not recurse forever.
        if (depth > 256)
            return;
        // The cached level itself, not a copy of its nodes.
        const auto* children = m_source.cachedChildren(parent, project);
        if (!children)
            return;
        for (const auto& child : *children) {
            if (!child.pointerID && child.kind != TreeNode::Kind::group)
                continue;
            switch (child.kind) {
            case TreeNode::Kind::group:
                tree(child.id, project, depth + 1);
                break;
            case TreeNode::Kind::watchedFolder:
                folderFiles(*child.pointerID);
                break;
            case TreeNode::Kind::filePointer: {
                const std::string* path = nullptr;
                if (!m_remote.contains(*child.pointerID)) {
                    auto found = m_pathOf.find(*child.pointerID);
                    if (found != m_pathOf.end())
                        path = &found->second;
                }
                pointer(*child.pointerID, path);
                break;
            }
            }
        }
    }

    void folderFiles(const Uuid& folder)
    {
        auto folderPath = m_pathOf.find(folder);
        const auto& listings = m_model.listings.get();
        auto listing = listings.find(folder);
        if (folderPath == m_pathOf.end() || listing == listings.end())
            return;
        for (const auto& relative : listing->second) {
            if (!m_folderFiles.insert(folder.toString() + '\n' + relative).second)
                continue;
            m_folderFilePaths.push_back((std::filesystem::path(folderPath->second) / relative).string());
            const std::string& path = m_folderFilePaths.back();
            if (!m_paths.insert(path))
                continue;
            LibraryDocument file;
            file.target = LibraryDocument::Target::folderFile(folder, relative);
            file.path = path;
            if (auto found = m_model.pointerID(file))
                m_pointers.insert(*found);
        }
    }

    // A pointer seen before, or a path listed before, is the same document.
    void pointer(const Uuid& id, const std::string* path)
    {
        if (m_pointers.contains(id))
            return;
        if (path && !m_paths.insert(*path))
            return;
        m_pointers.insert(id);
    }

    AppModel& m_model;
    AppModelLibrarySource m_source;
    const std::unordered_map<Uuid, std::string>& m_pathOf;
    const std::unordered_map<Uuid, RepoFile>& m_remote;
    // The Home pointers so far; a document pointer is also a target seen.
    FlatSet<Uuid, FastUuidHash> m_pointers;
    std::unordered_set<std::string> m_folderFiles;
    // Views of paths the model holds, or of those kept in `m_folderFilePaths`.
    FlatSet<std::string_view, FastTextHash> m_paths;
    std::deque<std::string> m_folderFilePaths;
};

}

FlatSet<Uuid, FastUuidHash> homePointers(AppModel& model)
{
    return HomeWalk(model).take();
}

}
