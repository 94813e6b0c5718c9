/*
 * Checks the model's work at the edges of its life: asking the keyring and pruning old history at
 * start-up, and writing open editing sessions when the application quits or the model goes. Much
 * of this runs on a worker pool or through the main loop, so the tests turn the loop until an
 * answer is there before they check it. Projects live in an in-memory store, while history is
 * written under the folder of the test's ModelServices. Two tests state no expectation of their
 * own about the model: they pass when an unusual order of teardown ends without a crash.
 */
#include "AppModelTestSupport.h"

#include <AppModel/HistoryKeepSetting.h>

#include <GitHubKit/GitHubAccount.h>
#include <PlatformKit/LibsecretStore.h>
#include <HistoryKit/HistoryStore.h>
#include <ProjectKit/LocalProjectStore.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using testing::ModelServices;

// Waits until every job handed to the one-thread pool before this call has delivered its result.
void drainPool(WorkerPool& pool)
{
    // The pool has one thread, so this empty job runs after the jobs queued earlier, and its
    // result arriving means theirs were posted first. `done` is captured by reference, which holds
    // because the loop is turned right here.
    bool done = false;
    pool.run([] { return 0; }, [&](Outcome<int>) { done = true; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return done; }));
}

// A failing keyring must not cost the user the stored login: the name stays in the settings, so a
// later start can sign in again.
TEST(AppModelKeyringTest, UnreachableKeyringLeavesGitHubSignedOutAndKeepsTheStoredLogin)
{
    // `failure` is what the fake keyring answers with; nullopt lets it work normally.
    struct Case {
        const char* name;
        std::optional<SecretStoreErrorCode> failure;
        bool signedIn;
    };
    const Case cases[] = {
        { "keyring answers", std::nullopt, true },
        { "no secret service", SecretStoreErrorCode::unavailable, false },
        { "keyring stays locked", SecretStoreErrorCode::locked, false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ModelServices services;
        services.settings.setString(GitHubAccount::loginKey, "octocat");
        services.secrets.setFailure(testCase.failure);
        // Capturing starts before the model exists, since the check it starts may log as soon as
        // the pool is drained.
        LogCapture log;
        AppModel model(services.services(), { .store = LocalProjectStore::open(/*inMemory=*/true) });
        drainPool(services.pool);
        EXPECT_EQ(model.github().isSignedIn(), testCase.signedIn);
        EXPECT_EQ(log.contains("GitHub is signed out"), !testCase.signedIn);
        EXPECT_EQ(services.settings.stringValue(GitHubAccount::loginKey, ""), "octocat");
        // The rest of the model works either way.
        model.store().createProject("Notes");
        model.reloadProjects();
        EXPECT_EQ(model.projects.get().size(), 1u);
    }
}

// The keyring would fail if asked, and that failure would be logged. With no login stored, a log
// without "GitHub" shows that nobody asked.
TEST(AppModelKeyringTest, SignedOutAccountDoesNotAskTheKeyring)
{
    ModelServices services;
    services.secrets.setFailure(SecretStoreErrorCode::unavailable);
    LogCapture log;
    AppModel model(services.services(), { .store = LocalProjectStore::open(/*inMemory=*/true) });
    drainPool(services.pool);
    EXPECT_FALSE(model.github().isSignedIn());
    EXPECT_FALSE(log.contains("GitHub"));
}

// The model is destroyed before the loop turns, so the keyring's answer finds it gone. Draining
// afterwards forces that late delivery to happen inside the test.
TEST(AppModelKeyringTest, ModelGoneBeforeTheCheckAnswersIsLeftAlone)
{
    ModelServices services;
    services.settings.setString(GitHubAccount::loginKey, "octocat");
    services.secrets.setFailure(SecretStoreErrorCode::unavailable);
    {
        AppModel model(services.services(), { .store = LocalProjectStore::open(/*inMemory=*/true) });
    }
    drainPool(services.pool);
}

// The real keyring client with no session bus to reach: GitHub is signed out, nothing hangs.
TEST(AppModelKeyringTest, NoSessionBusLeavesGitHubSignedOut)
{
    // The bus address names a socket path inside the test's own folder, so the result does not
    // depend on the session bus of the machine.
    ModelServices services;
    testing::ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (services.folder / "no-bus").string());
    services.settings.setString(GitHubAccount::loginKey, "octocat");
    LibsecretStore keyring;
    // Same services as before, with the real keyring in place of the fake one.
    AppServices withKeyring { services.clock, services.settings, keyring, services.pool, services.session };
    AppModel model(withKeyring, { .store = LocalProjectStore::open(/*inMemory=*/true) });
    drainPool(services.pool);
    EXPECT_FALSE(model.github().isSignedIn());
    EXPECT_FALSE(model.storeFailure());
}

class HistoryKeepTest : public ::testing::Test {
protected:
    // One document with a version from mid-2024 and one from the last day of 2025; the virtual
    // clock stands at 2026-01-01.
    void SetUp() override
    {
        // Counted back from the clock, "old" is 579 days of age and "new" one day. A limit of a
        // year or of ninety days therefore removes exactly the first.
        history = std::make_shared<HistoryStore>(services.folder / "history");
        history->record("old", pointer, VersionSource::saved, "a.md", "/a.md", Date(std::chrono::seconds(1717200000)));
        history->record("new", pointer, VersionSource::saved, "a.md", "/a.md", Date(std::chrono::seconds(1767139200)));
    }

    ModelServices services;
    std::shared_ptr<HistoryStore> history;
    Uuid pointer = Uuid::random();
};

TEST_F(HistoryKeepTest, StoredSettingDecidesWhatPruningKeeps)
{
    struct Case {
        const char* name;
        std::function<void(Settings&)> store;
        HistoryKeep keep;
        std::int64_t removed;
    };
    // The cases share one history, so their order matters: those before "a year" must leave "old"
    // in place for it to remove. "NinetyDays" with a capital is no known word and keeps
    // everything, unlike "ninetyDays" in the start-up test below.
    const Case cases[] = {
        { "missing", [](Settings&) {}, HistoryKeep::forever, 0 },
        { "forever", [](Settings& settings) { settings.setString(historyKeepDefaultsKey, "forever"); },
            HistoryKeep::forever, 0 },
        { "a year", [](Settings& settings) { settings.setString(historyKeepDefaultsKey, "year"); }, HistoryKeep::year,
            1 },
        { "unknown word", [](Settings& settings) { settings.setString(historyKeepDefaultsKey, "NinetyDays"); },
            HistoryKeep::forever, 0 },
        { "wrong type", [](Settings& settings) { settings.setBool(historyKeepDefaultsKey, true); },
            HistoryKeep::forever, 0 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Clears what the previous case stored; the "missing" case writes nothing itself.
        services.settings.remove(historyKeepDefaultsKey);
        testCase.store(services.settings);
        EXPECT_EQ(storedHistoryKeep(services.settings), testCase.keep);

        HistoryRecorder recorder(history, services.clock);
        // The outer optional tells that the callback ran, the inner one whether pruning gave a
        // result.
        std::optional<std::optional<HistoryPruning>> result;
        applyKeepSetting(recorder, services.settings, [&](std::optional<HistoryPruning> pruning) { result = pruning; });
        ASSERT_TRUE(MainLoop::runUntil([&] { return result.has_value(); }));
        ASSERT_TRUE(*result);
        EXPECT_EQ((*result)->removed, testCase.removed);
    }
}

TEST_F(HistoryKeepTest, StartUpPrunesByTheStoredSettingWithoutWaitingForIt)
{
    services.settings.setString(historyKeepDefaultsKey, "ninetyDays");
    AppModel model(services.services(), { .store = LocalProjectStore::open(/*inMemory=*/true), .history = history });
    // The constructor has returned by now; the loop is turned until one of the two versions is
    // gone, and the next line checks that the newer one stayed.
    ASSERT_TRUE(MainLoop::runUntil([&] { return history->versions(pointer).size() == 1; }));
    EXPECT_EQ(history->versions(pointer).front().date, Date(std::chrono::seconds(1767139200)));
}

TEST(AppModelQuitTest, ShutdownOfTheApplicationWritesTheOpenEditingSessions)
{
    ModelServices services;
    auto history = std::make_shared<HistoryStore>(services.folder / "history");
    // The model is not handed this object. GLib makes the first application created in a process
    // its default one, so it has to exist before the model.
    GApplication* application = g_application_new("org.ostrelmd.AppModelTests", G_APPLICATION_NON_UNIQUE);
    const auto pointer = Uuid::random();
    {
        AppModel model(services.services(), { .store = LocalProjectStore::open(/*inMemory=*/true), .history = history });
        model.history().recordSave(pointer, "draft", services.folder / "a.md", HistoryRecorder::SaveKind::autosave);
        // An autosave opens a session; without one the check after the signal would prove nothing.
        ASSERT_TRUE(model.history().hasSession(pointer));
        // Emitting runs the handlers before it returns, and no loop turns before the checks, so
        // the session must be written during the signal itself.
        g_signal_emit_by_name(application, "shutdown");
        EXPECT_FALSE(model.history().hasSession(pointer));
        ASSERT_EQ(history->versions(pointer).size(), 1u);
        EXPECT_EQ(history->versions(pointer).front().source, VersionSource::edited);
    }
    // The model is gone: its handler must not run any more.
    g_signal_emit_by_name(application, "shutdown");
    // Released after the second signal, which still needs the object.
    g_object_unref(application);
}

// The application may let the model go on quitting before the model hears of it.
TEST(AppModelQuitTest, ModelLetGoWritesTheOpenEditingSessions)
{
    ModelServices services;
    auto history = std::make_shared<HistoryStore>(services.folder / "history");
    const auto pointer = Uuid::random();
    {
        AppModel model(services.services(), { .store = LocalProjectStore::open(/*inMemory=*/true), .history = history });
        model.history().recordSave(pointer, "draft", services.folder / "a.md", HistoryRecorder::SaveKind::autosave);
    }
    // No signal and no loop turn here: the version has to be written by the time the model's
    // destructor returns.
    ASSERT_EQ(history->versions(pointer).size(), 1u);
    EXPECT_EQ(history->versions(pointer).front().source, VersionSource::edited);
}

TEST(AppModelQuitTest, ApplicationGoneBeforeTheModelLeavesNothingDangling)
{
    ModelServices services;
    GApplication* application = g_application_new("org.ostrelmd.AppModelTests", G_APPLICATION_NON_UNIQUE);
    AppModel model(services.services(), { .store = LocalProjectStore::open(/*inMemory=*/true) });
    // Drops the test's reference while the model still lives. The model is destroyed at the
    // closing brace, and must cope with an application that is already gone.
    g_object_unref(application);
}

}
}
