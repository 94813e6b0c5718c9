/*
 * Runs the model's check of GitHub documents against a local HTTPS server that stands in for the
 * contents API. FakeContents keeps the answers by path, and the fixture points a GitHubAccount at
 * it and gives the model an in-memory store. Documents and answers are set up first; then the
 * model is started or checkRemoteFiles is called, the requests are waited for and the resulting
 * states read. The server's request count shows whether a check ran, was skipped or stopped early.
 */
#include "AppModelTestSupport.h"

#include <GitHubKit/GitHubAccount.h>
#include <PlatformKitTesting/TestHttpsServer.h>
#include <ProjectKit/LocalProjectStore.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <mutex>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using testing::ModelServices;
using testing::RecordedRequest;
using testing::TestHttpResponse;
using testing::TestHttpsServer;

// GitHub's contents answers by path; 404 for the rest. Every answer reports `remaining`
// requests left, counting down.
class FakeContents {
public:
    FakeContents()
    {
        // Called on the server's threads while a test may still be adding answers, so m_lock
        // covers both the table and the countdown.
        server.setHandler([this](const RecordedRequest& request) {
            std::lock_guard lock(m_lock);
            TestHttpResponse response;
            auto found = m_answers.find(request.path);
            if (found == m_answers.end()) {
                response.status = 404;
                response.body = R"({"message":"Not Found"})";
            } else {
                response = found->second;
            }
            if (m_remaining) {
                response.headers.set("X-RateLimit-Limit", "60");
                // The header carries the value before the decrement: after countDownFrom(11) the
                // answers report 11, 10, 9 and so on. Answers of 404 and 502 count down too.
                response.headers.set("X-RateLimit-Remaining", std::to_string((*m_remaining)--));
                response.headers.set("X-RateLimit-Reset", "1767229200");
            }
            return response;
        });
    }
    // The server's threads may still be answering from the table: they end before it goes.
    ~FakeContents() { server.stop(); }
    // The sha goes into the JSON as it is, so it must hold no quotes or backslashes. A second call
    // for the same path replaces the answer.
    void file(const std::string& path, const std::string& sha)
    {
        std::lock_guard lock(m_lock);
        TestHttpResponse response;
        response.headers.set("Content-Type", "application/json");
        response.body = R"({"name":"x.md","path":"x.md","type":"file","sha":")" + sha + R"("})";
        m_answers["/repos/o/r/contents/" + path] = response;
    }
    // A server error, as opposed to the 404 of a path without an answer: AnswersBecomeStates
    // expects an error to keep the last known state and a 404 to give remoteGone.
    void failing(const std::string& path)
    {
        std::lock_guard lock(m_lock);
        TestHttpResponse response;
        response.status = 502;
        m_answers["/repos/o/r/contents/" + path] = response;
    }
    void countDownFrom(int remaining)
    {
        std::lock_guard lock(m_lock);
        m_remaining = remaining;
    }

    TestHttpsServer server;

private:
    std::mutex m_lock;
    std::map<std::string, TestHttpResponse> m_answers;
    // Empty until countDownFrom is called; until then the answers carry no rate limit headers.
    std::optional<int> m_remaining;
};

class RemoteCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The client is given the server's own CA file so that it can verify the certificate of
        // this local server.
        session = std::make_unique<HttpClient>(HttpClientOptions { .caFile = github.server.caFile() });
        GitHubClientOptions options;
        options.apiHost = "127.0.0.1:" + std::to_string(github.server.port());
        options.timeout = 10s;
        account = std::make_shared<GitHubAccount>(GitHubAccount::defaultTokenStore(services.secrets),
            ResponseCache(services.folder / "github"), *session, services.settings, services.pool, options);
        store = LocalProjectStore::open(/*inMemory=*/true, { .bookmarks = nullptr, .pool = &services.pool });
    }
    void TearDown() override
    {
        // The model goes first, then the pool is drained, so work it left behind ends while the
        // account, session and server are still there.
        model.reset();
        drainPool();
    }

    // A document without a sha has never been compared with what GitHub holds.
    Uuid remote(const std::string& path, std::optional<std::string> sha)
    {
        return store->registerRemoteFile(RepoFile { "o", "r", "main", path, std::move(sha), {} });
    }
    AppModel& startModel()
    {
        model = std::make_unique<AppModel>(services.services(),
            AppModel::Injected { .store = store, .history = {}, .github = account, .makeStore = {} });
        return *model;
    }
    // Until the check has made `count` requests and its results are in.
    void waitForRequests(std::size_t count)
    {
        ASSERT_TRUE(github.server.waitForRequests(count));
        drainPool();
    }
    void drainPool()
    {
        // Sends an empty job through the pool and turns the main loop until its completion has
        // been called; the last runPending handles whatever is ready by then.
        bool done = false;
        services.pool.run([] { return 0; }, [&](Outcome<int>) { done = true; });
        ASSERT_TRUE(MainLoop::runUntil([&] { return done; }));
        MainLoop::runPending();
    }

    // Members are destroyed in reverse order: the model, store and account go before the session,
    // server and services they were built on.
    ModelServices services;
    FakeContents github;
    std::unique_ptr<HttpClient> session;
    std::shared_ptr<GitHubAccount> account;
    std::shared_ptr<LocalProjectStore> store;
    std::unique_ptr<AppModel> model;
};

TEST_F(RemoteCheckTest, AnswersBecomeStates)
{
    auto same = remote("same.md", "s1");
    auto edited = remote("edited.md", "e1");
    auto unknown = remote("unknown.md", std::nullopt);
    auto gone = remote("gone.md", "g1");
    auto unreachable = remote("down.md", "d1");
    github.file("same.md", "s1");
    github.file("edited.md", "e2");
    github.file("unknown.md", "anything");
    github.failing("down.md");
    // The 502 must leave this state as it was. It is stored before the model starts, and is not
    // current, so a kept state can be told from a fresh one.
    store->setRemoteStates({ { unreachable, PointerState::changed } });

    auto& model = startModel();
    // The start-up pass ends with a check of the GitHub documents.
    ASSERT_TRUE(MainLoop::runUntil([&] { return model.states.get().contains(gone); }));
    drainPool();
    const auto& states = model.states.get();
    EXPECT_EQ(states.at(same), PointerState::current);
    EXPECT_EQ(states.at(edited), PointerState::changed);
    // With no sha registered there is nothing to differ from, so whatever sha the server reports
    // counts as current.
    EXPECT_EQ(states.at(unknown), PointerState::current);
    EXPECT_EQ(states.at(gone), PointerState::remoteGone);
    EXPECT_EQ(states.at(unreachable), PointerState::changed);
    EXPECT_EQ(store->states().at(gone), PointerState::remoteGone);
    // One request for each of the five documents: neither the 404 nor the 502 is tried again.
    EXPECT_EQ(github.server.requests().size(), 5u);
}

// The last check must be more than 600 seconds old: at 600 the check is skipped, at 601 it runs.
// Force passes over that age, and a budget that is not known holds nothing back.
TEST_F(RemoteCheckTest, GateSkipsRecentChecksLowBudgetsAndEmptyLibraries)
{
    struct Case {
        const char* name;
        std::optional<std::chrono::seconds> lastCheckAgo;
        std::optional<std::int64_t> remaining;
        bool withFiles;
        bool force;
        bool runs;
    };
    const Case cases[] = {
        { "never checked", std::nullopt, std::nullopt, true, false, true },
        { "600 seconds ago", 600s, std::nullopt, true, false, false },
        { "601 seconds ago", 601s, std::nullopt, true, false, true },
        { "forced", 10s, std::nullopt, true, true, true },
        { "9 requests left", std::nullopt, 9, true, false, false },
        { "10 requests left", std::nullopt, 10, true, false, true },
        { "no GitHub documents", std::nullopt, std::nullopt, false, false, false },
    };
    // The model starts on a library without documents, so its start-up check sends nothing and the
    // requests counted below belong to the cases.
    auto& model = startModel();
    drainPool();
    const auto file = remote("a.md", "1");
    github.file("a.md", "1");
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Emptied for the case without documents; in the others loadRecents brings the registered
        // one back.
        model.remoteFiles.set({});
        if (testCase.withFiles)
            model.loadRecents();
        model.lastRemoteCheck.reset();
        if (testCase.lastCheckAgo)
            model.lastRemoteCheck = services.clock.date() - *testCase.lastCheckAgo;
        const auto before = model.lastRemoteCheck;
        model.github().rateLimit().set(std::nullopt);
        if (testCase.remaining)
            model.github().rateLimit().set(RateLimit { 60, *testCase.remaining, services.clock.date() + 1h });
        const auto requests = github.server.requests().size();

        model.checkRemoteFiles(testCase.force);
        if (testCase.runs) {
            // The time is set as soon as the check starts, before any answer is in.
            EXPECT_EQ(model.lastRemoteCheck, services.clock.date());
            waitForRequests(requests + 1);
            EXPECT_EQ(model.states.get().at(file), PointerState::current);
        } else {
            // A skipped check must not count as one, or it would push the next one further away.
            EXPECT_EQ(model.lastRemoteCheck, before);
            drainPool();
            EXPECT_EQ(github.server.requests().size(), requests);
        }
    }
}

// The check stops once fewer than 10 requests remain, so a signed-out user keeps their last
// requests for the documents they open.
TEST_F(RemoteCheckTest, CheckStopsWhenTheBudgetRunsLow)
{
    for (int i = 0; i < 6; ++i) {
        remote(std::to_string(i) + ".md", "1");
        github.file(std::to_string(i) + ".md", "1");
    }
    // The first three answers report 11, 10 and 9 requests left. The third is below 10, so the
    // check ends with three of the six documents asked for.
    github.countDownFrom(11);
    auto& model = startModel();
    ASSERT_TRUE(MainLoop::runUntil([&] { return model.github().rateLimit().get().has_value(); }));
    drainPool();
    EXPECT_EQ(github.server.requests().size(), 3u);
    ASSERT_TRUE(model.github().rateLimit().get());
    EXPECT_EQ(model.github().rateLimit().get()->remaining, 9);
    // The next check is skipped altogether.
    model.checkRemoteFiles(/*force=*/true);
    drainPool();
    // Force passes over the age of the last check but not over the budget: with 9 left the count
    // stays at 3.
    EXPECT_EQ(github.server.requests().size(), 3u);
}

}
}
