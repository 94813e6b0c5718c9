/*
 * Checks how opening, reading and writing documents changes the model's lists and the store behind
 * them. Each test registers files in an in-memory store and builds the model on it, then compares
 * what the model shows with what the store holds. The model updates Recents itself at once and
 * reloads the list from the store a little later, so tests move the virtual clock to tell the two
 * apart. Calls the store refuses are covered too: they are logged and leave the shown state alone,
 * except for a remote read.
 */
#include "AppModelTestSupport.h"

#include <ProjectKit/LocalProjectStore.h>

#include <gtest/gtest.h>

#include <fstream>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// "aaa" is the blob identifier the file starts with; a later read replaces it by "bbb".
const RepoFile kGitHubFile { "octo", "notes", "main", "docs/a.md", std::string("aaa"), 10 };

class AppModelReadsTest : public ::testing::Test {
protected:
    AppModelReadsTest()
    {
        // The folder has to exist before it is added as a root.
        fs::create_directories(root);
        store->addRoot(root);
    }

    Uuid addFile(const std::string& name)
    {
        auto path = root / name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when the store registers it. Its text is its own name.
        std::ofstream(path) << name;
        return store->pointerID(path);
    }

    // Separate from the fixture's constructor, so that a test can register files first and have
    // the model know them from the start.
    AppModel& makeModel()
    {
        AppModel::Injected injected;
        injected.store = store;
        model = std::make_unique<AppModel>(services.services(), std::move(injected));
        return *model;
    }

    std::vector<Uuid> recentIDs() const
    {
        std::vector<Uuid> ids;
        for (const auto& recent : model->recents.get())
            ids.push_back(recent.pointerID);
        return ids;
    }

    // The order of these members counts: `root` is built from the folder in `services`, and
    // `model` comes last so that it is destroyed first, while what it uses still exists.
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

    // Opening a, b and then a again must give a, b: the second opening moves the entry to the
    // front and adds no second one.
    appModel.noteOpened(a);
    // A second apart, so the openings have different times and the store can sort them the same
    // way.
    services.clock.advance(1s);
    appModel.noteOpened(b);
    services.clock.advance(1s);
    appModel.noteOpened(a);
    EXPECT_EQ(recentIDs(), (std::vector<Uuid> { a, b }));
    const auto& first = appModel.recents.get().front();
    EXPECT_EQ(first.displayName, "a.md");
    EXPECT_EQ(first.path, (root / "a.md").string());
    EXPECT_EQ(first.state, RecentFile::State::available);
    // Library dates have their own precision, so the clock's time is converted to it before the
    // comparison.
    EXPECT_EQ(first.openedAt, std::chrono::time_point_cast<LibraryDate::duration>(services.clock.date()));

    // The store agrees once the reload came.
    services.clock.advance(1s);
    EXPECT_EQ(recentIDs(), (std::vector<Uuid> { a, b }));
}

TEST_F(AppModelReadsTest, RecentsHoldTwentyDocuments)
{
    std::vector<Uuid> files;
    // One more than fits. After f0 to f20 are opened, f20 stands first, f1 last, and f0 has
    // dropped out.
    for (int index = 0; index < 21; ++index)
        files.push_back(addFile("f" + std::to_string(index) + ".md"));
    auto& appModel = makeModel();
    // The clock stands still throughout, so this order comes from the model's own list and not
    // from a reload.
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
    // The last entry is the document opened first; a reload gives it back its real name.
    auto marked = [&] { return appModel.recents.get().back().displayName == "marked"; };

    // On the virtual clock a opens at 0 ms, b at 100 and c at 200. The reload waits 300 ms and
    // each opening starts that wait again, so it is due at 500.
    appModel.noteOpened(a);
    mark();
    services.clock.advance(100ms);
    appModel.noteOpened(b);
    services.clock.advance(100ms);
    appModel.noteOpened(c);
    // Marks all three entries after the last opening, so a mark that is gone can only mean a
    // reload.
    mark();
    // Now at 490 ms: a wait counted from a or b would have ended at 300 or 400 and removed the
    // mark.
    services.clock.advance(290ms);
    EXPECT_TRUE(marked());
    // Now at 500 ms, when the reload is due.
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
    // The clock has not moved since the opening, so the delayed reload cannot have supplied this
    // entry.
    EXPECT_EQ(recentIDs(), (std::vector<Uuid> { remote, later }));
}

TEST_F(AppModelReadsTest, GitHubFileOpenedFirstIsListedUnderItsRepository)
{
    auto& appModel = makeModel();
    auto pointer = appModel.openGitHubFile(kGitHubFile);
    ASSERT_TRUE(pointer);
    // Opening the same file again must give the same pointer, not a second document.
    EXPECT_EQ(appModel.openGitHubFile(kGitHubFile), pointer);
    ASSERT_TRUE(appModel.remoteFiles.get().contains(*pointer));

    appModel.noteOpened(*pointer);
    const auto& recent = appModel.recents.get().front();
    EXPECT_EQ(recent.pointerID, *pointer);
    EXPECT_EQ(recent.displayName, "a.md");
    // Owner, repository and path; the branch "main" is not part of it.
    EXPECT_EQ(recent.path, "octo/notes/docs/a.md");
    EXPECT_EQ(recent.remote, appModel.remoteFiles.get().at(*pointer));
    // GitHub files never make the model reload its paths.
    EXPECT_FALSE(appModel.paths.get().contains(*pointer));
}

TEST_F(AppModelReadsTest, AWriteMakesTheDocumentCurrentOnceTheStoreCommittedIt)
{
    auto file = addFile("a.md");
    auto& appModel = makeModel();
    const auto content = ContentDigest::of(std::string_view("text"));
    int told = 0;
    // The subscription is kept in a variable, since observing lasts as long as it does.
    auto watch = appModel.states.observe([&](const auto&) { ++told; });

    appModel.states.modify([&](auto& states) { states[file] = PointerState::changed; });
    // The change just made by the test was counted too, so the count starts afresh.
    told = 0;
    appModel.recordWritten(file, content);
    // Asked before the loop turns: the store already knows, while the model's own state may follow
    // on a later turn.
    EXPECT_EQ(store->states().at(file), PointerState::current);
    ASSERT_TRUE(MainLoop::runUntil([&] { return appModel.states.get().at(file) == PointerState::current; }));
    EXPECT_EQ(told, 1);
    // Autosave after autosave: a document that stays current tells nobody.
    appModel.recordWritten(file, content);
    // The second write still reaches the store, though nobody is told of it.
    EXPECT_EQ(store->pointer(file)->lastReadHash, std::optional(content.sha256));
    // Runs what is ready, so a superfluous notification would have arrived before the count is
    // checked.
    MainLoop::runPending();
    EXPECT_EQ(told, 1);

    // The store refuses: logged as a read that failed, and the state stays.
    auto unknown = Uuid::random();
    appModel.states.modify([&](auto& states) { states[unknown] = PointerState::changed; });
    LogCapture log;
    appModel.recordWritten(unknown, content);
    // The refusal also comes back through the loop, unlike the one in the next test.
    ASSERT_TRUE(MainLoop::runUntil([&] { return log.contains("Could not record a read: "); }));
    EXPECT_EQ(appModel.states.get().at(unknown), PointerState::changed);
}

TEST_F(AppModelReadsTest, RecordingReadsMakesDocumentsCurrent)
{
    auto file = addFile("a.md");
    auto& appModel = makeModel();
    const auto content = ContentDigest::of(std::string_view("text"));

    appModel.states.modify([&](auto& states) { states[file] = PointerState::changed; });
    appModel.recordRead(file, content);
    // Unlike recordWritten(), a recorded read shows at once, with no loop turn in between.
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
    // A state other than current comes first, so that the read after it has something to change.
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
    // Taken after the project was made, so the difference below is due to adding the file alone.
    auto revision = appModel.treeRevision.get();
    appModel.addGitHubFile(kGitHubFile, project);
    EXPECT_EQ(appModel.treeRevision.get(), revision + 1);
    // The project was created directly in the store after the model was built; seeing it here
    // shows that the model reloaded its projects.
    EXPECT_EQ(appModel.projects.get().size(), 1u);
    ASSERT_EQ(store->children(std::nullopt, project).size(), 1u);
    EXPECT_EQ(appModel.remoteFiles.get().size(), 1u);

    LogCapture log;
    // No project has this identifier. The failure is logged, and the revision stays, so views of
    // the tree have no reason to reload.
    appModel.addGitHubFile(kGitHubFile, Uuid::random());
    EXPECT_TRUE(log.contains("Could not add a GitHub file: "));
    EXPECT_EQ(appModel.treeRevision.get(), revision + 1);
}

}
}
