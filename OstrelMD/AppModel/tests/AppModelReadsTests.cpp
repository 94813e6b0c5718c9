#include "AppModelTestSupport.h"

#include <GitHubKit/GitHubAccount.h>
#include <PlatformKit/HttpClient.h>
#include <PlatformKitTesting/TestHttpsServer.h>
#include <ProjectKit/LocalProjectStore.h>

#include <gtest/gtest.h>

#include <fstream>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ostrel::testing::TestHttpResponse;

const RepoFile kGitHubFile { "octo", "notes", "main", "docs/a.md", std::string("aaa"), 10 };

HttpHeaders rateLimitHeaders(int remaining)
{
    return HttpHeaders { { "Content-Type", "application/json" }, { "X-RateLimit-Limit", "60" },
        { "X-RateLimit-Remaining", std::to_string(remaining) }, { "X-RateLimit-Reset", "1900000000" } };
}

// The contents answer that carries a file's blob identifier.
TestHttpResponse blob(const std::string& sha, int remaining = 50)
{
    TestHttpResponse response;
    response.headers = rateLimitHeaders(remaining);
    response.body = R"({"name":"a.md","path":"a.md","type":"file","size":1,"sha":")" + sha + R"("})";
    return response;
}

class AppModelReadsTest : public ::testing::Test {
protected:
    AppModelReadsTest()
    {
        fs::create_directories(root);
        store->addRoot(root);
    }

    Uuid addFile(const std::string& name)
    {
        auto path = root / name;
        std::ofstream(path) << name;
        return store->pointerID(path);
    }

    AppModel& makeModel()
    {
        GitHubClientOptions options;
        options.apiHost = "127.0.0.1:" + std::to_string(server.port());
        auto account = std::make_shared<GitHubAccount>(GitHubAccount::defaultTokenStore(services.secrets),
            ResponseCache(services.folder / "GitHub"), session, services.settings, services.pool, options);
        AppModel::Injected injected;
        injected.store = store;
        injected.github = account;
        model = std::make_unique<AppModel>(services.services(), std::move(injected));
        return *model;
    }

    void runRemoteCheck(std::unordered_map<Uuid, RepoFile> files)
    {
        bool done = false;
        startDetached(model->runRemoteCheck(std::move(files)), [&](Outcome<void> outcome) {
            EXPECT_TRUE(outcome.hasValue());
            done = true;
        });
        ASSERT_TRUE(services.clock.runUntil([&] { return done; }, 60s));
    }

    std::vector<Uuid> recentIDs() const
    {
        std::vector<Uuid> ids;
        for (const auto& recent : model->recents.get())
            ids.push_back(recent.pointerID);
        return ids;
    }

    ostrel::testing::TestHttpsServer server;
    HttpClient session { HttpClientOptions { server.caFile() } };
    testing::ModelServices services;
    fs::path root = services.folder / "library";
    std::shared_ptr<LocalProjectStore> store = LocalProjectStore::open(/*inMemory=*/true);
    std::unique_ptr<AppModel> model;
};

TEST_F(AppModelReadsTest, OpeningPutsTheDocumentFirstOnce)
{
    auto a = addFile("a.md");
    auto b = addFile("b.md");
    auto& appModel = makeModel();

    appModel.noteOpened(a);
    services.clock.advance(1s);
    appModel.noteOpened(b);
    services.clock.advance(1s);
    appModel.noteOpened(a);
    EXPECT_EQ(recentIDs(), (std::vector<Uuid> { a, b }));
    const auto& first = appModel.recents.get().front();
    EXPECT_EQ(first.displayName, "a.md");
    EXPECT_EQ(first.path, (root / "a.md").string());
    EXPECT_EQ(first.state, RecentFile::State::available);
    EXPECT_EQ(first.openedAt, std::chrono::time_point_cast<LibraryDate::duration>(services.clock.date()));

    // The store agrees once the reload came.
    services.clock.advance(1s);
    EXPECT_EQ(recentIDs(), (std::vector<Uuid> { a, b }));
}

TEST_F(AppModelReadsTest, RecentsHoldTwentyDocuments)
{
    std::vector<Uuid> files;
    for (int index = 0; index < 21; ++index)
        files.push_back(addFile("f" + std::to_string(index) + ".md"));
    auto& appModel = makeModel();
    for (const auto& file : files)
        appModel.noteOpened(file);
    ASSERT_EQ(appModel.recents.get().size(), 20u);
    EXPECT_EQ(appModel.recents.get().front().pointerID, files.back());
    EXPECT_EQ(appModel.recents.get().back().pointerID, files[1]);
}

TEST_F(AppModelReadsTest, BurstOfOpeningsReloadsRecentsOnceAfterTheLast)
{
    auto a = addFile("a.md");
    auto b = addFile("b.md");
    auto c = addFile("c.md");
    auto& appModel = makeModel();
    // A name the store does not have shows whether Recents came from the store again.
    auto mark = [&] {
        appModel.recents.modify([](auto& list) {
            for (auto& recent : list)
                recent.displayName = "marked";
        });
    };
    auto marked = [&] { return appModel.recents.get().back().displayName == "marked"; };

    appModel.noteOpened(a);
    mark();
    services.clock.advance(100ms);
    appModel.noteOpened(b);
    services.clock.advance(100ms);
    appModel.noteOpened(c);
    mark();
    services.clock.advance(290ms);
    EXPECT_TRUE(marked());
    services.clock.advance(10ms);
    EXPECT_FALSE(marked());
    EXPECT_EQ(recentIDs(), (std::vector<Uuid> { c, b, a }));
}

TEST_F(AppModelReadsTest, DocumentsNewToTheModel)
{
    auto& appModel = makeModel();

    // Registered since start-up: found by reloading the paths, listed at once.
    auto later = addFile("later.md");
    appModel.noteOpened(later);
    EXPECT_EQ(appModel.paths.get().at(later), (root / "later.md").string());
    ASSERT_EQ(recentIDs(), std::vector<Uuid> { later });
    EXPECT_EQ(appModel.recents.get().front().displayName, "later.md");

    // A GitHub file the model does not know yet: Recents comes from the store at once.
    auto remote = store->registerRemoteFile(kGitHubFile);
    services.clock.advance(1s);
    appModel.noteOpened(remote);
    EXPECT_EQ(recentIDs(), (std::vector<Uuid> { remote, later }));
}

TEST_F(AppModelReadsTest, GitHubFileOpenedFirstIsListedUnderItsRepository)
{
    auto& appModel = makeModel();
    auto pointer = appModel.openGitHubFile(kGitHubFile);
    ASSERT_TRUE(pointer);
    EXPECT_EQ(appModel.openGitHubFile(kGitHubFile), pointer);
    ASSERT_TRUE(appModel.remoteFiles.get().contains(*pointer));

    appModel.noteOpened(*pointer);
    const auto& recent = appModel.recents.get().front();
    EXPECT_EQ(recent.pointerID, *pointer);
    EXPECT_EQ(recent.displayName, "a.md");
    EXPECT_EQ(recent.path, "octo/notes/docs/a.md");
    EXPECT_EQ(recent.remote, appModel.remoteFiles.get().at(*pointer));
    // GitHub files never make the model reload its paths.
    EXPECT_FALSE(appModel.paths.get().contains(*pointer));
}

TEST_F(AppModelReadsTest, RecordingReadsMakesDocumentsCurrent)
{
    auto file = addFile("a.md");
    auto& appModel = makeModel();
    const std::string bytes = "text";
    const std::span<const std::uint8_t> content(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());

    appModel.states.modify([&](auto& states) { states[file] = PointerState::changed; });
    appModel.recordRead(file, content);
    EXPECT_EQ(appModel.states.get().at(file), PointerState::current);
    EXPECT_EQ(store->states().at(file), PointerState::current);

    // The store refuses: logged, and the state stays.
    auto unknown = Uuid::random();
    appModel.states.modify([&](auto& states) { states[unknown] = PointerState::changed; });
    LogCapture log;
    appModel.recordRead(unknown, content);
    EXPECT_TRUE(log.contains("Could not record a read: "));
    EXPECT_EQ(appModel.states.get().at(unknown), PointerState::changed);

    // A GitHub read: current with or without a blob identifier; a new one becomes the baseline.
    auto remote = *appModel.openGitHubFile(kGitHubFile);
    appModel.setRemoteState(PointerState::remoteGone, remote);
    EXPECT_EQ(appModel.states.get().at(remote), PointerState::remoteGone);
    EXPECT_EQ(store->states().at(remote), PointerState::remoteGone);
    appModel.recordRemoteRead(remote, content, std::nullopt);
    EXPECT_EQ(appModel.states.get().at(remote), PointerState::current);
    appModel.recordRemoteRead(remote, content, std::string("bbb"));
    EXPECT_EQ(appModel.remoteFiles.get().at(remote).sha, "bbb");
    // Unknown to the store: still shown as current.
    appModel.recordRemoteRead(unknown, content, std::string("ccc"));
    EXPECT_EQ(appModel.states.get().at(unknown), PointerState::current);
}

TEST_F(AppModelReadsTest, AddingAGitHubFileToAProject)
{
    auto& appModel = makeModel();
    auto project = store->createProject("Notes");
    auto revision = appModel.treeRevision.get();
    appModel.addGitHubFile(kGitHubFile, project);
    EXPECT_EQ(appModel.treeRevision.get(), revision + 1);
    EXPECT_EQ(appModel.projects.get().size(), 1u);
    ASSERT_EQ(store->children(std::nullopt, project).size(), 1u);
    EXPECT_EQ(appModel.remoteFiles.get().size(), 1u);

    LogCapture log;
    appModel.addGitHubFile(kGitHubFile, Uuid::random());
    EXPECT_TRUE(log.contains("Could not add a GitHub file: "));
    EXPECT_EQ(appModel.treeRevision.get(), revision + 1);
}

TEST_F(AppModelReadsTest, RemoteCheckTurnsBlobAnswersIntoStates)
{
    auto file = [](std::string path, std::optional<std::string> sha) {
        return RepoFile { "octo", "notes", "main", std::move(path), std::move(sha), std::nullopt };
    };
    TestHttpResponse dropped;
    dropped.dropConnection = true;
    TestHttpResponse missing;
    missing.status = 404;
    missing.headers = rateLimitHeaders(50);
    missing.body = R"({"message":"Not Found"})";
    server.route("/repos/octo/notes/contents/changed.md", blob("bbb"));
    server.route("/repos/octo/notes/contents/same.md", blob("aaa"));
    server.route("/repos/octo/notes/contents/unread.md", blob("zzz"));
    server.route("/repos/octo/notes/contents/gone.md", missing);
    server.route("/repos/octo/notes/contents/unreachable.md", dropped);
    auto& appModel = makeModel();

    struct Case {
        const char* path;
        std::optional<std::string> sha;
        PointerState before;
        PointerState after;
    };
    const Case cases[] = {
        { "changed.md", "aaa", PointerState::current, PointerState::changed },
        { "same.md", "aaa", PointerState::changed, PointerState::current },
        { "unread.md", std::nullopt, PointerState::changed, PointerState::current },
        { "gone.md", "aaa", PointerState::current, PointerState::remoteGone },
        { "unreachable.md", "aaa", PointerState::changed, PointerState::changed },
    };
    std::unordered_map<Uuid, RepoFile> files;
    std::map<std::string, Uuid> ids;
    for (const auto& testCase : cases) {
        auto id = *appModel.openGitHubFile(file(testCase.path, testCase.sha));
        appModel.setRemoteState(testCase.before, id);
        files.emplace(id, file(testCase.path, testCase.sha));
        ids.emplace(testCase.path, id);
    }
    runRemoteCheck(files);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.path);
        EXPECT_EQ(appModel.states.get().at(ids.at(testCase.path)), testCase.after);
        EXPECT_EQ(store->states().at(ids.at(testCase.path)), testCase.after);
    }
    EXPECT_EQ(server.requests().size(), std::size(cases));
    ASSERT_TRUE(appModel.github().rateLimit().get());
    EXPECT_EQ(appModel.github().rateLimit().get()->remaining, 50);
}

TEST_F(AppModelReadsTest, RemoteCheckStopsWhenFewRequestsRemain)
{
    server.setHandler([](const ostrel::testing::RecordedRequest&) { return blob("bbb", 9); });
    auto& appModel = makeModel();
    std::unordered_map<Uuid, RepoFile> files;
    for (const char* path : { "a.md", "b.md", "c.md" }) {
        RepoFile repoFile { "octo", "notes", "main", path, std::string("aaa"), std::nullopt };
        files.emplace(*appModel.openGitHubFile(repoFile), repoFile);
    }
    runRemoteCheck(files);
    // The one answer is used; the rest keep the budget for the user's own loads.
    EXPECT_EQ(server.requests().size(), 1u);
    int changed = 0;
    for (const auto& [id, repoFile] : files)
        changed += appModel.states.get().contains(id) && appModel.states.get().at(id) == PointerState::changed;
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(appModel.github().rateLimit().get()->remaining, 9);
}

TEST_F(AppModelReadsTest, ModelGoneDuringARemoteCheckIsLeftAlone)
{
    TestHttpResponse slow = blob("bbb");
    slow.delay = 200ms;
    server.setHandler([slow](const ostrel::testing::RecordedRequest&) { return slow; });
    auto& appModel = makeModel();
    auto id = *appModel.openGitHubFile(kGitHubFile);
    bool done = false;
    startDetached(appModel.runRemoteCheck({ { id, kGitHubFile } }), [&](Outcome<void>) { done = true; });
    ASSERT_TRUE(server.waitForRequests(1));
    model.reset();
    EXPECT_TRUE(services.clock.runUntil([&] { return done; }, 60s));
}

}
}
