#pragma once

#include <LibraryBrowser/LibrarySource.h>

#include <AppModel/AppModel.h>

namespace ostrel {

// The library source over the application model: its observed properties, its children cache
// (filled from the store on a miss) and its chosen folders.
class AppModelLibrarySource final : public LibrarySource {
public:
    explicit AppModelLibrarySource(AppModel& model);

    const std::vector<RecentFile>& recents() const override { return m_model.recents.get(); }
    const std::vector<ProjectSummary>& projects() const override { return m_model.projects.get(); }
    const std::vector<LabelSummary>& labels() const override { return m_model.labels.get(); }
    const std::unordered_map<Uuid, RepoFile>& remoteFiles() const override { return m_model.remoteFiles.get(); }
    const std::unordered_map<Uuid, std::string>& paths() const override { return m_model.paths.get(); }
    const std::unordered_map<Uuid, PointerState>& states() const override { return m_model.states.get(); }
    const std::unordered_map<Uuid, std::vector<std::string>>& listings() const override { return m_model.listings.get(); }

    std::vector<TreeNode> children(const std::optional<Uuid>& parent, const Uuid& project) override;
    const std::vector<TreeNode>* cachedChildren(const std::optional<Uuid>& parent, const Uuid& project) override;
    std::optional<std::string> chosenFolderPath(const Uuid& id) const override;
    std::optional<Uuid> pointerAtPath(const std::string& path) const override;
    std::set<Uuid> libraryLabels(const Uuid& pointer) const override;
    std::vector<std::string> shownLabelNames(const Uuid& pointer) const override;
    const std::string& homeFolderPath() const override { return m_home; }

private:
    AppModel& m_model;
    std::string m_home;
    // Paths to pointers, rebuilt when the model's folder revision moves on.
    mutable std::unordered_map<std::string, Uuid> m_pointersByPath;
    mutable std::int64_t m_pointersRevision = -1;
};

}
