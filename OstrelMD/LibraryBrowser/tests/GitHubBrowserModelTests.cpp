/*
 * Tests the models behind browsing GitHub, without widgets: the list of the user's repositories,
 * the stack of repository pages with its entry field, and the helpers for row texts and the
 * project menu. The list tests run an account and HTTP client against a local fake server with a
 * worker pool, so they pump the main loop until loading ends. The browser tests need no server and
 * check the stack and callbacks straight after a call.
 */
#include <LibraryBrowser/GitHubBrowserModel.h>
#include <LibraryBrowser/YourReposModel.h>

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

// The tests expect rows in the order of this body. The second entry has no description, which the
// parser has to accept.
const char* const reposBody = R"([
    {"name":"handbook","owner":{"login":"team"},"private":true,"default_branch":"main","description":"How we work"},
    {"name":"notes","owner":{"login":"octo"},"private":false,"default_branch":"main"}])";

// Gives a test its own server, settings, cache folder and secrets. A second account from
// `makeAccount` shares them, which lets the offline test read a list that the first account
// stored.
class YourRepos : public ::testing::Test {
protected:
    // The body runs after the members are built, so the client, settings, secrets and pool that
    // `makeAccount` passes on already exist.
    YourRepos() { account = makeAccount(github.host()); }

    std::unique_ptr<GitHubAccount> makeAccount(const std::string& host, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        GitHubClientOptions options;
        options.apiHost = host;
        options.timeout = timeout;
        return std::make_unique<GitHubAccount>(GitHubAccount::defaultTokenStore(secrets), ResponseCache(temporary / "GitHub"),
            session, settings, pool, options);
    }

    // Runs one whole load and returns the finished model. `loading` has to be true as soon as
    // `load` returns, and `changed` has to fire exactly once by the end.
    std::unique_ptr<YourReposModel> loaded(GitHubAccount* on = nullptr)
    {
        auto model = std::make_unique<YourReposModel>(on ? *on : *account, pool);
        int changes = 0;
        model->changed = [&changes] { ++changes; };
        model->load();
        EXPECT_TRUE(model->loading());
        EXPECT_TRUE(MainLoop::runUntil([&] { return !model->loading(); }, 1000000, std::chrono::seconds(20)));
        EXPECT_EQ(changes, 1);
        // The callback holds a reference to the local `changes`, so it is removed before the model
        // leaves this function.
        model->changed = nullptr;
        return model;
    }

    static std::vector<std::string> names(const std::vector<Repo>& repos)
    {
        std::vector<std::string> result;
        for (const auto& repo : repos)
            result.push_back(repo.fullName());
        return result;
    }

    // Members are destroyed in reverse order: the account goes first, while the pool, secrets,
    // settings and client it was given still exist. Keep it last.
    testing::TemporaryFolder temporary;
    FakeGitHub github;
    HttpClient session { HttpClientOptions { github.server.caFile() } };
    VirtualClock clock;
    Settings settings { clock, temporary / "settings.ini" };
    InMemorySecretStore secrets;
    WorkerPool pool { 2 };
    std::unique_ptr<GitHubAccount> account;
};

TEST_F(YourRepos, ListsAndSearchesTheUsersRepositories)
{
    github.onJSON("/user/repos", reposBody, testing::rateLimitHeaders(5000, 9, 1900000000));
    auto model = loaded();
    EXPECT_FALSE(model->error());
    EXPECT_FALSE(model->footer());
    EXPECT_EQ(names(model->listed()), (std::vector<std::string> { "team/handbook", "octo/notes" }));
    EXPECT_FALSE(model->emptyText());
    // The client's limit reaches the account after the load.
    ASSERT_TRUE(account->rateLimit().get());
    EXPECT_EQ(account->rateLimit().get()->remaining, 9);

    // The search ignores case and matches inside "owner/name": "OCTO/" finds octo/notes, and "t"
    // occurs in both. A single space is not trimmed and finds nothing, which also shows that
    // descriptions such as "How we work" are not searched.
    struct Case {
        const char* search;
        std::vector<std::string> listed;
        std::optional<std::string> empty;
    } cases[] = {
        { "Hand", { "team/handbook" }, std::nullopt },
        { "OCTO/", { "octo/notes" }, std::nullopt },
        { "t", { "team/handbook", "octo/notes" }, std::nullopt },
        { " ", {}, "No repository matches." },
        { "zzz", {}, "No repository matches." },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.search);
        model->search = testCase.search;
        EXPECT_EQ(names(model->listed()), testCase.listed);
        EXPECT_EQ(model->emptyText(), testCase.empty);
    }
}

TEST_F(YourRepos, EmptyFailedAndOfflineLists)
{
    github.onJSON("/user/repos", "[]");
    EXPECT_EQ(loaded()->emptyText(), "No repositories.");

    github.on("/user/repos", reply(403, testing::rateLimitHeaders(60, 0, 1900000000), R"({"message":"API rate limit exceeded"})"));
    auto limited = loaded();
    ASSERT_TRUE(limited->error());
    EXPECT_EQ(limited->error()->code(), GitHubError::Code::rateLimited);
    // A failed load also has no rows, but it must not claim that the user has no repositories; the
    // error takes the place of the empty text.
    EXPECT_FALSE(limited->emptyText());

    github.onJSON("/user/repos", reposBody);
    // This load fills the cache folder that the offline account reads below. The host is copied
    // before the server stops, so the second account asks for the same address.
    loaded();
    std::string host = github.host();
    github.server.stop();
    // The short timeout bounds the wait for a server that no longer answers.
    auto offline = makeAccount(host, std::chrono::milliseconds(300));
    auto saved = loaded(offline.get());
    EXPECT_FALSE(saved->error());
    EXPECT_EQ(saved->footer(), "Saved list. You are offline.");
    EXPECT_EQ(saved->repos().size(), 2u);
}

TEST(GitHubBrowser, TheEntryFieldOpensOneRepositoryPage)
{
    std::vector<std::string> opened;
    GitHubBrowserModel browser(std::nullopt, [&](const RepoFile& file) { opened.push_back(file.path); });
    int dismissed = 0;
    browser.dismiss = [&] { ++dismissed; };

    browser.entry = "  \t ";
    EXPECT_FALSE(browser.canOpenEntry());
    // Return still runs it and says what the field expects.
    browser.openEntry();
    ASSERT_TRUE(browser.entryError());
    EXPECT_EQ(*browser.entryError(), "Enter owner/repo or a github.com link, such as octocat/Hello-World.");
    EXPECT_TRUE(browser.path().empty());

    // Two pages go on the stack first, so the check below shows that opening an entry replaces the
    // whole stack instead of adding a third page.
    browser.push({ "octo", "notes", std::nullopt, std::nullopt });
    browser.push({ "octo", "other", std::nullopt, std::nullopt });
    // The link splits into owner "team", name "handbook", branch "main" and path "guides".
    browser.entry = "https://github.com/team/handbook/tree/main/guides";
    EXPECT_TRUE(browser.canOpenEntry());
    browser.openEntry();
    EXPECT_FALSE(browser.entryError());
    EXPECT_EQ(browser.path(), (std::vector<RepoTarget> { { "team", "handbook", "main", "guides" } }));
    EXPECT_EQ(browser.entry, "https://github.com/team/handbook/tree/main/guides");

    browser.pop();
    EXPECT_TRUE(browser.path().empty());
    // Popping an empty stack has to do nothing.
    browser.pop();

    // Picking a file reports it to the callback given at construction and then asks for the
    // browser to be dismissed, once.
    browser.pick(RepoFile { "team", "handbook", "main", "guides/a.md", std::nullopt, std::nullopt });
    EXPECT_EQ(opened, (std::vector<std::string> { "guides/a.md" }));
    EXPECT_EQ(dismissed, 1);
}

TEST(GitHubBrowser, TheStartTargetOpensOnceOnAnEmptyStack)
{
    RepoTarget start { "octo", "notes", std::nullopt, "README.md" };
    GitHubBrowserModel browser(start, {});
    browser.appear();
    EXPECT_EQ(browser.path(), (std::vector<RepoTarget> { start }));
    browser.pop();
    // The start target is used up by the first `appear`; otherwise going back to the root would
    // reopen it.
    browser.appear();
    EXPECT_TRUE(browser.path().empty());

    GitHubBrowserModel busy(start, {});
    // A page that is already on the stack wins over the start target.
    busy.push({ "team", "handbook", std::nullopt, std::nullopt });
    busy.appear();
    EXPECT_EQ(busy.path().size(), 1u);
    EXPECT_EQ(busy.path().front().name, "handbook");
}

TEST(GitHubBrowser, RepositoryRows)
{
    // The empty description counts as none, so `repoDetail` gives no value for this one.
    Repo open { "octo", "notes", false, "main", std::string(), std::nullopt };
    Repo secret { "team", "handbook", true, "main", std::string("How we work"), std::nullopt };
    EXPECT_EQ(repoAccessibleLabel(open), "octo/notes");
    EXPECT_EQ(repoAccessibleLabel(secret), "team/handbook, private");
    EXPECT_FALSE(repoDetail(open));
    EXPECT_EQ(repoDetail(secret), "How we work");
    EXPECT_NE(repoSymbol(open), repoSymbol(secret));
}

TEST(GitHubBrowser, TheAddToProjectMenuOfAFile)
{
    RepoFile file { "octo", "notes", "main", "docs/Guide.md", std::nullopt, std::nullopt };
    std::vector<std::pair<std::string, Uuid>> added;
    auto add = [&](const RepoFile& picked, const Uuid& project) { added.emplace_back(picked.path, project); };
    // Without projects the menu stays as one disabled item, not an empty submenu.
    EXPECT_EQ(outline({ remoteFileMenu(file, {}, add) }), (std::vector<std::string> { "Add to Project (disabled)" }));

    ProjectSummary first;
    first.id = Uuid::random();
    first.name = "Notes";
    ProjectSummary second;
    second.id = Uuid::random();
    second.name = "Essays";
    auto menu = remoteFileMenu(file, { first, second }, add);
    EXPECT_EQ(outline({ menu }), (std::vector<std::string> { "Add to Project [Notes, Essays]" }));
    // The second child must carry the second project's id, not the first or a shared one.
    menu.children[1].action();
    EXPECT_EQ(added, (std::vector<std::pair<std::string, Uuid>> { { "docs/Guide.md", second.id } }));
}

}
}
