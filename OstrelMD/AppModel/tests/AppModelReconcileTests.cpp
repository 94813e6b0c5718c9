#include "LibrarySyncTestSupport.h"

#include <ProjectKit/LocalProjectStore.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using testing::LibrarySyncTest;
namespace fs = std::filesystem;

using ReconcileTest = LibrarySyncTest;

TEST_F(ReconcileTest, StartUpChecksTheWholeLibraryOnce)
{
    auto& model = startModel();
    EXPECT_TRUE(model.reconcilingAll());
    expectPasses(1);
    EXPECT_FALSE(model.reconcilingAll());
    EXPECT_EQ(stateOf(a), PointerState::current);
    EXPECT_EQ(stateOf(b), PointerState::current);
}

// The application holds the background work back until its first window is drawn: nothing is
// checked before it is begun, and begun twice it still checks once.
TEST_F(ReconcileTest, HeldBackStartUpChecksTheLibraryOnlyOnceBegun)
{
    model = std::make_unique<AppModel>(services.services(),
        AppModel::Injected { .store = store, .history = {}, .github = {}, .makeStore = {}, .deferBackground = true });
    fs::remove(docs / "a.md");
    MainLoop::runPending();
    drainPool();
    MainLoop::runPending();
    EXPECT_FALSE(model->backgroundStarted());
    EXPECT_FALSE(model->reconcilingAll());
    EXPECT_EQ(model->completedReconcilePasses(), 0);
    EXPECT_NE(stateOf(a), PointerState::missing);

    model->startBackground();
    EXPECT_TRUE(model->backgroundStarted());
    EXPECT_TRUE(model->reconcilingAll());
    model->startBackground();
    expectPasses(1);
    EXPECT_EQ(stateOf(a), PointerState::missing);
    EXPECT_EQ(stateOf(b), PointerState::current);
}

TEST_F(ReconcileTest, BackgroundBegunWithTheModelIsNotBegunAgain)
{
    auto& model = startModel();
    EXPECT_TRUE(model.backgroundStarted());
    model.startBackground();
    expectPasses(1);
}

TEST_F(ReconcileTest, SubsetPassChecksOnlyItsPointers)
{
    auto& model = startModel();
    expectPasses(1);
    fs::remove(docs / "a.md");
    fs::remove(docs / "b.md");
    model.reconcile(std::set<Uuid> { a });
    EXPECT_FALSE(model.reconcilingAll());
    expectPasses(2);
    EXPECT_EQ(stateOf(a), PointerState::missing);
    EXPECT_EQ(stateOf(b), PointerState::current);
    model.reconcile(std::nullopt);
    expectPasses(3);
    EXPECT_EQ(stateOf(b), PointerState::missing);
}

// A subset request replacing a running subset pass takes over its pointers, whether the
// replaced pass had begun its work or not.
TEST_F(ReconcileTest, ReplacedSubsetPassHandsItsPointersOn)
{
    struct Case {
        const char* name;
        bool turnBetween;
    };
    const Case cases[] = { { "same turn", false }, { "after the first began", true } };
    auto& model = startModel();
    expectPasses(1);
    std::int64_t passes = 1;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::remove(docs / "a.md");
        fs::remove(docs / "b.md");
        model.reconcile(std::set<Uuid> { a });
        if (testCase.turnBetween)
            MainLoop::runPending();
        model.reconcile(std::set<Uuid> { b });
        // The second request follows the first at once: its pass waits for the burst to settle.
        services.clock.advance(250ms);
        ASSERT_TRUE(MainLoop::runUntil([&] { return stateOf(a) == PointerState::missing && stateOf(b) == PointerState::missing; }));
        // The replaced pass may have finished before the second request came; never more.
        EXPECT_LE(model.completedReconcilePasses(), passes + 2);
        expectPasses(model.completedReconcilePasses());
        passes = model.completedReconcilePasses();

        services.folder.write("docs/a.md", "alpha");
        services.folder.write("docs/b.md", "beta");
        model.reconcile(std::nullopt);
        ASSERT_TRUE(MainLoop::runUntil([&] { return stateOf(a) == PointerState::current && stateOf(b) == PointerState::current; }));
        passes = model.completedReconcilePasses();
    }
}

TEST_F(ReconcileTest, WholeLibraryRequestReplacesARunningSubsetPass)
{
    auto& model = startModel();
    expectPasses(1);
    fs::remove(docs / "a.md");
    fs::remove(docs / "b.md");
    model.reconcile(std::set<Uuid> { a });
    model.reconcile(std::nullopt);
    EXPECT_TRUE(model.reconcilingAll());
    expectPasses(2);
    EXPECT_FALSE(model.reconcilingAll());
    EXPECT_EQ(stateOf(a), PointerState::missing);
    EXPECT_EQ(stateOf(b), PointerState::missing);
}

// Subset requests made while a whole-library pass is pending wait for it and are checked
// together after it: 1,000 requests within a second end in two passes.
TEST_F(ReconcileTest, RequestStormEndsInTwoPasses)
{
    auto& model = startModel();
    fs::remove(docs / "b.md");
    for (int i = 0; i < 1000; ++i) {
        model.reconcile(std::set<Uuid> { i % 2 ? a : b });
        services.clock.advance(1ms);
    }
    EXPECT_TRUE(model.reconcilingAll());
    services.clock.advance(250ms);
    expectPasses(2);
    EXPECT_FALSE(model.reconcilingAll());
    EXPECT_EQ(stateOf(b), PointerState::missing);

    // The same storm with nothing running: each request replaces the one before, handing its
    // pointers on; one pass checks them all.
    fs::remove(docs / "a.md");
    for (int i = 0; i < 1000; ++i) {
        model.reconcile(std::set<Uuid> { i % 2 ? a : b });
        services.clock.advance(1ms);
    }
    services.clock.advance(250ms);
    expectPasses(3);
    EXPECT_EQ(stateOf(a), PointerState::missing);
}

// A burst of requests with everything ready run between them, as events come: the first
// request's pass runs at once, the rest wait for the burst to end and are checked in one pass.
// A request long after the burst again runs at once.
TEST_F(ReconcileTest, BurstOfRequestsIsCheckedInOnePassAfterTheFirst)
{
    auto& model = startModel();
    expectPasses(1);
    model.reconcile(std::set<Uuid> { a });
    waitForPasses(2);
    fs::remove(docs / "a.md");
    fs::remove(docs / "b.md");
    for (int i = 0; i < 200; ++i) {
        services.clock.advance(1ms);
        model.reconcile(std::set<Uuid> { i % 2 ? a : b });
        MainLoop::runPending();
        drainPool();
        MainLoop::runPending();
        EXPECT_EQ(model.completedReconcilePasses(), 2);
    }
    services.clock.advance(250ms);
    expectPasses(3);
    EXPECT_EQ(stateOf(a), PointerState::missing);
    EXPECT_EQ(stateOf(b), PointerState::missing);

    services.folder.write("docs/b.md", "beta");
    services.clock.advance(1s);
    model.reconcile(std::set<Uuid> { b });
    expectPasses(4);
    EXPECT_EQ(stateOf(b), PointerState::current);
}

TEST_F(ReconcileTest, PassThatFindsNothingNewLeavesStatesUntouched)
{
    auto& model = startModel();
    expectPasses(1);
    int writes = 0;
    auto subscription = model.states.observe([&](const auto&) { ++writes; });
    model.reconcile(std::nullopt);
    expectPasses(2);
    EXPECT_EQ(writes, 0);

    fs::remove(docs / "a.md");
    model.reconcile(std::nullopt);
    expectPasses(3);
    EXPECT_EQ(writes, 1);
}

TEST_F(ReconcileTest, NewlyMissingDocumentGetsSuggestionsOnce)
{
    auto& model = startModel();
    expectPasses(1);
    // The same bytes under another name (a new file, so no move is seen).
    fs::remove(docs / "a.md");
    services.folder.write("docs/kept/renamed.md", "alpha");
    model.reconcile(std::nullopt);
    expectPasses(2);
    ASSERT_EQ(stateOf(a), PointerState::missing);
    ASSERT_TRUE(MainLoop::runUntil([&] { return model.suggestions.get().contains(a); }));
    const auto& matches = model.suggestions.get().at(a);
    ASSERT_FALSE(matches.empty());
    EXPECT_EQ(matches.front().path, (docs / "kept/renamed.md").string());
    EXPECT_EQ(matches.front().reason, SearchMatch::Reason::sameContent);

    // Still missing on the next pass: no new search.
    model.suggestions.set({});
    model.reconcile(std::nullopt);
    expectPasses(3);
    drainPool();
    MainLoop::runPending();
    EXPECT_TRUE(model.suggestions.get().empty());
}

TEST_F(ReconcileTest, MissingDocumentWithoutGrantedFolderIsNotSearchedFor)
{
    // A library of one document added on its own: no granted folder.
    store = makeStore();
    auto loose = store->pointerID(services.folder.write("loose/c.md", "gamma"));
    store->markRead(loose, testing::bytesOf("gamma"));
    services.folder.write("docs/c.md", "gamma");
    auto& model = startModel();
    expectPasses(1);
    fs::remove(services.folder / "loose/c.md");
    model.reconcile(std::nullopt);
    expectPasses(2);
    EXPECT_EQ(stateOf(loose), PointerState::missing);
    drainPool();
    MainLoop::runPending();
    EXPECT_FALSE(model.suggestions.get().contains(loose));
}

TEST_F(ReconcileTest, VanishedWatchedFolderIsReportedNotSearchedFor)
{
    addProject();
    services.folder.write("watched/w.md", "w");
    store->addWatchedFolder(services.folder / "watched", *project, std::nullopt);
    const auto folder = store->watchedFolderPointers().at(0);
    auto& model = startModel();
    expectPasses(1);
    fs::remove_all(services.folder / "watched");
    model.reconcile(std::nullopt);
    expectPasses(2);
    ASSERT_EQ(stateOf(folder), PointerState::missing);
    auto gone = std::count_if(model.notices.get().begin(), model.notices.get().end(),
        [](const Notice& notice) { return notice.kind == Notice::Kind::folderGone; });
    EXPECT_EQ(gone, 1);
    EXPECT_FALSE(model.suggestions.get().contains(folder));
    // Still gone on the next pass: reported again, one notice all the same.
    model.reconcile(std::nullopt);
    expectPasses(3);
    gone = std::count_if(model.notices.get().begin(), model.notices.get().end(),
        [](const Notice& notice) { return notice.kind == Notice::Kind::folderGone; });
    EXPECT_EQ(gone, 1);
}

TEST_F(ReconcileTest, FollowUpChecksEverythingAtMostEvery600Seconds)
{
    // No project: no periodic pass comes between.
    auto& model = startModel();
    expectPasses(1);
    const auto launched = *model.missingFollowedAt;
    services.clock.advance(599s);
    model.followUpMissing();
    EXPECT_FALSE(model.reconcilingAll());
    EXPECT_EQ(*model.missingFollowedAt, launched);
    expectPasses(2);

    services.clock.advance(1s);
    model.followUpMissing();
    EXPECT_TRUE(model.reconcilingAll());
    EXPECT_EQ(*model.missingFollowedAt, services.clock.now());
    expectPasses(3);
}

TEST_F(ReconcileTest, FollowUpWithinTheIntervalLeavesMissingDocumentsAlone)
{
    auto& model = startModel();
    expectPasses(1);
    fs::remove(docs / "a.md");
    model.reconcile(std::nullopt);
    expectPasses(2);
    services.folder.write("docs/a.md", "alpha");
    model.followUpMissing();
    expectPasses(3);
    EXPECT_EQ(stateOf(a), PointerState::missing);
    services.clock.advance(600s);
    model.followUpMissing();
    expectPasses(4);
    EXPECT_EQ(stateOf(a), PointerState::current);
}

TEST_F(ReconcileTest, PeriodicPassRunsEveryMinuteOnlyWithProjects)
{
    startModel();
    expectPasses(1);
    services.clock.advance(180s);
    expectPasses(1);
    model.reset();
    addProject();
    auto& model = startModel();
    expectPasses(1);
    fs::remove(docs / "a.md");
    model.reconcile(std::nullopt);
    expectPasses(2);
    // Missing documents are not part of the periodic pass; others are.
    services.folder.write("docs/a.md", "alpha");
    fs::remove(docs / "b.md");
    services.clock.advance(59s);
    expectPasses(2);
    services.clock.advance(1s);
    expectPasses(3);
    EXPECT_EQ(stateOf(a), PointerState::missing);
    EXPECT_EQ(stateOf(b), PointerState::missing);
    services.clock.advance(60s);
    expectPasses(4);

    // Starting it again replaces the loop rather than adding one.
    model.startPeriodicPass();
    services.clock.advance(60s);
    expectPasses(5);
}

TEST_F(ReconcileTest, ChangedContentIsKeptInTheHistory)
{
    auto history = std::make_shared<HistoryStore>(services.folder / "history");
    model = std::make_unique<AppModel>(services.services(), AppModel::Injected { .store = store, .history = history, .github = {}, .makeStore = {} });
    expectPasses(1);
    services.folder.write("docs/a.md", "alpha, edited elsewhere");
    model->reconcile(std::nullopt);
    expectPasses(2);
    EXPECT_EQ(stateOf(a), PointerState::changed);
    // The recorder writes on a thread of its own and tells the main loop nothing when done.
    for (int i = 0; i < 2000 && history->versions(a).empty(); ++i) {
        MainLoop::runPending();
        model->history().flush(1s);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(history->versions(a).empty());
    EXPECT_EQ(history->versions(a).front().source, VersionSource::changedOutside);
}

TEST_F(ReconcileTest, ModelGoneWhilePassesRunLeavesThemHarmless)
{
    startModel();
    model->reconcile(std::set<Uuid> { a });
    model->reconcile(std::nullopt);
    model.reset();
    drainPool();
    MainLoop::runPending();
    services.clock.advance(120s);
    MainLoop::runPending();
}

}
}
