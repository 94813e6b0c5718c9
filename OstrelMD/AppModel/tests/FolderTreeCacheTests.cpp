/*
 * Checks when the model calls its folder-tree builder again and how long it keeps the folder paths
 * that each build returns. The fixture's builder hands back a null tree with whatever the test put
 * in treePaths and counts its calls, so a test fills treePaths, calls currentFolderTree() and then
 * asks chosenFolderPath(). Two tests build a second model over the same services to act out a
 * relaunch: it shares the stored settings, but not the paths the first model learned from its
 * trees.
 */
#include "AppModelTestSupport.h"

#include <ProjectKit/LocalProjectStore.h>

#include <glib.h>
#include <gtest/gtest.h>

namespace ostrel {
namespace {

using testing::ModelServices;

class FolderTreeCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.setFolderTreeBuilder([this](AppModel&) {
            // The tree's own type belongs to the Folders tab; here the builds are counted.
            ++builds;
            return AppModel::FolderTreeBuild { nullptr, treePaths };
        });
    }

    ModelServices services;
    // Members are initialised in the order they are declared, so services has to stay above the
    // model that is built from it.
    AppModel model { services.services(), { .store = LocalProjectStore::open(/*inMemory=*/true), .history = nullptr,
                                             .github = nullptr, .makeStore = nullptr } };
    int builds = 0;
    // Copied into the result at each build, so a change made here shows only after the model
    // builds again.
    std::unordered_map<Uuid, std::string> treePaths;
};

TEST_F(FolderTreeCacheTest, TheTreeIsBuiltOncePerChangeOfTheLibrary)
{
    // The first call builds; the second has to be answered from the cache, so the count stays at
    // 1.
    model.currentFolderTree();
    model.currentFolderTree();
    EXPECT_EQ(builds, 1);

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    // The second case writes back the value it has just read: the write itself makes the tree
    // stale, not a difference in the value.
    const Case cases[] = {
        { "projects reloaded", [&] { model.reloadProjects(); } },
        { "paths written, even unchanged", [&] { model.paths.set(model.paths.get()); } },
        { "listings written", [&] { model.listings.set({}); } },
        { "a recent path added", [&] {
             RecentFile recent;
             recent.pointerID = Uuid::random();
             recent.path = "/a.md";
             model.recents.set({ recent });
         } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The count carries over from case to case, so each compares with its own start: the first
        // goes from 1 to 2. Asking twice after the change shows that it costs one build and not
        // one per call.
        const int before = builds;
        testCase.change();
        model.currentFolderTree();
        model.currentFolderTree();
        EXPECT_EQ(builds, before + 1);
    }
}

// Builds its own model, because the fixture's SetUp() would install a builder.
TEST(FolderTreeWithoutBuilderTest, GivesNoTree)
{
    ModelServices services;
    AppModel model(services.services(), { .store = LocalProjectStore::open(/*inMemory=*/true), .history = nullptr,
                                            .github = nullptr, .makeStore = nullptr });
    EXPECT_EQ(model.currentFolderTree(), nullptr);
}

TEST_F(FolderTreeCacheTest, FolderPathsGrowWithEachTreeAndTheNewPathWins)
{
    const auto kept = Uuid::random();
    const auto moved = Uuid::random();
    treePaths = { { kept, "/home/u/kept" }, { moved, "/home/u/old" } };
    model.currentFolderTree();
    // The second tree leaves out `kept`, whose path can then come only from the first build, while
    // `moved` is in both and the later path replaces the earlier.
    treePaths = { { moved, "/home/u/new" } };
    // Without a change to the library the next call would return the cached tree and never read
    // the new treePaths.
    model.reloadProjects();
    model.currentFolderTree();
    EXPECT_EQ(model.chosenFolderPath(kept), "/home/u/kept");
    EXPECT_EQ(model.chosenFolderPath(moved), "/home/u/new");
    EXPECT_FALSE(model.chosenFolderPath(Uuid::random()));
}

TEST_F(FolderTreeCacheTest, AChosenFolderWhosePathIsNotTextComesBackAsTheSameBytes)
{
    // The first two are not valid UTF-8 (a lone E9, an FF) and the third is. The percent signs
    // have to come back as written too, whatever form the stored entry takes.
    const std::string paths[] = { "/home/u/caf\xE9", "/home/u/50%\xFF/\x01x", "/home/u/caf\xC3\xA9 100%" };
    std::vector<Uuid> folders;
    for (const auto& path : paths) {
        folders.push_back(Uuid::random());
        treePaths[folders.back()] = path;
    }
    model.currentFolderTree();
    for (const auto& folder : folders)
        model.rememberChosenFolder(folder);
    for (const auto& entry : services.settings.stringListValue("library.folders.chosen"))
        EXPECT_TRUE(g_utf8_validate(entry.data(), static_cast<gssize>(entry.size()), nullptr)) << entry;

    // This model gets no builder, so the paths it gives can only come from the stored entries.
    AppModel relaunched(services.services(), { .store = LocalProjectStore::open(/*inMemory=*/true), .history = nullptr,
                                                  .github = nullptr, .makeStore = nullptr });
    for (std::size_t index = 0; index < folders.size(); ++index) {
        SCOPED_TRACE(paths[index]);
        EXPECT_EQ(relaunched.chosenFolderPath(folders[index]), paths[index]);
    }
}

TEST_F(FolderTreeCacheTest, ChosenFoldersAreRememberedUpToTwentyAndResolvedAfterARelaunch)
{
    std::vector<Uuid> folders;
    // One more than the limit, so folders[20] is the choice that overflows the list.
    for (int index = 0; index < 21; ++index) {
        folders.push_back(Uuid::random());
        treePaths[folders.back()] = "/home/u/folder" + std::to_string(index);
    }
    model.currentFolderTree();

    // A project or label id is no folder and changes nothing.
    model.rememberChosenFolder(Uuid::random());
    EXPECT_FALSE(services.settings.contains("library.folders.chosen"));

    for (int index = 0; index < 20; ++index)
        model.rememberChosenFolder(folders[static_cast<std::size_t>(index)]);
    // Choosing a remembered folder again adds no second entry: the list stays at 20.
    model.rememberChosenFolder(folders[3]);
    EXPECT_EQ(services.settings.stringListValue("library.folders.chosen").size(), 20u);
    // The twenty-first folder does not push out the oldest one; the list starts over and holds
    // just the new choice.
    model.rememberChosenFolder(folders[20]);
    EXPECT_EQ(services.settings.stringListValue("library.folders.chosen").size(), 1u);

    // The next launch resolves the stored folder before it builds a tree; once built, the
    // tree's path takes precedence.
    AppModel relaunched(services.services(), { .store = LocalProjectStore::open(/*inMemory=*/true), .history = nullptr,
                                                  .github = nullptr, .makeStore = nullptr });
    EXPECT_EQ(relaunched.chosenFolderPath(folders[20]), "/home/u/folder20");
    EXPECT_FALSE(relaunched.chosenFolderPath(folders[0]));
    relaunched.setFolderTreeBuilder([&](AppModel&) {
        return AppModel::FolderTreeBuild { nullptr, { { folders[20], "/home/u/renamed" } } };
    });
    relaunched.currentFolderTree();
    EXPECT_EQ(relaunched.chosenFolderPath(folders[20]), "/home/u/renamed");
}

TEST_F(FolderTreeCacheTest, MalformedStoredEntriesReadAsAbsent)
{
    const auto folder = Uuid::random();
    // One entry has no id, one is an id without a path, and one is complete. The bare id must not
    // hide the complete entry for the same folder, and only the first "=" separates, so the path
    // keeps its own.
    services.settings.setStringList("library.folders.chosen",
        { "not an entry", folder.toString(), folder.toString() + "=/home/u/ok=with=signs" });
    EXPECT_EQ(model.chosenFolderPath(folder), "/home/u/ok=with=signs");
}

}
}
