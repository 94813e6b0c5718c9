#pragma once

#include <GitHubKit/RepoFile.h>
#include <PlatformKit/Uuid.h>
#include <ProjectKit/LabelSummary.h>
#include <ProjectKit/PointerState.h>
#include <ProjectKit/ProjectSummary.h>
#include <ProjectKit/RecentFile.h>
#include <ProjectKit/TreeNode.h>

#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel {

// The slice of the application model's library state that the browser reads. Every call answers
// from state already held in memory (at most a tree level missing from a cache is fetched), so
// the list can ask again on every change.
class LibrarySource {
public:
    virtual ~LibrarySource() = default;

    // Newest first.
    virtual const std::vector<RecentFile>& recents() const = 0;
    virtual const std::vector<ProjectSummary>& projects() const = 0;
    virtual const std::vector<LabelSummary>& labels() const = 0;
    virtual const std::unordered_map<Uuid, RepoFile>& remoteFiles() const = 0;
    virtual const std::unordered_map<Uuid, std::string>& paths() const = 0;
    virtual const std::unordered_map<Uuid, PointerState>& states() const = 0;
    // Per watched-folder pointer, the paths of its files relative to the folder.
    virtual const std::unordered_map<Uuid, std::vector<std::string>>& listings() const = 0;

    // The child nodes of `parent` (none: the top level) in `project`, in tree order; empty when
    // the store cannot say.
    virtual std::vector<TreeNode> children(const std::optional<Uuid>& parent, const Uuid& project) = 0;
    // The same nodes without a copy, when a cache holds them; valid until the library changes.
    // None when the source keeps no such cache (callers then use children()).
    virtual const std::vector<TreeNode>* cachedChildren(const std::optional<Uuid>&, const Uuid&) { return nullptr; }
    // The path of a folder chosen in the Folders tab, by its selection id.
    virtual std::optional<std::string> chosenFolderPath(const Uuid& id) const = 0;
    // The pointer registered at an absolute path.
    virtual std::optional<Uuid> pointerAtPath(const std::string& path) const = 0;
    // The library labels on a pointer.
    virtual std::set<Uuid> libraryLabels(const Uuid& pointer) const = 0;
    // The names of the labels a pointer shows: its library labels and its front-matter tags.
    virtual std::vector<std::string> shownLabelNames(const Uuid& pointer) const = 0;
    // The user's home folder, without a trailing "/".
    virtual const std::string& homeFolderPath() const = 0;
};

}
