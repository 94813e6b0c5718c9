/*
 * Tests GitHubAccount from end to end against a local fake of GitHub, with real HTTP requests,
 * settings and a cache in a temporary folder, and secrets kept in memory. Each test drives the
 * account's asynchronous tasks to their end on the main loop, then compares what the account
 * reports with what reached the server, the secret store and the settings. Building a second
 * account over the same stores stands for a restart of the program.
 */
#include <GitHubKit/GitHubAccount.h>

#include "GitHubTestSupport.h"

#include <PlatformKit/InMemorySecretStore.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using ostrel::testing::FakeGitHub;
using ostrel::testing::reply;

// Starts the task and runs the main loop until its callback has filled outcome, since the task
// reports through that loop instead of returning. The limit of 30 seconds makes a task that hangs
// show up as a failed expectation.
template<class T>
Outcome<T> runToEnd(Task<T> task)
{
    std::optional<Outcome<T>> outcome;
    startDetached(std::move(task), [&](Outcome<T> result) { outcome.emplace(std::move(result)); });
    EXPECT_TRUE(MainLoop::runUntil([&] { return outcome.has_value(); }, 1000000, std::chrono::seconds(30)));
    return std::move(*outcome);
}

// Rethrowing is the way to learn the type behind an exception pointer. The outcome has to be a
// failed one, and an error of another type gives an empty result, which the tests' EXPECT_TRUE
// then reports.
template<class Error, class T>
std::optional<Error> failureOf(const Outcome<T>& outcome)
{
    try {
        std::rethrow_exception(outcome.error());
    } catch (const Error& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

Repo repoNamed(std::string name, std::optional<std::string> description = {})
{
    return Repo { "octocat", std::move(name), false, "main", std::move(description), std::nullopt };
}

class GitHubAccountTest : public ::testing::Test {
protected:
    GitHubAccountTest()
    {
        github.onJSON("/user", R"({"login":"octocat"})", ostrel::testing::rateLimitHeaders(5000, 4999, 1900000000));
    }

    // Every call shares the fixture's secrets, settings and cache folder, so a second account
    // finds whatever the first one left there.
    std::unique_ptr<GitHubAccount> makeAccount()
    {
        GitHubClientOptions options;
        options.apiHost = github.host();
        return std::make_unique<GitHubAccount>(GitHubAccount::defaultTokenStore(secrets), ResponseCache(temporary / "GitHub"),
            session, settings, pool, options);
    }

    std::optional<std::string> storedToken() const
    {
        // The service and account names are written out here instead of taken from the code under
        // test. Changing either one would lose the tokens users have already stored, and fails
        // these tests.
        return secrets.read("org.ostrelmd.OstrelMD.github", "token");
    }

    // The order of these members matters. The session needs the fake server's certificate file,
    // the settings need the clock and the folder, and account comes last because makeAccount uses
    // everything above it. Destruction runs in reverse, so the account goes before the things it
    // refers to.
    ostrel::testing::TemporaryFolder temporary;
    FakeGitHub github;
    HttpClient session { HttpClientOptions { github.server.caFile() } };
    VirtualClock clock;
    Settings settings { clock, temporary / "settings.ini" };
    InMemorySecretStore secrets;
    WorkerPool pool { 2 };
    std::unique_ptr<GitHubAccount> account = makeAccount();
};

TEST_F(GitHubAccountTest, SignInChecksTrimsAndSavesTheToken)
{
    int loginChanges = 0;
    auto subscription = account->login().observe([&](const auto&) { ++loginChanges; });
    EXPECT_FALSE(account->isSignedIn());

    auto outcome = runToEnd(account->signIn("  ghp_pasted\n"));
    ASSERT_TRUE(outcome.hasValue());
    EXPECT_EQ(github.server.requests().at(0).headers.value("Authorization"), "Bearer ghp_pasted");
    EXPECT_EQ(storedToken(), "ghp_pasted");
    EXPECT_EQ(account->login().get(), "octocat");
    EXPECT_EQ(settings.stringValue(GitHubAccount::loginKey, ""), "octocat");
    EXPECT_EQ(account->rateLimit().get(), (RateLimit { 5000, 4999, Date(std::chrono::seconds(1900000000)) }));
    // One sign-in is one notification; subscribing did not count as a change.
    EXPECT_EQ(loginChanges, 1);

    // Later requests carry the saved token.
    github.onJSON("/repos/octocat/notes", R"({"name":"notes","owner":{"login":"octocat"},"private":true,"default_branch":"main"})");
    account->client()->repository("octocat", "notes");
    EXPECT_EQ(github.server.requests().back().headers.value("Authorization"), "Bearer ghp_pasted");
}

TEST_F(GitHubAccountTest, SignInTrimsUnicodeWhiteSpaceFromPastedTokens)
{
    const std::string pasted[] = {
        "\u00A0ghp_pasted\u00A0",
        "ghp_pasted\u2028",
        "\u3000ghp_pasted\r\n",
        "\u2029\tghp_pasted\u0085",
    };
    for (const auto& token : pasted) {
        SCOPED_TRACE(token);
        ASSERT_TRUE(runToEnd(account->signIn(token)).hasValue());
        // The server's list of requests grows with every round, so the last one belongs to this
        // token.
        EXPECT_EQ(github.server.requests().back().headers.value("Authorization"), "Bearer ghp_pasted");
        EXPECT_EQ(storedToken(), "ghp_pasted");
    }
}

TEST_F(GitHubAccountTest, SignInAsAnotherUserReplacesTokenAndLogin)
{
    ASSERT_TRUE(runToEnd(account->signIn("ghp_one")).hasValue());
    github.onJSON("/user", R"({"login":"hubot"})");
    ASSERT_TRUE(runToEnd(account->signIn("ghp_two")).hasValue());
    EXPECT_EQ(storedToken(), "ghp_two");
    // Still one secret: the second token overwrote the first instead of being stored beside it.
    EXPECT_EQ(secrets.count(), 1u);
    EXPECT_EQ(account->login().get(), "hubot");
}

// Covers both places where signing in can fail: GitHub refusing the token, and the keyring
// refusing to store a token that GitHub accepted. Neither may leave a login behind.
TEST_F(GitHubAccountTest, FailedSignInChangesNothing)
{
    github.on("/user", reply(401, {}, "{}"));
    auto refused = runToEnd(account->signIn("ghp_bad"));
    auto error = failureOf<GitHubError>(refused);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), "GitHub did not accept this token.");
    EXPECT_FALSE(storedToken());
    EXPECT_FALSE(account->isSignedIn());
    EXPECT_FALSE(settings.contains(GitHubAccount::loginKey));
    EXPECT_FALSE(account->rateLimit().get());

    github.onJSON("/user", R"({"login":"octocat"})");
    secrets.setFailure(SecretStoreErrorCode::locked);
    auto unsaved = runToEnd(account->signIn("ghp_good"));
    EXPECT_TRUE(failureOf<TokenStore::Failure>(unsaved));
    EXPECT_FALSE(account->isSignedIn());
    EXPECT_FALSE(settings.contains(GitHubAccount::loginKey));
}

TEST_F(GitHubAccountTest, SignOutRemovesTokenCacheAndLogin)
{
    ASSERT_TRUE(runToEnd(account->signIn("ghp_one")).hasValue());
    account->remember(repoNamed("notes"));
    account->cache().store({ "\"e\"", Date(), "private" }, "key");

    // A keyring that refuses leaves everything as it was.
    secrets.setFailure(SecretStoreErrorCode::failed);
    auto refused = runToEnd(account->signOut());
    EXPECT_TRUE(failureOf<TokenStore::Failure>(refused));
    EXPECT_TRUE(account->isSignedIn());
    EXPECT_TRUE(account->cache().entry("key"));
    secrets.setFailure(std::nullopt);
    EXPECT_EQ(storedToken(), "ghp_one");

    ASSERT_TRUE(runToEnd(account->signOut()).hasValue());
    EXPECT_FALSE(storedToken());
    EXPECT_FALSE(account->cache().entry("key"));
    EXPECT_FALSE(account->isSignedIn());
    EXPECT_FALSE(settings.contains(GitHubAccount::loginKey));
    // Signing out forgets what the token gave access to, but the list of recent repositories and
    // the last known rate limit stay.
    EXPECT_EQ(account->recentRepos().get().size(), 1u);
    EXPECT_TRUE(account->rateLimit().get());
}

TEST_F(GitHubAccountTest, RemembersTenRepositoriesNewestFirst)
{
    int changes = 0;
    auto subscription = account->recentRepos().observe([&](const auto&) { ++changes; });
    for (int i = 0; i < 11; ++i)
        account->remember(repoNamed("r" + std::to_string(i)));
    // Eleven repositories were added, r0 to r10, so the oldest, r0, has dropped out.
    auto repos = account->recentRepos().get();
    ASSERT_EQ(repos.size(), 10u);
    EXPECT_EQ(repos.front().name, "r10");
    EXPECT_EQ(repos.back().name, "r1");
    EXPECT_EQ(changes, 11);

    // The same repository with a new description replaces its old entry and moves to the front,
    // which is the twelfth change. Remembering an identical one that is already in front notifies
    // nobody, so the count stays at 12.
    account->remember(repoNamed("r5", "now described"));
    repos = account->recentRepos().get();
    ASSERT_EQ(repos.size(), 10u);
    EXPECT_EQ(repos.front(), repoNamed("r5", "now described"));
    EXPECT_EQ(std::count_if(repos.begin(), repos.end(), [](const Repo& r) { return r.name == "r5"; }), 1);
    account->remember(repoNamed("r5", "now described"));
    EXPECT_EQ(changes, 12);
}

TEST_F(GitHubAccountTest, RestartRestoresLoginAndRecentRepositories)
{
    ASSERT_TRUE(runToEnd(account->signIn("ghp_one")).hasValue());
    Repo pushed = repoNamed("notes", "Notes");
    pushed.pushedAt = Date(std::chrono::seconds(1714557600));
    account->remember(pushed);
    account->remember(repoNamed("other"));
    // The first account is gone before the second is built, so what the second knows can only come
    // from the stores. The rate limit is not among it.
    account.reset();

    auto restarted = makeAccount();
    EXPECT_EQ(restarted->login().get(), "octocat");
    EXPECT_EQ(restarted->recentRepos().get(), (std::vector<Repo> { repoNamed("other"), pushed }));
    EXPECT_FALSE(restarted->rateLimit().get());
}

TEST_F(GitHubAccountTest, UnreadableStoredRepositoriesAreLeftAlone)
{
    account.reset();
    settings.setString(GitHubAccount::recentReposKey, "not json");
    auto restarted = makeAccount();
    EXPECT_TRUE(restarted->recentRepos().get().empty());
    // Restoring must not overwrite text it cannot read; the value is still there unchanged.
    EXPECT_EQ(settings.stringValue(GitHubAccount::recentReposKey, ""), "not json");
}

TEST_F(GitHubAccountTest, ImagesOfGitHubDocuments)
{
    RepoFile document { "octocat", "notes", "v1", "docs/guide.md", {}, {} };
    github.on("/repos/octocat/notes/contents/img/a.png",
        reply(200, ostrel::testing::rateLimitHeaders(60, 42, 1900000000), "\x89PNG"));
    // The link is resolved against the document's folder: "docs" and "../img/a.png" give
    // "img/a.png", fetched at the document's own ref, v1.
    auto image = runToEnd(account->imageData("../img/a.png", document));
    ASSERT_TRUE(image.hasValue());
    EXPECT_EQ(image.value(), (GitHubImage { "\x89PNG", "image/png" }));
    EXPECT_EQ(github.server.requests().back().target, "/repos/octocat/notes/contents/img/a.png?ref=v1");
    EXPECT_EQ(github.server.requests().back().headers.value("Accept"), "application/vnd.github.raw");
    EXPECT_EQ(account->rateLimit().get()->remaining, 42);

    // Sources that give no image: addresses on another host, a path that climbs above the
    // repository's root, and names without a known image extension. The unchanged request count
    // shows that they are turned down before anything is sent.
    const char* refused[] = { "https://example.com/a.png", "//example.com/a.png", "../../../a.png", "other.md",
        "data.unknownextension", "noextension" };
    size_t requests = github.server.requests().size();
    for (const char* source : refused) {
        SCOPED_TRACE(source);
        auto nothing = runToEnd(account->imageData(source, document));
        ASSERT_TRUE(nothing.hasValue());
        EXPECT_FALSE(nothing.value());
    }
    EXPECT_EQ(github.server.requests().size(), requests);

    // A failed fetch gives nothing, yet the rate limit is refreshed.
    github.on("/repos/octocat/notes/contents/docs/missing.svg",
        reply(404, ostrel::testing::rateLimitHeaders(60, 41, 1900000000), "{}"));
    auto missing = runToEnd(account->imageData("missing.svg", document));
    ASSERT_TRUE(missing.hasValue());
    EXPECT_FALSE(missing.value());
    EXPECT_EQ(account->rateLimit().get()->remaining, 41);
}

}
}
