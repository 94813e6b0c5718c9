/*
 * Loads the account's repositories in the background and filters them for a view. load() runs
 * fetch() detached; its callback stores the list or an error, copies the rate limit and calls
 * changed. listed(), emptyText() and footer() work from what was stored, so they need no network.
 */
#include <LibraryBrowser/YourReposModel.h>

#include <PlatformKit/Outcome.h>
#include <PlatformKit/Text.h>

namespace ostrel {

namespace {

Task<Fetched<std::vector<Repo>>> fetch(WorkerPool& pool, std::shared_ptr<const GitHubClient> client)
{
    co_return co_await onWorker(
        pool,
        [](std::shared_ptr<const GitHubClient> client, std::stop_token stop) { return client->repositories(YourReposModel::maxPages, stop); },
        std::move(client));
}

}

YourReposModel::YourReposModel(GitHubAccount& account, WorkerPool& pool)
    : m_account(account)
    , m_pool(pool)
{
}

YourReposModel::~YourReposModel()
{
    if (m_stop)
        m_stop->request_stop();
}

std::vector<Repo> YourReposModel::listed() const
{
    if (search.empty())
        return m_repos;
    std::vector<Repo> result;
    for (const auto& repo : m_repos) {
        if (localizedCaseInsensitiveContains(repo.fullName(), search))
            result.push_back(repo);
    }
    return result;
}

std::optional<std::string> YourReposModel::emptyText() const
{
    if (m_loading || m_error || !listed().empty())
        return std::nullopt;
    // Two reasons for an empty list: none were loaded, or the search leaves none.
    return m_repos.empty() ? "No repositories." : "No repository matches.";
}

std::optional<std::string> YourReposModel::footer() const
{
    if (!m_cached)
        return std::nullopt;
    return "Saved list. You are offline.";
}

void YourReposModel::load()
{
    if (m_stop)
        m_stop->request_stop();
    // The weak reference tells the callback whether the model still exists; without it, a late
    // result would write to a destroyed object.
    std::weak_ptr<bool> alive = m_alive;
    m_stop = startDetached(fetch(m_pool, m_account.client()), [this, alive](Outcome<Fetched<std::vector<Repo>>> outcome) {
        if (!alive.lock())
            return;
        if (outcome.hasValue()) {
            m_repos = std::move(outcome.value().value);
            // Only the list was moved out of the result, so the flag beside it can still be read.
            m_cached = outcome.value().fromCache;
        } else {
            try {
                std::rethrow_exception(outcome.error());
            } catch (const Cancelled&) {
                // A cancelled load stores nothing and does not notify.
                return;
            } catch (const GitHubError& error) {
                m_error = error;
            } catch (...) {
                m_error = GitHubError::unreadable();
            }
        }
        m_account.copyRateLimit();
        m_loading = false;
        notify();
    });
}

void YourReposModel::notify()
{
    if (changed)
        changed();
}

}
