/*
 * Lists the markdown files of one GitHub repository for a view. load() starts run() as a detached
 * coroutine; run() asks a worker for the repository, then for the files of the chosen ref, and
 * fills the members that listed() and emptyText() read. The callback given to startDetached turns
 * a failure into m_error, ends the loading state and calls changed. Each load() first asks the one
 * before it to stop.
 */
#include <LibraryBrowser/RepoFilesModel.h>

#include <GitHubKit/MarkdownPaths.h>
#include <GitHubKit/RepoReference.h>
#include <PlatformKit/Outcome.h>
#include <PlatformKit/Text.h>

#include <ctime>

namespace ostrel {

// One of the two results is set: the target, or the parser's description of why the text was
// refused.
RepoEntry parseRepoEntry(std::string_view text)
{
    try {
        RepoReference reference = RepoReference::parse(text);
        return { RepoTarget { reference.owner, reference.repo, reference.ref, reference.path }, std::nullopt };
    } catch (const RepoReference::ParseError& error) {
        return { std::nullopt, error.errorDescription() };
    }
}

RepoFilesModel::RepoFilesModel(GitHubAccount& account, WorkerPool& pool, RepoTarget target)
    : m_account(account)
    , m_pool(pool)
    , m_target(std::move(target))
{
}

RepoFilesModel::~RepoFilesModel()
{
    if (m_stop)
        m_stop->request_stop();
}

std::vector<RepoFile> RepoFilesModel::listed() const
{
    if (filter.empty())
        return m_files;
    std::vector<RepoFile> result;
    for (const auto& file : m_files) {
        if (localizedCaseInsensitiveContains(file.path, filter))
            result.push_back(file);
    }
    return result;
}

std::optional<std::string> RepoFilesModel::emptyText() const
{
    // No text while loading or after an error, since an empty list then says nothing about the
    // repository.
    if (m_loading || m_error)
        return std::nullopt;
    if (m_files.empty())
        return "No markdown files in this repo.";
    if (listed().empty())
        return "No file matches \u201C" + filter + "\u201D.";
    return std::nullopt;
}

void RepoFilesModel::load()
{
    if (m_stop)
        m_stop->request_stop();
    m_loading = true;
    notify();
    // The callback may come after the model is gone; m_alive expires with it, so the lock fails
    // before a member is touched.
    std::weak_ptr<bool> alive = m_alive;
    m_stop = startDetached(run(), [this, alive](Outcome<void> outcome) {
        if (!alive.lock())
            return;
        if (!outcome.hasValue()) {
            try {
                std::rethrow_exception(outcome.error());
            } catch (const Cancelled&) {
                // A newer load() may already be under way with m_loading set, so a cancelled one
                // must not clear it or notify.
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

Task<void> RepoFilesModel::run()
{
    m_error.reset();
    auto repository = co_await onWorker(
        m_pool,
        [](std::shared_ptr<const GitHubClient> client, std::string owner, std::string name, std::stop_token stop) {
            return client->repository(owner, name, stop);
        },
        m_account.client(), m_target.owner, m_target.name);
    m_account.remember(repository.value);
    // The repository is fetched first because its default branch stands in when the target names
    // no ref.
    std::string ref = m_target.ref.value_or(repository.value.defaultBranch);
    auto files = co_await onWorker(
        m_pool,
        [](std::shared_ptr<const GitHubClient> client, std::string owner, std::string name, std::string ref, std::stop_token stop) {
            return client->markdownFiles(owner, name, ref, stop);
        },
        m_account.client(), m_target.owner, m_target.name, ref);
    m_files = std::move(files.value);
    // One answer from the cache is enough to mark the whole list as cached.
    m_cached = files.fromCache || repository.fromCache;
    if (!m_target.path)
        co_return;
    if (MarkdownPaths::isMarkdown(*m_target.path)) {
        for (const auto& file : m_files) {
            if (file.path == *m_target.path) {
                if (open)
                    open(file);
                co_return;
            }
        }
    }
    // A path that is not a listed markdown file narrows the list instead: "docs" leaves the files
    // with docs in their path.
    filter = *m_target.path;
}

void RepoFilesModel::notify()
{
    if (changed)
        changed();
}

std::optional<std::string> rateLimitNote(const std::optional<RateLimit>& limit)
{
    // 10 remaining gives no note; 9 gives one such as "9 GitHub requests left until 14:05.", in
    // local time.
    if (!limit || limit->remaining > 9)
        return std::nullopt;
    std::time_t reset = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(limit->reset));
    std::tm local {};
    localtime_r(&reset, &local);
    char time[32];
    std::strftime(time, sizeof time, "%H:%M", &local);
    return std::to_string(limit->remaining) + " GitHub requests left until " + time + ".";
}

}
