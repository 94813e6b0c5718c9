#pragma once

#include <Shell/OpenLibrary.h>

#include <LibraryBrowser/AppModelLibrarySource.h>
#include <LibraryBrowser/LibraryQueries.h>

namespace ostrel {

class AppModel;

// The library of the application model, as opening files needs it. Main thread only; the
// model must outlive it.
class OpenModelLibrary final : public OpenLibrary {
public:
    explicit OpenModelLibrary(AppModel& model);

    Uuid pointerID(const std::filesystem::path& file) override;
    std::optional<LibraryScope> scope(const std::optional<Uuid>& selection) override;
    std::optional<TreeNode> node(const Uuid& id) override;
    std::optional<Uuid> openGitHubFile(const RepoFile& file) override;
    void markOpenedFromOutside() override;

private:
    AppModel& m_model;
    AppModelLibrarySource m_source;
    LibraryQueries m_queries;
};

}
