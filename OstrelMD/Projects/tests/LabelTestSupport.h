#pragma once

#include <Projects/LabelOperations.h>
#include <Projects/LargeLibrary.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/HttpClient.h>
#include <PlatformKit/InMemorySecretStore.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/UndoManager.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKit/WorkerPool.h>
#include <PlatformKitTesting/ScopedEnvironment.h>
#include <PlatformKitTesting/TemporaryFolder.h>
#include <ProjectKit/BookmarkService.h>
#include <ProjectKit/LocalProjectStore.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace ostrel::testing {

// A model over a library on disk with private XDG folders, a virtual clock and a window's undo
// manager; user files live in a folder of their own.
class LabelModelTest : public ::testing::Test {
protected:
    LabelModelTest()
    {
        // Start-up's pass over the library runs on a worker; let it end before the edits.
        MainLoop::runUntil([this] { return !model.reconcilingAll(); }, 1000000, std::chrono::seconds(60));
    }

    // A mount table of its own: file systems mounted elsewhere on the machine start no pass here.
    AppServices services()
    {
        return AppServices { .clock = clock,
            .settings = settings,
            .secrets = secrets,
            .pool = pool,
            .session = session,
            .mountTable = folder / "mountinfo" };
    }
    std::filesystem::path libraryFolder() const { return folder / "library"; }

    // A registered file with the given text, in no project.
    Uuid document(const std::string& name, const std::string& text = "# Text\n")
    {
        return store->pointerID(files.write(name, text));
    }
    // A project holding the documents at its top level.
    Uuid project(const std::string& name, const std::vector<Uuid>& pointers)
    {
        auto id = store->createProject(name);
        std::optional<Uuid> after;
        for (const auto& pointer : pointers)
            after = store->addNode(TreeNode::Kind::filePointer, std::nullopt, pointer, id, std::nullopt, after);
        model.reloadProjects();
        model.paths.set(store->paths());
        return id;
    }
    Uuid label(const std::string& name, TintChoice tint = TintChoice::blue)
    {
        return *labels().createLabel(name, tint, {}, nullptr);
    }
    LabelOperations labels() { return LabelOperations(model); }
    static void endEvent() { MainLoop::runPending(); }

    TemporaryFolder folder;
    ScopedEnvironment data { "XDG_DATA_HOME", folder / "data" };
    ScopedEnvironment cache { "XDG_CACHE_HOME", folder / "cache" };
    ScopedEnvironment config { "XDG_CONFIG_HOME", folder / "config" };
    VirtualClock clock;
    Settings settings { clock, folder / "config" / "settings.ini" };
    InMemorySecretStore secrets;
    WorkerPool pool { 1 };
    HttpClient session;
    TemporaryFolder files;
    std::unique_ptr<BookmarkService> bookmarks = BookmarkService::makePathBookmarks();
    WorkerPool storePool { 1 };
    std::shared_ptr<LocalProjectStore> store
        = LocalProjectStore::openCreatingDirectory(libraryFolder(), { bookmarks.get(), &storePool });
    AppModel model { services(), { .store = store, .history = nullptr, .github = nullptr, .makeStore = nullptr } };
    UndoManager undo;
    LogCapture log;
};

}
