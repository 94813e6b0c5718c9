#pragma once

#include <GitHubKit/GitHubAccount.h>
#include <GitHubKit/GitHubError.h>
#include <GitHubKit/RepoFile.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/WorkerPool.h>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

// A place to open in a GitHub repository: the repository, optionally at a reference and a path.
struct RepoTarget {
    std::string owner;
    std::string name;
    std::optional<std::string> ref;
    std::optional<std::string> path;

    friend bool operator==(const RepoTarget&, const RepoTarget&) = default;
};

// The text the entry field shows under it when the typed text names no repository, or the
// target it names.
struct RepoEntry {
    std::optional<RepoTarget> target;
    std::optional<std::string> error;
};
RepoEntry parseRepoEntry(std::string_view text);

// One repository page of the "Open from GitHub" sheet: loads the markdown files of the target's
// reference (the default branch when it has none), remembers the repository, and opens the
// target's file at once when it is listed. Main thread only; account and pool outlive it.
class RepoFilesModel {
public:
    RepoFilesModel(GitHubAccount& account, WorkerPool& pool, RepoTarget target);
    ~RepoFilesModel();

    const RepoTarget& target() const { return m_target; }
    // "owner/name" as the target gives them.
    std::string title() const { return m_target.owner + "/" + m_target.name; }

    bool loading() const { return m_loading; }
    const std::optional<GitHubError>& error() const { return m_error; }
    bool cached() const { return m_cached; }
    const std::vector<RepoFile>& files() const { return m_files; }
    std::string filter;
    // The files whose path holds `filter`, ignoring case; all of them for an empty filter.
    std::vector<RepoFile> listed() const;
    // "No markdown files in this repo." or the no-match text; none while files are listed.
    std::optional<std::string> emptyText() const;

    void load();

    // Called with a picked file (or the target's own file when it is listed).
    std::function<void(const RepoFile&)> open;
    std::function<void()> changed;

private:
    struct Loaded {
        Repo repo;
        Fetched<std::vector<RepoFile>> files;
        bool repoFromCache = false;
    };
    Task<void> run();
    void notify();

    GitHubAccount& m_account;
    WorkerPool& m_pool;
    RepoTarget m_target;
    bool m_loading = true;
    std::optional<GitHubError> m_error;
    bool m_cached = false;
    std::vector<RepoFile> m_files;
    std::optional<std::stop_source> m_stop;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The note shown when few requests are left: "7 GitHub requests left until 14:05."; none with
// 10 or more left or no known limit.
std::optional<std::string> rateLimitNote(const std::optional<RateLimit>& limit);

}
