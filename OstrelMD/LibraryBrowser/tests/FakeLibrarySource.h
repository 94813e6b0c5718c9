/*
 * Stands in for the library in tests of the browser: the overridden getters hand out fields that a
 * test fills directly or through the add helpers. Tree rows sit in a map keyed by parent and
 * project, so a level is built by adding nodes under the same pair, and both child lookups search
 * for that pair again. Label names are joined from two places, the library labels a pointer
 * carries and its own tags. Changing a field sends no notification from here.
 */
#pragma once

#include <LibraryBrowser/LibrarySource.h>

#include <map>

namespace ostrel::testing {

// Library state held in plain fields, with a tree built by `addNode`.
class FakeLibrarySource final : public LibrarySource {
public:
    std::vector<RecentFile> recentFiles;
    std::vector<ProjectSummary> projectList;
    std::vector<LabelSummary> labelList;
    std::unordered_map<Uuid, RepoFile> remote;
    std::unordered_map<Uuid, std::string> pathMap;
    std::unordered_map<Uuid, PointerState> stateMap;
    // A pointer with an entry here, even an empty list, is passed over by `pointerAtPath`.
    std::unordered_map<Uuid, std::vector<std::string>> listingMap;
    // A nullopt parent keys the top level of a project.
    std::map<std::pair<std::optional<Uuid>, Uuid>, std::vector<TreeNode>> tree;
    std::unordered_map<Uuid, std::string> chosenFolders;
    std::unordered_map<Uuid, std::set<Uuid>> labelsByPointer;
    std::unordered_map<Uuid, std::vector<std::string>> tags;
    std::string home = "/home/u";
    // Goes up in both `children` and `cachedChildren`, whether or not the level exists, so a test
    // can tell that a lookup took place.
    int childrenCalls = 0;

    const std::vector<RecentFile>& recents() const override { return recentFiles; }
    const std::vector<ProjectSummary>& projects() const override { return projectList; }
    const std::vector<LabelSummary>& labels() const override { return labelList; }
    const std::unordered_map<Uuid, RepoFile>& remoteFiles() const override { return remote; }
    const std::unordered_map<Uuid, std::string>& paths() const override { return pathMap; }
    const std::unordered_map<Uuid, PointerState>& states() const override { return stateMap; }
    const std::unordered_map<Uuid, std::vector<std::string>>& listings() const override { return listingMap; }

    std::vector<TreeNode> children(const std::optional<Uuid>& parent, const Uuid& project) override
    {
        ++childrenCalls;
        auto found = tree.find({ parent, project });
        return found == tree.end() ? std::vector<TreeNode> {} : found->second;
    }
    // Null means that no such level was built, where `children` gives an empty list. The pointer
    // leads into `tree` itself, so nodes added to that level later show through it.
    const std::vector<TreeNode>* cachedChildren(const std::optional<Uuid>& parent, const Uuid& project) override
    {
        ++childrenCalls;
        auto found = tree.find({ parent, project });
        return found == tree.end() ? nullptr : &found->second;
    }
    std::optional<std::string> chosenFolderPath(const Uuid& id) const override
    {
        auto found = chosenFolders.find(id);
        return found == chosenFolders.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<Uuid> pointerAtPath(const std::string& path) const override
    {
        for (const auto& [pointer, pointerPath] : pathMap) {
            // If two pointers share a path, the one returned depends on the order of the hash map.
            if (pointerPath == path && !listingMap.contains(pointer))
                return pointer;
        }
        return std::nullopt;
    }
    std::set<Uuid> libraryLabels(const Uuid& pointer) const override
    {
        auto found = labelsByPointer.find(pointer);
        return found == labelsByPointer.end() ? std::set<Uuid> {} : found->second;
    }
    std::vector<std::string> shownLabelNames(const Uuid& pointer) const override
    {
        std::vector<std::string> names;
        auto carried = libraryLabels(pointer);
        // Walking `labelList` gives the names in the library's order, not the order of the ids in
        // the set. A carried id without a label in the list adds no name.
        for (const auto& label : labelList) {
            if (carried.contains(label.id))
                names.push_back(label.name);
        }
        // Tags come after the library labels in their stored order, and a name present in both
        // appears twice.
        if (auto found = tags.find(pointer); found != tags.end())
            names.insert(names.end(), found->second.begin(), found->second.end());
        return names;
    }
    const std::string& homeFolderPath() const override { return home; }

    Uuid addProject(const std::string& name)
    {
        ProjectSummary project;
        project.id = Uuid::random();
        project.name = name;
        projectList.push_back(project);
        return project.id;
    }
    Uuid addGroup(const Uuid& project, const std::optional<Uuid>& parent, const std::string& title)
    {
        return addNode(project, parent, TreeNode::Kind::group, title, std::nullopt);
    }
    // A file node for `pointer`, titled with the path's file name.
    Uuid addFile(const Uuid& project, const std::optional<Uuid>& parent, const Uuid& pointer, const std::string& path)
    {
        // Adding the same pointer again replaces its path, while nodes made earlier keep their old
        // file name.
        pathMap[pointer] = path;
        // For "docs/Guide.md" the slash is at 4, so the name starts at 5: "Guide.md". Without a
        // slash, npos + 1 wraps to 0 and the whole path is the name.
        return addNode(project, parent, TreeNode::Kind::filePointer, std::nullopt, pointer, path.substr(path.rfind('/') + 1));
    }
    Uuid addNode(const Uuid& project, const std::optional<Uuid>& parent, TreeNode::Kind kind,
        const std::optional<std::string>& title, const std::optional<Uuid>& pointer, const std::optional<std::string>& fileName = std::nullopt)
    {
        TreeNode node;
        node.id = Uuid::random();
        node.projectID = project;
        node.parentID = parent;
        node.kind = kind;
        node.title = title;
        node.pointerID = pointer;
        node.fileName = fileName;
        // The first node under a pair creates the level, and siblings keep the order in which they
        // were added. The parent's existence is not checked.
        tree[{ parent, project }].push_back(node);
        return node.id;
    }
    // The reference points into `labelList`, so finish with it before adding another label, which
    // may move the elements.
    LabelSummary& addLabel(const std::string& name)
    {
        LabelSummary label;
        label.id = Uuid::random();
        label.name = name;
        labelList.push_back(label);
        return labelList.back();
    }
    void addRecent(const Uuid& pointer, const std::string& name, const std::string& path, LibraryDate openedAt)
    {
        RecentFile recent;
        recent.pointerID = pointer;
        recent.displayName = name;
        recent.path = path;
        recent.openedAt = openedAt;
        recentFiles.push_back(recent);
    }
};

}
