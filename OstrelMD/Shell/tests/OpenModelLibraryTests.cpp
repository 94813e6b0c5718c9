/*
 * Runs the open handler over the real application model and a project store on disk, with only the
 * window faked. An opened address passes from the handler through OpenModelLibrary to the model,
 * and the tests ask the store which file the resulting pointer names. They cover files that are
 * taken, one that is missing, and a folder added inside a group.
 */
#include "OpenTestSupport.h"

#include <Shell/OpenHandler.h>
#include <Shell/OpenModelLibrary.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/HttpClient.h>
#include <PlatformKit/InMemorySecretStore.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/WorkerPool.h>
#include <PlatformKitTesting/ScopedEnvironment.h>
#include <ProjectKit/BookmarkService.h>
#include <ProjectKit/LocalProjectStore.h>

#include <gtest/gtest.h>

#include <memory>

using namespace ostrel;
using namespace ostrel::testing;
using namespace std::chrono_literals;

namespace {

// The application model over a library on disk, with user files in a folder of their own and a
// window that opens files into it.
struct ModelLibraryFixture : ::testing::Test {
    // The members are already built when this body runs, so the model has started its pass.
    // Writing to the store before the pass ends would let the two run at the same time.
    ModelLibraryFixture()
    {
        // Start-up's pass over the library runs on a worker; let it end before the tests write.
        MainLoop::runUntil([this] { return !model.reconcilingAll(); }, 1000000, 60s);
    }

    // Joins the text without percent-encoding, so use names that need none.
    std::string uri(const std::string& name) { return "file://" + (files / name).string(); }

    // Declaration order matters from here on. The folder must exist before the paths inside it are
    // used, and the environment is redirected before the services start. Destruction runs in
    // reverse, so the folder and the redirected environment outlast the model and the store.
    TemporaryFolder home;
    ScopedEnvironment data { "XDG_DATA_HOME", home / "data" };
    ScopedEnvironment cache { "XDG_CACHE_HOME", home / "cache" };
    ScopedEnvironment config { "XDG_CONFIG_HOME", home / "config" };
    VirtualClock clock;
    Settings settings { clock, home / "config" / "settings.ini" };
    InMemorySecretStore secrets;
    WorkerPool pool { 1 };
    HttpClient session;
    std::unique_ptr<BookmarkService> bookmarks = BookmarkService::makePathBookmarks();
    WorkerPool storePool { 1 };
    // The store is given plain pointers to the bookmarks and the pool and does not own them, so
    // both are declared above it and outlive it.
    std::shared_ptr<LocalProjectStore> store
        = LocalProjectStore::openCreatingDirectory(home / "library", { bookmarks.get(), &storePool });
    // The model shares the fixture's store, which lets a test change or inspect the library behind
    // the model. It runs without history or GitHub.
    AppModel model { AppServices { clock, settings, secrets, pool, session, home / "mountinfo" },
        { .store = store, .history = nullptr, .github = nullptr, .makeStore = nullptr } };
    TemporaryFolder files;
    OpenModelLibrary library { model };
    FakeOpenWindow window;
    LogCapture log;
    OpenHandler handler { library, settings, window.hooks() };
};

}

// The first file lands in this window and the second in a new one, and each pointer leads back to
// the path that was opened.
TEST_F(ModelLibraryFixture, OpenedFilesBecomePointersOfTheLibrary)
{
    files.write("a.md", "# A\n");
    files.write("b.md", "# B\n");
    handler.handleOpenURL(classifyOpenItems(std::vector { uri("a.md"), uri("b.md") }));
    EXPECT_TRUE(model.openedFromOutside);

    // The optional is dereferenced below, so the test has to stop here if nothing was selected.
    ASSERT_TRUE(window.selection.get());
    ASSERT_EQ(window.openedWindows.size(), 1u);
    EXPECT_EQ(store->location(*window.selection.get()).url, files / "a.md");
    EXPECT_EQ(store->location(window.openedWindows[0]).url, files / "b.md");
    EXPECT_FALSE(library.scope(window.selection.get())) << "the selection names a document";

    // Opened again, a file is the same pointer, and the window that shows it keeps it.
    settings.setBool("files.openInNewWindow", true);
    // With the setting on, an id other than the one shown would open a second window. An unchanged
    // selection and a count still at 1 show that the same pointer came back.
    auto shown = *window.selection.get();
    handler.open(classifyOpenItems(std::vector { uri("a.md") }));
    EXPECT_EQ(window.selection.get(), shown);
    EXPECT_EQ(window.openedWindows.size(), 1u);
}

// The missing first file does not give up its place, so b.md opens in a new window and this window
// stays empty.
TEST_F(ModelLibraryFixture, AFileTheLibraryCannotTakeIsLoggedAndSkipped)
{
    files.write("b.md", "# B\n");
    handler.open(classifyOpenItems(std::vector { uri("gone.md"), uri("b.md") }));
    // Only the fixed start of the message is compared, since the reason after it comes from the
    // library.
    EXPECT_TRUE(log.contains("Could not open a file: "));
    EXPECT_EQ(window.selection.get(), std::nullopt);
    ASSERT_EQ(window.openedWindows.size(), 1u);
    EXPECT_EQ(store->location(window.openedWindows[0]).url, files / "b.md");
}

// Follows a folder from the drop to the tree: it is queued with the group's project suggested,
// added to the store, and then revealed under project and group.
TEST_F(ModelLibraryFixture, AFolderAddedInsideAGroupIsRevealed)
{
    auto project = store->createProject("Work");
    auto group = store->addNode(TreeNode::Kind::group, std::string("Drafts"), std::nullopt, project, std::nullopt, std::nullopt);
    // The project and group were written straight to the store, so the model has to read them
    // again before the selected group can lead to its project.
    model.reloadProjects();

    window.selection.set(group);
    std::filesystem::create_directories(files / "Notes");
    ASSERT_TRUE(handler.open(classifyOpenItems(std::vector { uri("Notes") })));
    auto request = handler.folders().current().get();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->suggested, project);
    EXPECT_EQ(request->url, files / "Notes");

    // What the Add Folder sheet does when the user picks "watch".
    auto watched = store->addWatchedFolder(request->url, project, group);
    // The same holds for the new watched folder: the model must know the node before the handler
    // looks up what lies above it.
    model.reloadProjects();
    handler.finishAddFolder(watched);

    // The setting keeps ids sorted by their text. These are random, so which of the two comes
    // first changes from run to run.
    auto expected = std::vector { project.toString(), group.toString() };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(settings.stringValue("library.expanded", ""), expected[0] + "," + expected[1]);
    EXPECT_EQ(window.selection.get(), watched);
    EXPECT_EQ(handler.folders().current().get(), std::nullopt);
}
