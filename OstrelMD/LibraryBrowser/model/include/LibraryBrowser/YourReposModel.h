#pragma once

#include <GitHubKit/GitHubAccount.h>
#include <GitHubKit/GitHubError.h>
#include <GitHubKit/Repo.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/WorkerPool.h>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

// The signed-in user's repositories on the root page of "Open from GitHub": up to ten pages,
// most recently pushed first, narrowed by a search. Main thread only; account and pool outlive it.
class YourReposModel {
public:
    static constexpr int maxPages = 10;

    YourReposModel(GitHubAccount& account, WorkerPool& pool);
    // Stops a running load.
    ~YourReposModel();
    YourReposModel(const YourReposModel&) = delete;
    YourReposModel& operator=(const YourReposModel&) = delete;

    bool loading() const { return m_loading; }
    const std::optional<GitHubError>& error() const { return m_error; }
    bool cached() const { return m_cached; }
    const std::vector<Repo>& repos() const { return m_repos; }

    std::string search;
    // The repositories whose full name holds `search`, ignoring case; all for an empty search.
    std::vector<Repo> listed() const;
    // "No repositories." or "No repository matches." when nothing is listed; none otherwise.
    std::optional<std::string> emptyText() const;
    // "Saved list. You are offline." while the list came from the saved copy.
    std::optional<std::string> footer() const;

    // Loads the list; a failure keeps the repositories listed before and shows the error.
    void load();

    std::function<void()> changed;

private:
    void notify();

    GitHubAccount& m_account;
    WorkerPool& m_pool;
    bool m_loading = true;
    std::optional<GitHubError> m_error;
    bool m_cached = false;
    std::vector<Repo> m_repos;
    std::optional<std::stop_source> m_stop;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
