/*
 * Constructs AppModel in the ways a launch can go: on a new, stored, damaged or foreign library,
 * with a factory that throws, with an injected store, with reads that fail and with a library read
 * ahead by LibraryPrefetch. Each test prepares the files or the store first, then constructs the
 * model and looks at its values without turning the main loop, so what it finds was put there by
 * the constructor. Projects created straight on the store show in the model's list only after
 * reloadProjects. The services are declared before the model, which must be destroyed first.
 */
#include "AppModelTestSupport.h"

#include <AppModel/AppModel.h>
#include <AppModel/LibraryPrefetch.h>

#include <HistoryKit/HistoryStore.h>
#include <PlatformKit/Logger.h>
#include <ProjectKit/LocalProjectStore.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using testing::ModelServices;

// A SQLite database of some other program, with a table of its own.
void writeForeignDatabase(const std::filesystem::path& path)
{
    // The result is a valid SQLite file, so only its application_id and its tables tell it from a
    // library. A failing ASSERT here returns from this function alone; the calling test goes on.
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(database, "PRAGMA application_id = 1234; CREATE TABLE notes (text TEXT);"
                                     "INSERT INTO notes VALUES ('keep me');",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Closed before the caller takes its copy of the bytes, so this connection can no longer alter
    // the file.
    sqlite3_close(database);
}

TEST(AppModelStartupTest, FirstLaunchCreatesTheLibraryAndTheHistoryAndTheSecondFindsThem)
{
    ModelServices services;
    {
        AppModel model(services.services());
        EXPECT_FALSE(model.storeFailure());
        EXPECT_FALSE(libraryExistedBeforeLaunch());
        EXPECT_TRUE(model.history().hasStore());
        model.store().createProject("Notes");
    }
    EXPECT_TRUE(std::filesystem::exists(services.dataFolder() / "Portable.store"));
    EXPECT_TRUE(std::filesystem::exists(services.dataFolder() / "History" / "History.store"));

    // The first model ended with its scope, so this one has to find the project in the file on
    // disk and not in anything still held in memory.
    AppModel again(services.services());
    EXPECT_TRUE(libraryExistedBeforeLaunch());
    ASSERT_EQ(again.projects.get().size(), 1u);
    EXPECT_EQ(again.projects.get()[0].name, "Notes");
}

// A library file the store cannot use: the session runs on an empty library in memory, says so,
// and the user's file keeps every byte, also after the library was changed in that session.
TEST(AppModelStartupTest, DamagedOrForeignLibraryFallsBackToMemoryAndLeavesTheFileAlone)
{
    struct Case {
        const char* name;
        void (*write)(const std::filesystem::path&);
    };
    const Case cases[] = {
        { "not a database", [](const std::filesystem::path& path) {
             // SQLite files begin with a fixed header, which this content lacks, so it cannot be
             // read as a database at all. The other case is a proper database with the wrong
             // contents.
             std::ofstream(path, std::ios::binary) << std::string(4096, '\x5a') << "garbage";
         } },
        { "another program's database", writeForeignDatabase },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ModelServices services;
        std::filesystem::create_directories(services.dataFolder());
        const auto file = services.dataFolder() / "Portable.store";
        testCase.write(file);
        // Taken before the model exists, so the comparison at the end also covers what opening the
        // file might do to it.
        const auto before = testing::fileBytes(file);

        // Capturing must begin before the model is constructed, as the failure is logged inside
        // the constructor.
        LogCapture log;
        AppModel model(services.services());
        ASSERT_TRUE(model.storeFailure());
        EXPECT_TRUE(log.contains("Store failed to open: "));
        ASSERT_TRUE(model.storeFailureMessage());
        EXPECT_NE(model.storeFailureMessage()->find("not saved"), std::string::npos);

        // A change made in the session is the likeliest way to touch the file, so the bytes are
        // compared after it.
        model.store().createProject("Scratch");
        model.reloadProjects();
        EXPECT_EQ(model.projects.get().size(), 1u);
        EXPECT_EQ(testing::fileBytes(file), before);
    }
}

TEST(AppModelStartupTest, FailingFactoryLeavesAWorkingInMemoryLibrary)
{
    ModelServices services;
    LogCapture log;
    AppModel model(services.services(), { .makeStore = []() -> std::shared_ptr<ProjectStore> {
        throw std::runtime_error("disk on fire");
    } });
    // The text of the factory's exception becomes the failure as it stands, and the log line puts
    // its own words before it.
    EXPECT_EQ(model.storeFailure(), "disk on fire");
    EXPECT_TRUE(log.contains("Store failed to open: disk on fire"));
    EXPECT_TRUE(model.projects.get().empty());
    model.store().createProject("Still works");
    model.reloadProjects();
    EXPECT_EQ(model.projects.get().size(), 1u);
    // The project went into the library in memory: falling back must not create a file in the data
    // folder.
    EXPECT_FALSE(std::filesystem::exists(services.dataFolder() / "Portable.store"));
}

TEST(AppModelStartupTest, InjectedStoreOpensNoHistoryUnlessOneIsSupplied)
{
    ModelServices services;
    {
        // An injected store alone gives a model without any history, and no History folder is made
        // for it.
        AppModel model(services.services(), { .store = LocalProjectStore::open(/*inMemory=*/true) });
        EXPECT_FALSE(model.history().hasStore());
        EXPECT_FALSE(model.storeFailure());
    }
    EXPECT_FALSE(std::filesystem::exists(services.dataFolder() / "History"));

    auto history = std::make_shared<HistoryStore>(services.folder / "history");
    // Without an injected store the model opens its own library, and would open its own history
    // beside it as in the first test. The supplied history takes that place, so the folder still
    // does not appear.
    AppModel model(services.services(), { .history = history });
    EXPECT_TRUE(model.history().hasStore());
    EXPECT_FALSE(std::filesystem::exists(services.dataFolder() / "History"));
}

TEST(AppModelStartupTest, StoredLibraryIsInPlaceWhenTheConstructorReturns)
{
    ModelServices services;
    auto store = LocalProjectStore::open(/*inMemory=*/true);
    const auto project = store->createProject("Work");
    const auto file = services.folder.write("notes/a.md", "# A\n");
    store->addFile(file, std::nullopt, project, std::nullopt);
    // The project holds just this one file, so its first child is the pointer the rest of the test
    // follows.
    const auto pointer = *store->children(std::nullopt, project).at(0).pointerID;
    store->noteOpened(pointer, libraryNow());
    const std::string content = "# A\n";
    // Marks the bytes on disk as the ones last read, which is why the state is expected to be
    // current below.
    store->markRead(pointer, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    const auto label = store->createLabel("Urgent", "red");
    (void)store->assignLabel(label, { pointer });

    // The store is handed over whole; from here on the test looks only at the model.
    AppModel model(services.services(), { .store = std::move(store) });
    ASSERT_EQ(model.projects.get().size(), 1u);
    ASSERT_EQ(model.recents.get().size(), 1u);
    EXPECT_EQ(model.recents.get()[0].pointerID, pointer);
    ASSERT_EQ(model.labels.get().size(), 1u);
    EXPECT_EQ(model.labelsByPointer.get().at(pointer), std::set<Uuid> { label });
    EXPECT_EQ(model.paths.get().at(pointer), file.string());
    EXPECT_EQ(model.states.get().at(pointer), PointerState::current);
    EXPECT_EQ(model.treeRevision.get(), 1);
    EXPECT_EQ(model.labelsRevision, 1);
    EXPECT_GE(model.foldersRevision, 1);
    // Differs from treeRevision, which is 1: this start leaves the children cache unfilled,
    // whereas a start from a library read ahead sets both to the same revision.
    EXPECT_EQ(model.childrenRevision, -1);
    // Start-up counts as a follow-up of missing documents, so the interval to the next one runs
    // from launch.
    EXPECT_EQ(model.missingFollowedAt, services.clock.now());
}

// Reads that fail give empty values (Recents is logged) and start-up still completes.
TEST(AppModelStartupTest, FailingStoreReadsGiveEmptyStateAndStartUpCompletes)
{
    ModelServices services;
    auto store = LocalProjectStore::open(/*inMemory=*/true);
    // The tables are dropped from a store that is already open, so opening succeeds and only the
    // reads fail. The fallback to an empty library in memory is not involved.
    for (const char* table : { "local.LocalRecentRecord", "main.ProjectRecord", "main.LabelRecord",
             "main.LabelAssignmentRecord", "local.LocalNoticeRecord", "main.PointerRecord" })
        store->database().execute(std::string("DROP TABLE ") + table);

    LogCapture log;
    AppModel model(services.services(), { .store = std::move(store) });
    EXPECT_TRUE(log.contains("Recents failed: "));
    EXPECT_TRUE(model.recents.get().empty());
    EXPECT_TRUE(model.projects.get().empty());
    EXPECT_TRUE(model.labels.get().empty());
    EXPECT_TRUE(model.labelsByPointer.get().empty());
    EXPECT_TRUE(model.paths.get().empty());
    EXPECT_TRUE(model.notices.get().empty());
    // The revision moves on even when the reads behind it failed, just as after a good start.
    EXPECT_EQ(model.treeRevision.get(), 1);
}

// The library read ahead on a thread of its own gives the model what reading it at start gives:
// the stored library with every pointer's path and state, and the launch sheets' answer.
TEST(AppModelStartupTest, LibraryReadAheadIsTheStoredLibrary)
{
    ModelServices services;
    const auto file = services.folder.write("notes/a.md", "# A\n");
    Uuid pointer;
    Uuid project;
    {
        // This model writes the library to disk and is gone at the end of the scope, before the
        // read-ahead opens the same library.
        AppModel model(services.services());
        project = model.store().createProject("Work");
        model.store().addFile(file, std::nullopt, project, std::nullopt);
        pointer = *model.store().children(std::nullopt, project).at(0).pointerID;
        const std::string content = "# A\n";
        model.store().markRead(pointer, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    }

    // The test keeps its own share of the prefetch so that it can ask afterwards what is left in
    // it.
    auto prefetch = std::make_shared<LibraryPrefetch>([] { return AppModel::makeLibraryStore(); });
    AppModel model(services.services(), { .prefetched = prefetch });
    EXPECT_FALSE(model.storeFailure());
    EXPECT_TRUE(libraryExistedBeforeLaunch());
    ASSERT_EQ(model.projects.get().size(), 1u);
    EXPECT_EQ(model.paths.get().at(pointer), file.string());
    EXPECT_EQ(model.states.get().at(pointer), PointerState::current);
    // The project's tree is in the children cache of this revision of the projects.
    EXPECT_EQ(model.childrenRevision, model.treeRevision.get());
    // The key without a folder stands for the top level of the project, where the file was added.
    const auto top = model.childrenCache.find(AppModel::ChildrenKey { std::nullopt, project });
    // Has to stop the test when it fails, because the iterator is dereferenced next.
    ASSERT_NE(top, model.childrenCache.end());
    ASSERT_EQ(top->second.size(), 1u);
    EXPECT_EQ(top->second[0].pointerID, pointer);
    // The model took the store and the reads: nothing is left to take twice.
    EXPECT_EQ(prefetch->takeStore(), nullptr);
    EXPECT_FALSE(prefetch->takeStates());
    EXPECT_FALSE(prefetch->takePaths());
    EXPECT_FALSE(prefetch->takeTrees());
    // It is the store on disk, and the model writes through it.
    model.store().createProject("Home");
    model.reloadProjects();
    EXPECT_EQ(model.projects.get().size(), 2u);
}

// What goes wrong on the thread ends as it does when the model opens and reads the store itself:
// a factory that fails leaves a working library in memory and says so; reads that fail there are
// made again by the model, and give empty values when they fail again.
TEST(AppModelStartupTest, LibraryReadAheadFailuresEndAsAtAnyStart)
{
    {
        ModelServices services;
        LogCapture log;
        // An exception leaving a thread's function would end the process, so this one has to be
        // caught there and brought to the model, which reports it with the same text as a factory
        // of its own.
        auto prefetch = std::make_shared<LibraryPrefetch>([]() -> std::shared_ptr<ProjectStore> {
            throw std::runtime_error("disk on fire");
        });
        AppModel model(services.services(), { .prefetched = prefetch });
        EXPECT_EQ(model.storeFailure(), "disk on fire");
        EXPECT_TRUE(log.contains("Store failed to open: disk on fire"));
        model.store().createProject("Still works");
        model.reloadProjects();
        EXPECT_EQ(model.projects.get().size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(services.dataFolder() / "Portable.store"));
    }
    {
        ModelServices services;
        auto prefetch = std::make_shared<LibraryPrefetch>([]() -> std::shared_ptr<ProjectStore> {
            std::shared_ptr<LocalProjectStore> store = LocalProjectStore::open(/*inMemory=*/true);
            // Paths and states are what these two tables take away. The store itself stays usable,
            // so the model keeps it.
            for (const char* table : { "main.PointerRecord", "local.LocalStateRecord" })
                store->database().execute(std::string("DROP TABLE ") + table);
            return store;
        });
        AppModel model(services.services(), { .prefetched = prefetch });
        // A read that fails is not a store that failed to open: no failure is reported, and paths
        // and states are simply empty.
        EXPECT_FALSE(model.storeFailure());
        EXPECT_TRUE(model.paths.get().empty());
        EXPECT_TRUE(model.states.get().empty());
        EXPECT_EQ(model.treeRevision.get(), 1);
    }
}

}
}
