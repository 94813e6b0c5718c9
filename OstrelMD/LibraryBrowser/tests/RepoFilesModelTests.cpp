/*
 * Checks the listing of a repository's files against a fake GitHub server: default branch, filter,
 * target paths, failures and the saved copy used offline. The fixture sets up the server's answers
 * and an account with temporary storage, and its loaded helper runs the main loop until a model
 * has finished loading. Tests then read the model, and also the account, which keeps the recent
 * repositories and the rate limit. The last two tests need no server and check the entry field's
 * parser and the rate limit note.
 */
#include <LibraryBrowser/RepoFilesModel.h>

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

const char* const repoBody = R"({"name":"notes","owner":{"login":"octo"},"private":false,"default_branch":"main","pushed_at":"2024-05-01T10:00:00Z"})";
// Of these four entries two are listed: "docs" is a folder and the picture is not a Markdown file.
const char* const treeBody = R"({"sha":"t","truncated":false,"tree":[
    {"path":"README.md","type":"blob","sha":"1","size":10},
    {"path":"docs","type":"tree","sha":"2"},
    {"path":"docs/Guide.md","type":"blob","sha":"3","size":10},
    {"path":"docs/picture.png","type":"blob","sha":"4","size":10}]})";

class RepoFiles : public ::testing::Test {
protected:
    RepoFiles()
    {
        // A target without a branch takes "main" from the default_branch in this answer, which
        // leads to the tree address below.
        github.onJSON("/repos/octo/notes", repoBody);
        github.onJSON("/repos/octo/notes/git/trees/main?recursive=1", treeBody);
        account = makeAccount(github.host());
    }

    // Accounts made here share the secret store and the cache folder, so a second account finds
    // what the first one saved. The offline test depends on this.
    std::unique_ptr<GitHubAccount> makeAccount(const std::string& host, std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        GitHubClientOptions options;
        options.apiHost = host;
        options.timeout = timeout;
        return std::make_unique<GitHubAccount>(GitHubAccount::defaultTokenStore(secrets), ResponseCache(temporary / "GitHub"),
            session, settings, pool, options);
    }

    // The open callback must be set before load, because a target path can open its file as part
    // of loading. The wait is bounded, and running out of time fails the test without stopping it.
    std::unique_ptr<RepoFilesModel> loaded(RepoTarget target, GitHubAccount* on = nullptr)
    {
        auto model = std::make_unique<RepoFilesModel>(on ? *on : *account, pool, std::move(target));
        model->open = [this](const RepoFile& file) { opened.push_back(file.path); };
        model->load();
        EXPECT_TRUE(MainLoop::runUntil([&] { return !model->loading(); }, 1000000, std::chrono::seconds(20)));
        return model;
    }

    std::vector<std::string> paths(const std::vector<RepoFile>& files)
    {
        std::vector<std::string> result;
        for (const auto& file : files)
            result.push_back(file.path);
        return result;
    }

    // Members are built in this order and destroyed in reverse. The session needs the server's
    // certificate file, so github comes first; the account is declared after the session,
    // settings, secrets and pool it is made from, and goes before them.
    testing::TemporaryFolder temporary;
    FakeGitHub github;
    HttpClient session { HttpClientOptions { github.server.caFile() } };
    VirtualClock clock;
    Settings settings { clock, temporary / "settings.ini" };
    InMemorySecretStore secrets;
    WorkerPool pool { 2 };
    std::unique_ptr<GitHubAccount> account;
    std::vector<std::string> opened;
};

TEST_F(RepoFiles, ListsTheDefaultBranchAndRemembersTheRepository)
{
    auto model = loaded({ "octo", "notes", std::nullopt, std::nullopt });
    EXPECT_FALSE(model->error());
    EXPECT_FALSE(model->cached());
    // Plain byte order would put "README.md" first, since capitals sort before small letters.
    EXPECT_EQ(paths(model->listed()), (std::vector<std::string> { "docs/Guide.md", "README.md" }));
    EXPECT_EQ(model->title(), "octo/notes");
    ASSERT_EQ(account->recentRepos().get().size(), 1u);
    EXPECT_EQ(account->recentRepos().get()[0].name, "notes");
    // The filter ignores case and acts on the files already loaded, with no second load.
    model->filter = "GUIDE";
    EXPECT_EQ(paths(model->listed()), (std::vector<std::string> { "docs/Guide.md" }));
    model->filter = "nothing";
    EXPECT_EQ(model->emptyText(), "No file matches \u201Cnothing\u201D.");
    EXPECT_TRUE(opened.empty());
}

TEST_F(RepoFiles, ATargetPathOpensItsFileOrBecomesTheFilter)
{
    // A path that matches a listed file opens it and leaves the filter empty. A folder, a missing
    // file or a picture cannot be opened from the listing, so the path becomes the filter text
    // instead.
    struct Case {
        const char* path;
        std::vector<std::string> opened;
        std::string filter;
    } cases[] = {
        { "docs/Guide.md", { "docs/Guide.md" }, "" },
        { "docs", {}, "docs" },
        { "docs/missing.md", {}, "docs/missing.md" },
        { "docs/picture.png", {}, "docs/picture.png" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.path);
        // The fixture's list is shared by the rows, so paths from the row before must go first.
        opened.clear();
        auto model = loaded({ "octo", "notes", std::nullopt, testCase.path });
        EXPECT_EQ(opened, testCase.opened);
        EXPECT_EQ(model->filter, testCase.filter);
    }
}

TEST_F(RepoFiles, FailuresShowTheirMessage)
{
    github.on("/repos/octo/gone", reply(404, {}, R"({"message":"Not Found"})"));
    auto missing = loaded({ "octo", "gone", std::nullopt, std::nullopt });
    ASSERT_TRUE(missing->error());
    EXPECT_EQ(*missing->error(), GitHubError::notFound());
    // The error takes the place of the empty text, so a failed load does not also claim that there
    // are no files.
    EXPECT_FALSE(missing->emptyText());

    // This 403 is reported as rateLimited rather than as a general refusal. The account also keeps
    // the numbers from the headers, and with 0 requests remaining the note is shown.
    github.on("/repos/octo/limited", reply(403, testing::rateLimitHeaders(60, 0, 1900000000), R"({"message":"API rate limit exceeded"})"));
    auto limited = loaded({ "octo", "limited", std::nullopt, std::nullopt });
    ASSERT_TRUE(limited->error());
    EXPECT_EQ(limited->error()->code(), GitHubError::Code::rateLimited);
    ASSERT_TRUE(account->rateLimit().get());
    EXPECT_EQ(account->rateLimit().get()->remaining, 0);
    EXPECT_TRUE(rateLimitNote(account->rateLimit().get()));
}

TEST_F(RepoFiles, OfflineListsTheSavedCopy)
{
    // Run for its side effect: it fills the cache while the server still answers. The returned
    // model is dropped at once.
    loaded({ "octo", "notes", std::nullopt, std::nullopt });
    std::string host = github.host();
    github.server.stop();
    // Nothing answers any more, so a short wait is enough to count as offline.
    auto offlineAccount = makeAccount(host, std::chrono::milliseconds(300));
    auto model = loaded({ "octo", "notes", std::nullopt, std::nullopt }, offlineAccount.get());
    EXPECT_FALSE(model->error());
    EXPECT_TRUE(model->cached());
    EXPECT_EQ(model->files().size(), 2u);

    // This repository was never loaded, so there is no saved copy to fall back on and the offline
    // error comes through.
    auto unseen = loaded({ "octo", "other", std::nullopt, std::nullopt }, offlineAccount.get());
    ASSERT_TRUE(unseen->error());
    EXPECT_EQ(*unseen->error(), GitHubError::offline());
}

TEST(RepoEntry, ParsingTheEntryField)
{
    // The surrounding spaces and the newline are dropped. The part after "blob" is the branch, and
    // the rest is the path, slashes included.
    auto entry = parseRepoEntry("  https://github.com/octo/notes/blob/main/docs/Guide.md\n");
    ASSERT_TRUE(entry.target);
    EXPECT_EQ(*entry.target, (RepoTarget { "octo", "notes", "main", "docs/Guide.md" }));
    auto bad = parseRepoEntry("not a repository");
    EXPECT_FALSE(bad.target);
    ASSERT_TRUE(bad.error);
    EXPECT_TRUE(bad.error->starts_with("Enter owner/repo or a github.com link, such as")) << *bad.error;
}

TEST(RateLimitNote, ShownBelowTenRequests)
{
    // The limit is exclusive: 10 remaining requests give no note and 9 do. Without any known rate
    // limit there is no note either.
    RateLimit limit { 60, 10, Date(std::chrono::seconds(1900000000)) };
    EXPECT_FALSE(rateLimitNote(limit));
    limit.remaining = 9;
    auto note = rateLimitNote(limit);
    ASSERT_TRUE(note);
    // The text goes on with the reset time, so just its fixed beginning is compared.
    EXPECT_TRUE(note->starts_with("9 GitHub requests left until ")) << *note;
    EXPECT_FALSE(rateLimitNote(std::nullopt));
}

}
}
