/*
 * Ties a stored token, the response cache, the settings and one shared client into the signed-in
 * state of an account. Calls that may block go through onWorker with copies of what they need, and
 * the account's own values and the settings are updated after the co_await. The login and the
 * recent repositories are written to the settings as they change and read back in the constructor.
 * The rate limit is copied out of the client after requests.
 */
#include <GitHubKit/GitHubAccount.h>

#include "PayloadsPrivate.h"
#include "TextPrivate.h"

#include <PlatformKit/ApplicationID.h>

#include <gio/gio.h>

#include <algorithm>

namespace ostrel {

namespace {

// The MIME type the shared MIME database gives the path's extension, when it is an image type.
std::optional<std::string> imageMimeType(const std::string& path)
{
    // The dot must come after the last slash: in "v1.2/logo" the dot belongs to the folder, so the
    // path counts as having no extension.
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::nullopt;
    gboolean uncertain = FALSE;
    g_autofree gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
    if (!type || uncertain)
        return std::nullopt;
    g_autofree gchar* mime = g_content_type_get_mime_type(type);
    if (!mime || !g_str_has_prefix(mime, "image/"))
        return std::nullopt;
    return std::string(mime);
}

}

TokenStore GitHubAccount::defaultTokenStore(SecretStore& secrets)
{
    return TokenStore(secrets, std::string(kApplicationID) + ".github", "token");
}

GitHubAccount::GitHubAccount(TokenStore tokens, ResponseCache cache, const HttpClient& session, Settings& settings,
    WorkerPool& pool, GitHubClientOptions clientOptions)
    : m_tokens(std::move(tokens))
    , m_cache(std::move(cache))
    , m_settings(settings)
    , m_pool(pool)
{
    // The client's token source holds a copy of the store, not the account: it runs on workers.
    m_client = std::make_shared<const GitHubClient>(
        session, m_cache, [tokens = m_tokens] { return tokens.read(); }, std::move(clientOptions));
    // An absent key leaves the value as it was built. A stored repository list that does not
    // decode is ignored in the same way.
    if (m_settings.contains(loginKey))
        m_login.set(m_settings.stringValue(loginKey, ""));
    if (m_settings.contains(recentReposKey)) {
        if (auto repos = github::decodeRepoList(m_settings.stringValue(recentReposKey, "")))
            m_recentRepos.set(std::move(*repos));
    }
}

Task<void> GitHubAccount::signIn(std::string token)
{
    // The token is tried before it is saved: user() throws when GitHub refuses it, so a rejected
    // token replaces neither the stored one nor the login.
    std::string trimmed(github::trimmed(token));
    GitHubUser user = co_await onWorker(
        m_pool,
        [](std::shared_ptr<const GitHubClient> client, std::string token, std::stop_token stop) {
            return client->user(token, stop);
        },
        m_client, trimmed);
    co_await onWorker(m_pool, [](TokenStore tokens, std::string token) { tokens.save(token); }, m_tokens, trimmed);
    m_login.set(user.login);
    m_settings.setString(loginKey, user.login);
    copyRateLimit();
}

Task<void> GitHubAccount::signOut()
{
    co_await onWorker(
        m_pool,
        [](TokenStore tokens, ResponseCache cache) {
            tokens.remove();
            cache.clear();
        },
        m_tokens, m_cache);
    // Reached only once the worker has finished; if removing the token or clearing the cache
    // throws, the login stays in place.
    m_login.set(std::nullopt);
    m_settings.remove(loginKey);
}

void GitHubAccount::remember(const Repo& repo)
{
    std::vector<Repo> repos = m_recentRepos.get();
    // Dropping the old entry first makes a repeated repository move to the front instead of
    // appearing twice.
    std::erase_if(repos, [&](const Repo& entry) { return entry.id() == repo.id(); });
    repos.insert(repos.begin(), repo);
    if (repos.size() > maxRecentRepos)
        repos.resize(maxRecentRepos);
    m_recentRepos.set(repos);
    // When encoding fails, the list in memory is still updated and the settings keep the previous
    // one.
    if (auto encoded = github::encodeRepoList(repos))
        m_settings.setString(recentReposKey, *encoded);
}

Task<std::optional<GitHubImage>> GitHubAccount::imageData(std::string source, RepoFile document)
{
    if (source.find("://") != std::string::npos || source.starts_with("//"))
        co_return std::nullopt;
    auto file = document.resolving(source);
    if (!file)
        co_return std::nullopt;
    auto mimeType = imageMimeType(file->path);
    if (!mimeType)
        co_return std::nullopt;

    std::optional<Fetched<std::string>> fetched;
    try {
        fetched = co_await onWorker(
            m_pool,
            [](std::shared_ptr<const GitHubClient> client, RepoFile file, std::stop_token stop) {
                return client->data(file, stop);
            },
            m_client, *file);
    } catch (const Cancelled&) {
        // Caught ahead of the broader handler so that cancellation reaches the caller instead of
        // ending as a missing image.
        throw;
    } catch (const std::exception&) {
        // Images that cannot be fetched are left out of the page; there is nothing to tell.
    }
    // Runs after a failed fetch too, because the client stores the limits of error responses as
    // well.
    copyRateLimit();
    if (!fetched)
        co_return std::nullopt;
    co_return GitHubImage { std::move(fetched->value), *mimeType };
}

void GitHubAccount::copyRateLimit()
{
    m_rateLimit.set(m_client->rateLimit());
}

}
