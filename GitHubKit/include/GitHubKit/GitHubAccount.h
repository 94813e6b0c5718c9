#pragma once

#include <GitHubKit/GitHubClient.h>
#include <GitHubKit/RateLimit.h>
#include <GitHubKit/Repo.h>
#include <GitHubKit/RepoFile.h>
#include <GitHubKit/ResponseCache.h>
#include <GitHubKit/TokenStore.h>

#include <PlatformKit/Observable.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/WorkerPool.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Bytes of an image inside a GitHub document, with their MIME type.
struct GitHubImage {
    std::string bytes;
    std::string mimeType;

    friend bool operator==(const GitHubImage&, const GitHubImage&) = default;
};

// The application's GitHub account: the token in the keyring, the response cache, the client,
// and the observable login, recent repositories and rate limit. Main thread only; network and
// keyring work runs on the worker pool. The account must outlive the tasks it hands out.
class GitHubAccount {
public:
    static constexpr std::string_view loginKey = "github.login";
    static constexpr std::string_view recentReposKey = "github.recentRepos";
    static constexpr std::size_t maxRecentRepos = 10;

    // The token's item: the application's identifier followed by ".github", account "token".
    static TokenStore defaultTokenStore(SecretStore& secrets);

    // Reads the login and the recent repositories from `settings`; the keyring is not asked
    // until the client needs the token. `session`, `settings` and `pool` must outlive the account.
    GitHubAccount(TokenStore tokens, ResponseCache cache, const HttpClient& session, Settings& settings,
        WorkerPool& pool, GitHubClientOptions clientOptions = {});
    GitHubAccount(const GitHubAccount&) = delete;
    GitHubAccount& operator=(const GitHubAccount&) = delete;

    const TokenStore& tokens() const { return m_tokens; }
    const ResponseCache& cache() const { return m_cache; }
    // Shared with worker jobs, which keep it alive while they run.
    const std::shared_ptr<const GitHubClient>& client() const { return m_client; }
    Settings& defaults() const { return m_settings; }

    // Empty when signed out.
    Observable<std::optional<std::string>>& login() { return m_login; }
    // Newest first, at most maxRecentRepos.
    Observable<std::vector<Repo>>& recentRepos() { return m_recentRepos; }
    // Callers copy the client's limit here after their own requests (see copyRateLimit()).
    Observable<std::optional<RateLimit>>& rateLimit() { return m_rateLimit; }
    bool isSignedIn() const { return m_login.get().has_value(); }

    // Checks the token (trimmed) with GitHub, saves it and records the login. Throws what the
    // check threw (GitHubError or HttpError) or TokenStore::Failure; nothing changes then.
    Task<void> signIn(std::string token);
    // Removes the token, clears the cache and forgets the login. Throws TokenStore::Failure when
    // the keyring refuses to remove the token; nothing changes then. Recent repositories stay.
    Task<void> signOut();
    // Puts the repository at the front of the recent list (matched by full name) and stores it.
    void remember(const Repo& repo);
    // The image a document's relative source names, fetched at the document's ref (from the
    // cache when offline). Empty for absolute sources, sources outside the repository, types
    // that are not images (no request is made then) and failed fetches.
    Task<std::optional<GitHubImage>> imageData(std::string source, RepoFile document);

    // Copies the client's latest rate limit into rateLimit().
    void copyRateLimit();

private:
    TokenStore m_tokens;
    ResponseCache m_cache;
    std::shared_ptr<const GitHubClient> m_client;
    Settings& m_settings;
    WorkerPool& m_pool;
    Observable<std::optional<std::string>> m_login;
    Observable<std::vector<Repo>> m_recentRepos;
    Observable<std::optional<RateLimit>> m_rateLimit;
};

}
