/*
 * Builds GitHub API requests, sends them and turns the answers into typed values or a GitHubError.
 * Every public request goes through get(), which adds the token, consults the cache, revalidates
 * by ETag and maps failures; the methods around it build an escaped path and decode the body. A
 * saved body is served without the server's confirmation only when the network fails, and
 * fromCache reports that. Requests are const and may run on several workers, so the stored rate
 * limit, which they change, sits behind a lock.
 */
#include <GitHubKit/GitHubClient.h>

#include "PayloadsPrivate.h"

#include <GitHubKit/MarkdownPaths.h>

#include <PlatformKit/Sha256.h>
#include <PlatformKit/Text.h>

#include <algorithm>

namespace ostrel {

namespace {

constexpr std::string_view jsonAccept = "application/vnd.github+json";
constexpr std::string_view rawAccept = "application/vnd.github.raw";

// Compares ASCII ranges directly, so the result does not depend on the locale as isalnum would.
bool isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// Works byte by byte, so UTF-8 text becomes one escape per byte: "é" is C3 A9 and gives "%C3%A9".
// A "%" is in neither allowed set and becomes "%25", so text that is already escaped would be
// escaped twice.
std::string percentEncode(std::string_view text, std::string_view alsoAllowed)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    // The unsigned type matters: a negative char would make the shift below index outside the hex
    // table.
    for (unsigned char c : text) {
        if (isUnreserved(c) || alsoAllowed.find(static_cast<char>(c)) != std::string_view::npos) {
            encoded += static_cast<char>(c);
            continue;
        }
        encoded += '%';
        encoded += hex[c >> 4];
        encoded += hex[c & 15];
    }
    return encoded;
}

// Query names and values keep the characters a query may hold, except those that would
// change how it splits ("&", "=", "+" and "#").
std::string encodeQueryComponent(std::string_view text)
{
    return percentEncode(text, "!$'()*,/:;@?");
}

// Turns a decoder's nullopt into the exception callers expect, so that each request method can
// decode in one expression.
template<typename T>
T decodedOrUnreadable(std::optional<T> decoded)
{
    if (!decoded)
        throw GitHubError::unreadable();
    return std::move(*decoded);
}

}

GitHubClient::GitHubClient(const HttpClient& session, std::optional<ResponseCache> cache, TokenSupplier token,
    Options options)
    : m_session(session)
    , m_cache(std::move(cache))
    , m_token(std::move(token))
    , m_options(std::move(options))
{
}

const HttpClient& GitHubClient::sharedSession()
{
    // Never destroyed: a request may still run on a worker while statics are torn down at exit.
    static const auto& session = *new HttpClient;
    return session;
}

std::optional<RateLimit> GitHubClient::rateLimit() const
{
    // Workers may store a new limit meanwhile, so the value is copied out while the lock is held.
    std::lock_guard lock(m_limitLock);
    return m_storedLimit;
}

std::string GitHubClient::escapeSegment(std::string_view segment)
{
    // The characters a URL path may hold, without "/".
    return percentEncode(segment, "!$&'()*+,:;=@");
}

// Escapes each piece between slashes and drops empty ones, so leading, trailing and doubled
// slashes vanish: "/docs//a b.md" becomes "docs/a%20b.md". An empty path gives an empty string.
std::string GitHubClient::escapePath(std::string_view path)
{
    std::string escaped;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start) {
            if (!escaped.empty())
                escaped += '/';
            escaped += escapeSegment(path.substr(start, end - start));
        }
        // With no slash left, end is the size, so start passes it and the loop stops.
        start = end + 1;
    }
    return escaped;
}

// Picks the failures for which a saved copy may stand in. Codes outside this list are rethrown by
// get(), apart from tooLarge, which it handles first.
bool GitHubClient::isOffline(const HttpError& error)
{
    switch (error.code()) {
    case HttpErrorCode::nameResolution:
    case HttpErrorCode::cannotConnect:
    case HttpErrorCode::timedOut:
    case HttpErrorCode::sendFailed:
    case HttpErrorCode::receiveFailed:
        return true;
    default:
        return false;
    }
}

void GitHubClient::storeRateLimit(const HttpHeaders& headers) const
{
    auto limit = RateLimit::fromHeaders(headers.fields());
    // A response without usable limit headers keeps the last known limit instead of erasing it.
    if (!limit)
        return;
    std::lock_guard lock(m_limitLock);
    m_storedLimit = *limit;
}

// The path must already be escaped, since it is appended as it is. With cached false the cache is
// neither read nor written, so an offline failure has no copy to fall back on.
Fetched<std::string> GitHubClient::get(const std::string& path, const Query& query, std::string_view accept,
    bool cached, const std::optional<std::string>& explicitToken, std::stop_token stop) const
{
    // std::map keeps the parameters sorted by name, so one request always makes one URL.
    std::string url = (m_options.plainHttp ? "http://" : "https://") + m_options.apiHost + path;
    char separator = '?';
    for (const auto& [name, value] : query) {
        url += separator;
        url += encodeQueryComponent(name) + "=" + encodeQueryComponent(value);
        separator = '&';
    }

    // An explicit token replaces the supplier even when it is empty; the request is then sent
    // without credentials rather than with the stored token.
    std::optional<std::string> token = explicitToken ? explicitToken : (m_token ? m_token() : std::nullopt);
    bool hasToken = token && !token->empty();

    // Each credential has its own entries, so one account's private answers are never served to
    // another. The token itself never reaches the disk: only a digest of it enters the key,
    // which is hashed again for the file name.
    std::string key = std::string(accept) + " " + url;
    // The Accept value is part of the key as well, because one contents URL answers with JSON or
    // with the raw file depending on it.
    if (hasToken)
        key += " " + sha256Hex(*token);

    std::optional<ResponseCache::Entry> entry;
    if (cached && m_cache)
        entry = m_cache->entry(key);

    HttpRequest request;
    request.url = url;
    request.timeout = m_options.timeout;
    request.idleTimeout = m_options.idleTimeout;
    request.maxResponseBytes = m_options.maxBodyBytes;
    request.headers.add("Accept", std::string(accept));
    request.headers.add("X-GitHub-Api-Version", "2022-11-28");
    request.headers.add("User-Agent", "OstrelMD");
    if (hasToken)
        request.headers.add("Authorization", "Bearer " + *token);
    // An entry without an ETag cannot be revalidated, so the full body is requested again, but the
    // entry can still serve when offline.
    if (entry && entry->etag)
        request.headers.add("If-None-Match", *entry->etag);

    HttpResponse response;
    try {
        response = m_session.send(request, stop);
    } catch (const HttpError& error) {
        // Checked before the offline test: an oversized body is a reply that cannot be used, not a
        // lost connection, and must not bring back the saved copy.
        if (error.code() == HttpErrorCode::tooLarge)
            throw GitHubError::unreadable();
        if (!isOffline(error))
            throw;
        if (!entry)
            throw GitHubError::offline();
        return { std::move(entry->body), true, entry->etag };
    }

    // Done before the status is examined, because error responses carry limits too and the 403
    // branch below reads them.
    storeRateLimit(response.headers);
    int status = response.status;
    if (status == 304) {
        if (!entry)
            throw GitHubError::unreadable();
        // The server has just confirmed this body, so it is not reported as coming from the cache.
        return { std::move(entry->body), false, entry->etag };
    }
    if (status < 200 || status > 299) {
        if (status == 401)
            throw GitHubError::unauthorized();
        if (status == 403 || status == 429) {
            // The single sign-on header is tested first; otherwise such a 403 could be reported as
            // a rate limit or a plain error.
            if (auto sso = response.headers.value("X-GitHub-SSO"))
                throw GitHubError::ssoRequired(GitHubError::ssoURL(*sso));
            // This response's own limit, when it carried one, is already stored.
            std::optional<RateLimit> stored = rateLimit();
            // A 429 always means the limit, with or without a known reset time. A 403 counts as
            // one only when the stored limit has nothing remaining.
            if (status == 429 || (stored && stored->remaining == 0))
                throw GitHubError::rateLimited(stored ? std::optional<Date>(stored->reset) : std::nullopt);
            throw GitHubError::http(403);
        }
        if (status == 404)
            throw GitHubError::notFound();
        throw GitHubError::http(status);
    }

    auto etag = response.headers.value("ETag");
    // Only 2xx bodies get here, so an error page never replaces a good entry. The body is copied
    // into the entry because it is moved into the result below.
    if (cached && m_cache)
        m_cache->store({ etag, std::chrono::system_clock::now(), response.body }, key);
    return { std::move(response.body), false, etag };
}

GitHubUser GitHubClient::user(const std::string& token, std::stop_token stop) const
{
    // Skipping the cache makes the server judge the token each time, which signing in relies on.
    auto fetched = get("/user", {}, jsonAccept, /*cached=*/false, token, stop);
    return decodedOrUnreadable(github::decodeUser(fetched.value));
}

// Collects pages until one is short or maxPages is reached. With 250 repositories the pages hold
// 100, 100 and 50, and the third ends the loop; with exactly 200 an empty third page does. An
// exception on a later page discards the earlier ones.
Fetched<std::vector<Repo>> GitHubClient::repositories(int maxPages, std::stop_token stop) const
{
    Fetched<std::vector<Repo>> result;
    for (int page = 1;; ++page) {
        Query query {
            { "per_page", "100" },
            { "page", std::to_string(page) },
            { "sort", "pushed" },
            { "affiliation", "owner,collaborator,organization_member" },
        };
        auto fetched = get("/user/repos", query, jsonAccept, /*cached=*/true, std::nullopt, stop);
        auto repos = decodedOrUnreadable(github::decodeRepoPayloadList(fetched.value));
        // One page served from the cache marks the whole list as cached.
        result.fromCache = result.fromCache || fetched.fromCache;
        size_t count = repos.size();
        result.value.insert(result.value.end(), std::make_move_iterator(repos.begin()),
            std::make_move_iterator(repos.end()));
        // A caller passing less than one page still gets the first page.
        if (count < 100 || page >= maxPages)
            break;
    }
    return result;
}

Fetched<Repo> GitHubClient::repository(std::string_view owner, std::string_view name, std::stop_token stop) const
{
    auto path = "/repos/" + escapeSegment(owner) + "/" + escapeSegment(name);
    auto fetched = get(path, {}, jsonAccept, /*cached=*/true, std::nullopt, stop);
    // The ETag describes the raw body, which get() has already stored, so it is not passed on with
    // the decoded value.
    return { decodedOrUnreadable(github::decodeRepoPayload(fetched.value)), fetched.fromCache, std::nullopt };
}

Fetched<std::vector<github::ContentEntry>> GitHubClient::contents(std::string_view owner, std::string_view repo,
    std::string_view ref, std::string_view path, std::stop_token stop) const
{
    // An empty path leaves "/contents/", the root folder. markdownFiles starts its walk that way.
    auto requestPath = "/repos/" + escapeSegment(owner) + "/" + escapeSegment(repo) + "/contents/" + escapePath(path);
    auto fetched = get(requestPath, { { "ref", std::string(ref) } }, jsonAccept, /*cached=*/true, std::nullopt, stop);
    return { decodedOrUnreadable(github::decodeContentList(fetched.value)), fetched.fromCache, std::nullopt };
}

Fetched<std::vector<RepoFile>> GitHubClient::markdownFiles(std::string_view owner, std::string_view repo,
    std::string_view ref, std::stop_token stop) const
{
    // The ref is escaped as a single segment, so "feature/x" becomes "feature%2Fx" and its slash
    // does not split the URL path.
    auto treePath = "/repos/" + escapeSegment(owner) + "/" + escapeSegment(repo) + "/git/trees/" + escapeSegment(ref);
    auto fetchedTree = get(treePath, { { "recursive", "1" } }, jsonAccept, /*cached=*/true, std::nullopt, stop);
    auto tree = decodedOrUnreadable(github::decodeTree(fetchedTree.value));

    Fetched<std::vector<RepoFile>> result;
    result.fromCache = fetchedTree.fromCache;
    auto fileOf = [&](std::string path, std::string sha, std::optional<std::int64_t> size) {
        return RepoFile { std::string(owner), std::string(repo), std::string(ref), std::move(path), std::move(sha), size };
    };
    if (!tree.truncated) {
        for (auto& item : tree.tree) {
            if (item.type == "blob" && MarkdownPaths::isMarkdown(item.path))
                result.value.push_back(fileOf(std::move(item.path), std::move(item.sha), item.size));
        }
    } else {
        // A truncated tree is put aside entirely and the folders are listed one by one, which
        // costs one request per folder. The vector serves as a stack of folders still to visit,
        // starting at the root.
        std::vector<std::string> folders { "" };
        while (!folders.empty()) {
            // Moved out before the pop, so the view given to contents() does not point into a
            // vector that grows below.
            std::string folder = std::move(folders.back());
            folders.pop_back();
            auto listing = contents(owner, repo, ref, folder, stop);
            result.fromCache = result.fromCache || listing.fromCache;
            for (auto& entry : listing.value) {
                if (entry.type == "dir")
                    folders.push_back(std::move(entry.path));
                else if (entry.type == "file" && MarkdownPaths::isMarkdown(entry.path))
                    result.value.push_back(fileOf(std::move(entry.path), std::move(entry.sha), entry.size));
            }
        }
    }
    // The two branches gather files in different orders; sorting gives callers the same order
    // either way.
    std::stable_sort(result.value.begin(), result.value.end(), [](const RepoFile& a, const RepoFile& b) {
        return localizedStandardCompare(a.path, b.path) < 0;
    });
    return result;
}

Fetched<std::string> GitHubClient::data(const RepoFile& file, std::stop_token stop) const
{
    auto path = "/repos/" + escapeSegment(file.owner) + "/" + escapeSegment(file.repo) + "/contents/" + escapePath(file.path);
    return get(path, { { "ref", file.ref } }, rawAccept, /*cached=*/true, std::nullopt, stop);
}

// Asks for the JSON entry and bypasses the cache, so the answer is the file's present state on the
// server and not a saved one.
std::string GitHubClient::sha(const RepoFile& file, std::stop_token stop) const
{
    auto path = "/repos/" + escapeSegment(file.owner) + "/" + escapeSegment(file.repo) + "/contents/" + escapePath(file.path);
    auto fetched = get(path, { { "ref", file.ref } }, jsonAccept, /*cached=*/false, std::nullopt, stop);
    return decodedOrUnreadable(github::decodeContentEntry(fetched.value)).sha;
}

}
