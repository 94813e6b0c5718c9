#pragma once

#include <GitHubKit/Fetched.h>
#include <GitHubKit/GitHubError.h>
#include <GitHubKit/GitHubUser.h>
#include <GitHubKit/RateLimit.h>
#include <GitHubKit/Repo.h>
#include <GitHubKit/RepoFile.h>
#include <GitHubKit/RepoReference.h>
#include <GitHubKit/ResponseCache.h>

#include <PlatformKit/HttpClient.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

namespace github {
struct ContentEntry;
}

struct GitHubClientOptions {
    // "host" or "host:port"; requests go over https.
    std::string apiHost = "api.github.com";
    // Plain http instead, for a stand-in API on this machine: the session refuses plain http to
    // any host but loopback.
    bool plainHttp = false;
    // The GitHub web site, where the pages of repositories and files are.
    std::string webHost = std::string(RepoReference::defaultWebHost);
    // A request fails as timed out when no byte arrives (or leaves) for this long...
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
    // ...or when the whole exchange, a large body still arriving included, takes longer.
    std::chrono::milliseconds timeout = std::chrono::minutes(15);
    // Larger bodies end the transfer as soon as they pass the limit, and count as unreadable.
    std::size_t maxBodyBytes = 64u << 20;
};

// The read-only client of the GitHub REST API. Every call blocks until its requests are done,
// so callers run it on a worker; one client may serve several threads at once. Calls throw
// GitHubError for what GitHub answered (or offline without a saved copy), and the session's
// HttpError unchanged for other transport failures (cancellation, TLS failures, bad replies).
class GitHubClient {
public:
    // Supplies the access token when a request is built; empty or "" means anonymous. Called on
    // the requesting thread.
    using TokenSupplier = std::function<std::optional<std::string>()>;

    using Options = GitHubClientOptions;

    // `session` must outlive the client. Without a cache nothing is read from or written to disk.
    GitHubClient(const HttpClient& session, std::optional<ResponseCache> cache, TokenSupplier token,
        Options options = {});
    GitHubClient(const GitHubClient&) = delete;
    GitHubClient& operator=(const GitHubClient&) = delete;

    // The process's one session: system certificate authorities, made on first use.
    static const HttpClient& sharedSession();

    // The limit reported by the latest response that carried one; empty before that.
    std::optional<RateLimit> rateLimit() const;
    const Options& options() const { return m_options; }
    const std::optional<ResponseCache>& cache() const { return m_cache; }

    // Checks `token` (not the supplier's) and returns its user. Never served from the cache.
    GitHubUser user(const std::string& token, std::stop_token stop = {}) const;
    // The user's repositories, 100 a page, up to `maxPages` pages (at least one is fetched).
    Fetched<std::vector<Repo>> repositories(int maxPages, std::stop_token stop = {}) const;
    Fetched<Repo> repository(std::string_view owner, std::string_view name, std::stop_token stop = {}) const;
    // The markdown files of the repository at `ref`, sorted by path as file browsers sort names.
    // A truncated tree is walked folder by folder instead.
    Fetched<std::vector<RepoFile>> markdownFiles(std::string_view owner, std::string_view repo,
        std::string_view ref, std::stop_token stop = {}) const;
    // The file's raw bytes, with the entity tag that carries its blob identifier.
    Fetched<std::string> data(const RepoFile& file, std::stop_token stop = {}) const;
    // The file's current blob identifier. Never served from the cache.
    std::string sha(const RepoFile& file, std::stop_token stop = {}) const;

    // Percent-encodes one path segment; "/" is escaped too.
    static std::string escapeSegment(std::string_view segment);
    // Percent-encodes a repository path segment by segment, dropping empty segments.
    static std::string escapePath(std::string_view path);
    // Whether a transport failure means the network is unreachable.
    static bool isOffline(const HttpError& error);

private:
    using Query = std::map<std::string, std::string>;

    Fetched<std::string> get(const std::string& path, const Query& query, std::string_view accept, bool cached,
        const std::optional<std::string>& explicitToken, std::stop_token stop) const;
    Fetched<std::vector<github::ContentEntry>> contents(std::string_view owner, std::string_view repo,
        std::string_view ref, std::string_view path, std::stop_token stop) const;
    void storeRateLimit(const HttpHeaders& headers) const;

    const HttpClient& m_session;
    std::optional<ResponseCache> m_cache;
    TokenSupplier m_token;
    Options m_options;
    mutable std::mutex m_limitLock;
    mutable std::optional<RateLimit> m_storedLimit;
};

}
