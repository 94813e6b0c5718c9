#pragma once

#include <LibraryBrowser/MenuItem.h>
#include <LibraryBrowser/RepoFilesModel.h>

#include <ProjectKit/ProjectSummary.h>

#include <GitHubKit/Repo.h>
#include <GitHubKit/RepoFile.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// The "Open from GitHub" sheet's navigation: the entry field of its root page and the stack of
// repository pages above it. Picking a file hands it to the presenter and closes the sheet.
// Main thread only.
class GitHubBrowserModel {
public:
    static constexpr const char* title = "Open from GitHub";
    static constexpr const char* entryPrompt = "owner/repo or a github.com link";
    static constexpr const char* signInOffer = "Sign In to See Your Repositories\u2026";
    static constexpr const char* signInFooter = "Public repositories open without signing in.";

    GitHubBrowserModel(std::optional<RepoTarget> start, std::function<void(const RepoFile&)> open);

    std::string entry;
    const std::optional<std::string>& entryError() const { return m_entryError; }
    // The Open button: the entry holds more than spaces and tabs.
    bool canOpenEntry() const;
    // Return in the field and the Open button: shows the typed repository's page alone above
    // the root page, or says what the field expects.
    void openEntry();

    // The repository pages over the root page, bottom first.
    const std::vector<RepoTarget>& path() const { return m_path; }
    void push(RepoTarget target);
    void pop();
    // Opens the start target once, when the sheet first shows and no page is open.
    void appear();

    // A file picked on a repository page: the presenter gets it, then the sheet closes.
    void pick(const RepoFile& file);

    // Called after the path or the entry's message change.
    std::function<void()> changed;
    std::function<void()> dismiss;

private:
    void notify();

    std::optional<RepoTarget> m_start;
    std::function<void(const RepoFile&)> m_open;
    std::optional<std::string> m_entryError;
    std::vector<RepoTarget> m_path;
};

// A listed file's "Add to Project" menu: one entry per project, in order, each adding the file at
// that project's top level; disabled when there is no project.
MenuItem remoteFileMenu(const RepoFile& file, const std::vector<ProjectSummary>& projects,
    std::function<void(const RepoFile&, const Uuid&)> add);

// The icon of a repository row: a padlock for a private one, a book otherwise.
std::string repoSymbol(const Repo& repo);
// The full name, then ", private" for a private repository.
std::string repoAccessibleLabel(const Repo& repo);
// The description when there is one that is not empty.
std::optional<std::string> repoDetail(const Repo& repo);

}
