#include "LibraryTestSupport.h"
#include "../../PlatformKit/tests/FilePermissionsTestSupport.h"

#include <ProjectKit/FolderListing.h>

#include <PlatformKitTesting/TemporaryDataHome.h>

#include <algorithm>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::runTask;
using testing::TemporaryFolder;

// A folder that may not be read or searched for as long as this lives.
class Unreadable {
public:
    explicit Unreadable(fs::path folder)
        : m_folder(std::move(folder))
    {
        fs::permissions(m_folder, fs::perms::none);
    }
    ~Unreadable() { fs::permissions(m_folder, fs::perms::owner_all); }
    Unreadable(const Unreadable&) = delete;
    Unreadable& operator=(const Unreadable&) = delete;

private:
    fs::path m_folder;
};

TEST(FolderListingScan, SaysWhichFoldersCouldNotBeRead)
{
    ObeyingFilePermissions obeying;
    if (!obeying.obeys())
        GTEST_SKIP() << "file permissions do not bind this user";
    TemporaryFolder folder;
    for (const char* name : { "a.md", "open/b.md", "locked/c.md", "open/shut/d.md" })
        folder.write(name, "x");
    {
        Unreadable locked(folder / "locked");
        Unreadable shut(folder / "open/shut");
        auto scan = FolderListing::scan(folder.path(), false);
        EXPECT_EQ(scan.files, (std::vector<std::string> { "a.md", "open/b.md" }));
        std::sort(scan.unreadable.begin(), scan.unreadable.end());
        EXPECT_EQ(scan.unreadable, (std::vector<std::string> { "locked", "open/shut" }));
    }
    {
        Unreadable root(folder.path());
        auto scan = FolderListing::scan(folder.path(), false);
        EXPECT_TRUE(scan.files.empty());
        EXPECT_EQ(scan.unreadable, std::vector<std::string> { "" });
    }
    // A folder that is gone is not one that may not be read.
    auto gone = FolderListing::scan(folder / "gone", false);
    EXPECT_TRUE(gone.files.empty());
    EXPECT_TRUE(gone.unreadable.empty());
}

// A watched folder "notes" on disk holding plan.md and private/secret.md, listed and reviewed once,
// with the desktop's bookmarks and workers that obey file permissions.
class UnreadableWatchedFolder : public ObeyingFilePermissions, public ::testing::Test {
protected:
    UnreadableWatchedFolder()
    {
        disk.write("notes/plan.md", "plan");
        disk.write("notes/private/secret.md", "secret");
        store = std::make_unique<LocalProjectStore>(library.path(),
            LocalProjectStore::Options { &BookmarkService::standard(), &pool });
        store->addWatchedFolder(disk / "notes", store->createProject("P"), std::nullopt);
        folder = store->watchedFolderPointers().front();
        EXPECT_EQ(scan(), both);
    }
    ~UnreadableWatchedFolder() override { store.reset(); }

    // Lists the folder and reviews the listing, as the application does after a change.
    std::vector<std::string> scan()
    {
        auto listing = runTask(store->folderListing(folder, false));
        raised += runTask(store->reviewFolder(folder, listing, {}));
        return listing;
    }

    const std::vector<std::string> both { "plan.md", "private/secret.md" };
    TemporaryFolder library;
    TemporaryFolder disk;
    TemporaryFolder data;
    testing::TemporaryDataHome dataHome { data.path() };
    WorkerPool pool { 2 };
    std::unique_ptr<LocalProjectStore> store;
    Uuid folder;
    std::int64_t raised = 0;
};

TEST_F(UnreadableWatchedFolder, KeepsListingTheFilesOfAFolderItMayNotRead)
{
    if (!obeys())
        GTEST_SKIP() << "file permissions do not bind this user";
    for (const char* locked : { "notes/private", "notes" }) {
        SCOPED_TRACE(locked);
        {
            Unreadable guard(disk / locked);
            EXPECT_EQ(scan(), both);
        }
        EXPECT_EQ(scan(), both);
    }
    EXPECT_EQ(raised, 0);
    EXPECT_TRUE(store->notices().empty());

    // A file deleted for real is still reported, and no longer once it is back.
    fs::remove(disk / "notes/private/secret.md");
    EXPECT_EQ(scan(), std::vector<std::string> { "plan.md" });
    ASSERT_EQ(store->notices().size(), 1u);
    EXPECT_EQ(store->notices().front().kind, Notice::Kind::missing);
    disk.write("notes/private/secret.md", "secret");
    EXPECT_EQ(scan(), both);
    EXPECT_TRUE(store->notices().empty());
}

TEST_F(UnreadableWatchedFolder, DocumentsBehindAFolderItMayNotReadNeedAccess)
{
    if (!obeys())
        GTEST_SKIP() << "file permissions do not bind this user";
    auto secret = store->pointerID(disk / "notes/private/secret.md");
    auto plan = store->pointerID(disk / "notes/plan.md");
    struct Case {
        const char* locked;
        PointerState plan;
    };
    for (const auto& c : { Case { "notes/private", PointerState::current }, Case { "notes", PointerState::accessNeeded } }) {
        SCOPED_TRACE(c.locked);
        Unreadable guard(disk / c.locked);
        // The document is where it was, not missing: reading it is what fails.
        auto location = runTask(store->resolvedLocation(secret));
        EXPECT_EQ(location.url, fs::path(normalisedPath(disk / "notes/private/secret.md")));
        EXPECT_FALSE(location.moved);
        auto states = runTask(store->reconcile(std::nullopt));
        EXPECT_EQ(states.at(secret), PointerState::accessNeeded);
        EXPECT_EQ(states.at(plan), c.plan);
    }
    auto states = runTask(store->reconcile(std::nullopt));
    EXPECT_EQ(states.at(secret), PointerState::current);
    EXPECT_EQ(states.at(plan), PointerState::current);
    EXPECT_TRUE(store->notices().empty());
}

}
}
