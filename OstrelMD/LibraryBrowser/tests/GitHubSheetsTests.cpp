/*
 * Tests signing in and out of GitHub at the level of the models, against a fake server and an
 * in-memory secret store. Signing in checks the token with a request to `/user`, stores it and
 * then dismisses the sheet; a refusal by the server or by the store must leave the account signed
 * out and the sheet open. The work finishes on the main loop, so a test starts it, waits for the
 * busy flag to clear and then reads the account and the store.
 */
#include <LibraryBrowser/GitHubSettingsModel.h>
#include <LibraryBrowser/GitHubSignIn.h>

#include "../../../GitHubKit/tests/GitHubTestSupport.h"

#include <PlatformKit/InMemorySecretStore.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using testing::FakeGitHub;
using testing::reply;

// The constructor registers a `/user` reply that accepts the token; a test that needs another
// answer replaces it before signing in.
class GitHubSheets : public ::testing::Test {
protected:
    GitHubSheets()
    {
        github.onJSON("/user", R"({"login":"octocat"})", testing::rateLimitHeaders(5000, 4999, 1900000000));
        GitHubClientOptions options;
        options.apiHost = github.host();
        account = std::make_unique<GitHubAccount>(GitHubAccount::defaultTokenStore(secrets), ResponseCache(temporary / "GitHub"),
            session, settings, pool, options);
        signIn = std::make_unique<GitHubSignIn>(*account, pool);
        signIn->dismiss = [this] { ++dismissals; };
    }

    // Reads the store directly, so a test sees what was kept and not what the account holds in
    // memory. The service and key must match those of `defaultTokenStore`.
    std::optional<std::string> storedToken() const { return secrets.read("org.ostrelmd.OstrelMD.github", "token"); }
    // Pumps the main loop until the check ends, for up to twenty seconds.
    bool settle() { return MainLoop::runUntil([&] { return !signIn->checking(); }, 1000000, std::chrono::seconds(20)); }

    testing::TemporaryFolder temporary;
    FakeGitHub github;
    HttpClient session { HttpClientOptions { github.server.caFile() } };
    VirtualClock clock;
    Settings settings { clock, temporary / "settings.ini" };
    InMemorySecretStore secrets;
    WorkerPool pool { 2 };
    std::unique_ptr<GitHubAccount> account;
    std::unique_ptr<GitHubSignIn> signIn;
    int dismissals = 0;
};

TEST_F(GitHubSheets, SignInSavesTheTokenAndDismisses)
{
    signIn->token = " \t";
    EXPECT_FALSE(signIn->canSignIn());
    // The newline that a paste can bring along is cut off: the stored token below has none.
    signIn->token = "ghp_pasted\n";
    EXPECT_TRUE(signIn->canSignIn());
    signIn->signIn();
    EXPECT_TRUE(signIn->checking());
    // A second press while checking starts nothing.
    signIn->signIn();
    ASSERT_TRUE(settle());
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(signIn->error());
    EXPECT_EQ(storedToken(), "ghp_pasted");
    EXPECT_EQ(account->login().get(), "octocat");
    EXPECT_EQ(settings.stringValue(GitHubAccount::loginKey, ""), "octocat");
    // A single request proves that the second press was ignored.
    EXPECT_EQ(github.server.requests().size(), 1u);
}

TEST_F(GitHubSheets, FailuresStayOpenWithTheirMessage)
{
    // A null `message` asks for the words "rate limit" somewhere in the text instead of an exact
    // match. In the "keyring" case the server accepts the token and the store refuses it, so the
    // account must not count as signed in.
    struct Case {
        const char* name;
        testing::TestHttpResponse response;
        bool keyringRefuses;
        const char* message;
    } cases[] = {
        { "refused", reply(401, {}, R"({"message":"Bad credentials"})"), false, "GitHub did not accept this token." },
        { "rate limited", reply(403, testing::rateLimitHeaders(60, 0, 1900000000), R"({"message":"rate limit"})"), false, nullptr },
        { "keyring", reply(200, { { "Content-Type", "application/json" } }, R"({"login":"octocat"})"), true,
            "The token could not be saved in the Keychain." },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        github.on("/user", testCase.response);
        secrets.setFailure(testCase.keyringRefuses ? std::optional(SecretStoreErrorCode::failed) : std::nullopt);
        signIn->token = "ghp_token";
        signIn->signIn();
        ASSERT_TRUE(settle());
        ASSERT_TRUE(signIn->error());
        if (testCase.message)
            EXPECT_EQ(*signIn->error(), testCase.message);
        else
            EXPECT_NE(signIn->error()->find("rate limit"), std::string::npos) << *signIn->error();
        // The token stays in the field after a failure, so the user can correct it or try again.
        EXPECT_EQ(signIn->token, "ghp_token");
        EXPECT_FALSE(account->isSignedIn());
        EXPECT_EQ(dismissals, 0);
    }
    // The refusal is lifted before reading, so an empty result speaks for the store's contents and
    // not for the refusal.
    secrets.setFailure(std::nullopt);
    EXPECT_FALSE(storedToken());
}

TEST_F(GitHubSheets, CancelStopsTheCheckAndKeepsNothing)
{
    // The 200 ms delay keeps the check running when `cancel` is called; the 500 ms wait further
    // down outlasts it.
    github.on("/user", reply(200, { { "Content-Type", "application/json" } }, R"({"login":"octocat"})", std::chrono::milliseconds(200)));
    signIn->token = "ghp_token";
    signIn->signIn();
    signIn->cancel();
    EXPECT_FALSE(signIn->checking());
    EXPECT_EQ(dismissals, 1);

    // Give the slow answer time to arrive; whatever comes back must change nothing.
    MainLoop::runUntil([] { return false; }, 1000000, std::chrono::milliseconds(500));
    EXPECT_FALSE(account->isSignedIn());
    EXPECT_FALSE(storedToken());
    EXPECT_FALSE(settings.stringValue(GitHubAccount::loginKey, "") != "");
    // The late answer must not dismiss the sheet a second time.
    EXPECT_EQ(dismissals, 1);
}

TEST_F(GitHubSheets, SignOutKeepsTheAccountWhenTheKeyringRefuses)
{
    signIn->token = "ghp_token";
    signIn->signIn();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(account->isSignedIn());
    GitHubSettingsModel pane(*account);
    EXPECT_EQ(pane.statusText(), "Signed in as octocat");

    // The token cannot be removed now, so signing out has to fail as a whole: dropping the login
    // while the token stays stored would leave the two out of step.
    secrets.setFailure(SecretStoreErrorCode::failed);
    pane.signOut();
    ASSERT_TRUE(MainLoop::runUntil([&] { return !pane.signingOut(); }, 1000000, std::chrono::seconds(20)));
    EXPECT_EQ(pane.error(), GitHubSettingsModel::signOutFailure);
    EXPECT_TRUE(account->isSignedIn());

    secrets.setFailure(std::nullopt);
    // The same pane tries again, which also shows that a success clears the earlier error.
    pane.signOut();
    ASSERT_TRUE(MainLoop::runUntil([&] { return !pane.signingOut(); }, 1000000, std::chrono::seconds(20)));
    EXPECT_FALSE(pane.error());
    EXPECT_FALSE(account->isSignedIn());
    EXPECT_FALSE(storedToken());
    EXPECT_EQ(pane.statusText(), "Public repositories open without signing in. Sign in with a token to read private ones.");
}

TEST(GitHubAuthorisation, OnlyHttpsAddressesAreOffered)
{
    struct Case {
        std::optional<std::string> url;
        bool offered;
    } cases[] = {
        { "https://github.com/orgs/acme/sso?authorization_request=1", true },
        { "HTTPS://github.com/orgs/acme/sso", true },
        { "http://github.com/orgs/acme/sso", false },
        { "javascript:alert(1)", false },
        { "file:///etc/passwd", false },
        { "https://", false },
        { std::nullopt, false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.url.value_or("none"));
        EXPECT_EQ(authorisationAddress(testCase.url).has_value(), testCase.offered);
    }
}

}
}
