/*
 * Checks how writes to the model's observable values empty caches, raise revision counters and
 * notify observers. Each test gets a fresh model over an in-memory store, reads a revision or
 * starts counting notifications, writes through set, modify or a reload, and compares. The last
 * test drops the store's tables to see what a failed reload leaves in place.
 */
#include "AppModelTestSupport.h"

#include <ProjectKit/LocalProjectStore.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using testing::ModelServices;

// Each call draws a new random pointer ID, so two files built from the same path share the path
// but not the pointer.
RecentFile recent(const char* path)
{
    RecentFile file;
    file.pointerID = Uuid::random();
    file.displayName = std::filesystem::path(path).filename().string();
    file.path = path;
    return file;
}

class AppModelStateTest : public ::testing::Test {
protected:
    // Has to stand before model: members are built in this order and destroyed in reverse, so the
    // services outlive the model that uses them.
    ModelServices services;
    AppModel model { services.services(), { .store = LocalProjectStore::open(/*inMemory=*/true) } };
};

TEST_F(AppModelStateTest, EqualPathsStillEmptyTheChildrenCacheAndRaiseTheRevisionWithoutNotifying)
{
    int notified = 0;
    auto subscription = model.paths.observe([&](const auto&) { ++notified; });
    const std::unordered_map<Uuid, std::string> table { { Uuid::random(), "/home/a.md" } };
    model.paths.set(table);
    EXPECT_EQ(notified, 1);

    // Plants an entry, so that an empty cache further down can only come from the second write.
    model.childrenCache[{ std::nullopt, Uuid::random() }] = {};
    const auto revision = model.foldersRevision;
    model.paths.set(table);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(model.childrenCache.empty());
    EXPECT_EQ(model.foldersRevision, revision + 1);
}

TEST_F(AppModelStateTest, RecentsRaiseTheFoldersRevisionOnlyWhenTheirPathsChange)
{
    auto a = recent("/notes/a.md");
    auto b = recent("/notes/b.md");
    model.recents.set({ a, b });
    struct Case {
        const char* name;
        std::vector<RecentFile> files;
        int raise;
    };
    // The rows run in order on one model, so each is compared with the list the row before left:
    // {a, b}, {b, a}, {b}, {b, a}, then the same two paths under new pointers.
    const Case cases[] = {
        { "same files, other order", { b, a }, 0 },
        { "one file dropped", { b }, 1 },
        { "one file added", { b, a }, 1 },
        { "same paths, other pointers", { recent("/notes/b.md"), recent("/notes/a.md") }, 0 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto revision = model.foldersRevision;
        model.recents.set(testCase.files);
        EXPECT_EQ(model.foldersRevision, revision + testCase.raise);
    }
}

TEST_F(AppModelStateTest, TagsAndListingsRaiseTheirRevisionOnEveryWrite)
{
    const auto labels = model.labelsRevision;
    const auto folders = model.foldersRevision;
    model.fileTags.set({});
    model.fileTags.set({});
    model.listings.set({});
    EXPECT_EQ(model.labelsRevision, labels + 2);
    EXPECT_EQ(model.foldersRevision, folders + 1);
}

TEST_F(AppModelStateTest, ChangingAMapInPlaceAlwaysNotifiesAndObserversSeeTheRuleApplied)
{
    std::vector<std::int64_t> seenRevisions;
    // Reads the revision from inside the notification, which shows that it was raised before
    // observers ran. The first modify changes nothing and still counts.
    auto subscription = model.listings.observe([&](const auto&) { seenRevisions.push_back(model.foldersRevision); });
    const auto revision = model.foldersRevision;
    model.listings.modify([](auto&) {});
    model.listings.modify([](auto& listings) { listings[Uuid::random()] = { "a.md" }; });
    EXPECT_EQ(seenRevisions, (std::vector<std::int64_t> { revision + 1, revision + 2 }));
}

TEST_F(AppModelStateTest, ReloadingProjectsAlwaysRaisesTheTreeRevisionAndNotifies)
{
    int notified = 0;
    auto subscription = model.treeRevision.observe([&](const auto&) { ++notified; });
    model.store().createProject("One");
    model.reloadProjects();
    // Finds the same single project as the reload before and still has to notify.
    model.reloadProjects();
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(model.treeRevision.get(), 3);
    ASSERT_EQ(model.projects.get().size(), 1u);
}

TEST_F(AppModelStateTest, FailedReloadsKeepRemoteFilesAndRecentsButEmptyTheProjects)
{
    RepoFile file { .owner = "octo", .repo = "docs", .ref = "main", .path = "README.md" };
    model.store().registerRemoteFile(file);
    model.store().createProject("One");
    model.loadRecents();
    model.reloadProjects();
    ASSERT_EQ(model.remoteFiles.get().size(), 1u);
    // Set on the model and not written to the store, so it survives below only if a failed load
    // leaves the old list alone.
    model.recents.set({ recent("/kept.md") });

    auto& database = static_cast<LocalProjectStore&>(model.store()).database();
    for (const char* table : { "local.LocalRecentRecord", "main.ProjectRecord", "main.PointerRecord" })
        database.execute(std::string("DROP TABLE ") + table);
    LogCapture log;
    model.loadRecents();
    model.reloadProjects();
    EXPECT_EQ(model.remoteFiles.get().size(), 1u);
    ASSERT_EQ(model.recents.get().size(), 1u);
    EXPECT_EQ(model.recents.get()[0].path, "/kept.md");
    EXPECT_TRUE(model.projects.get().empty());
    EXPECT_TRUE(log.contains("Recents failed: "));
}

}
}
