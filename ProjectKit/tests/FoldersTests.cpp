/*
 * Checks folder handling at two levels: the markdown listing run straight on temporary folders,
 * and the store's folder operations run on the LibraryTest fixture. The listing tests build a tree
 * on disk and compare relative paths, so the expected vectors fix the order as well as the
 * content. The store tests write files, register them or their folders to get root and pointer
 * ids, and read the outcome back through the store or by SQL counts. Several tests change the disk
 * or the database between two calls, so the order of their steps is part of what they check.
 */
#include "LibraryTestSupport.h"

#include <ProjectKit/FolderListing.h>
#include <ProjectKit/ProjectStoreError.h>

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <fstream>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

class FoldersTest : public LibraryTest { };

TEST(FolderListingTest, ListsMarkdownFilesAsAFileBrowserWould)
{
    TemporaryFolder folder;
    // The names probe one rule each. "Notes.MD" must be listed although its extension is in
    // capitals, and "docs.md" is a folder that must be entered and not listed itself. Hidden
    // names, "node_modules" and "Pods" are left out at any depth tried here, yet lower-case "pods"
    // is kept, so that exclusion depends on letter case.
    for (const char* name : { "Notes.MD", "readme.markdown", "a.txt", ".hidden.md", ".git/x.md", "sub/file10.md",
             "sub/file2.md", "node_modules/x.md", "deep/Pods/y.md", "pods/z.md", "docs.md/inner.md", "image.png" })
        folder.write(name, "x");
    // Neither this link nor the linked folder below shows up in the expected list, so links are
    // not followed even when they lead to markdown files.
    std::filesystem::create_symlink(folder / "Notes.MD", folder / "link.md");
    TemporaryFolder outside;
    outside.write("far.md", "x");
    std::filesystem::create_symlink(outside.path(), folder / "linked-folder");

    // Letter case is ignored in the order, which puts "Notes.MD" between "docs.md" and "pods".
    // Digit runs compare as numbers, so "file2.md" comes before "file10.md".
    EXPECT_EQ(FolderListing::markdownFiles(folder.path(), false),
        (std::vector<std::string> { "docs.md/inner.md", "Notes.MD", "pods/z.md", "readme.markdown", "sub/file2.md",
            "sub/file10.md" }));
    auto withText = FolderListing::markdownFiles(folder.path(), true);
    EXPECT_NE(std::find(withText.begin(), withText.end(), "a.txt"), withText.end());
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(FolderListing::markdownFiles(folder / "missing", false).empty());
}

TEST(FolderListingTest, OrderMatchesGLibFilenameCollation)
{
    TemporaryFolder folder;
    // One letter case only: without a UTF-8 locale of a language GLib falls back to a
    // case-sensitive order, while the listing ignores case (checked above).
    std::vector<std::string> names { "file10.md", "file2.md", "file1.md", "apple.md", "banana.md", "z 9.md", "z 10.md",
        "x-1.md", "x-01a.md", "a1b22.md", "a1b3.md" };
    for (const auto& name : names)
        folder.write(name, "x");
    auto listed = FolderListing::markdownFiles(folder.path(), false);
    auto byGLib = names;
    // g_utf8_collate_key_for_filename returns newly allocated keys that are ordered by a plain
    // strcmp. Both must be released with g_free, so the result is kept in a local before they go.
    std::sort(byGLib.begin(), byGLib.end(), [](const std::string& a, const std::string& b) {
        char* keyA = g_utf8_collate_key_for_filename(a.c_str(), -1);
        char* keyB = g_utf8_collate_key_for_filename(b.c_str(), -1);
        bool less = std::strcmp(keyA, keyB) < 0;
        g_free(keyA);
        g_free(keyB);
        return less;
    });
    EXPECT_EQ(listed, byGLib);
}

TEST(FolderListingTest, StopsAtTheLimit)
{
    TemporaryFolder folder;
    // The count must stay above FolderListing::limit. If the limit were raised past 2500, the
    // listing would return all files and the comparison below would fail.
    for (int i = 0; i < 2500; ++i)
        std::ofstream(folder / ("f" + std::to_string(i) + ".md")) << "x";
    EXPECT_EQ(FolderListing::markdownFiles(folder.path(), false).size(), FolderListing::limit);
}

TEST_F(FoldersTest, AddFolderFilesMakesOneNodePerNewPointer)
{
    files.write("docs/a.md", "a");
    files.write("docs/b.md", "b");
    files.write("secret.md", "s");
    auto project = store->createProject("P");
    // Five names give two nodes: the second "a.md" is a duplicate, and the last two lead out of
    // the folder. "secret.md" really exists beside "docs", so it is dropped for its path and not
    // because it is absent.
    auto nodes = store->addFolderFiles({ "a.md", "b.md", "a.md", "../secret.md", "/etc/passwd" }, folder("docs"), project,
        std::nullopt);
    EXPECT_EQ(nodes.size(), 2u);
    EXPECT_EQ(count("SELECT count(*) FROM main.PointerRecord"), 2);
    std::vector<double> keys;
    for (const auto& node : store->childNodes(project, std::nullopt))
        keys.push_back(node.sortKey);
    // In an empty project the keys start at 0 and grow by 1 in the order the names were given.
    EXPECT_EQ(keys, (std::vector<double> { 0.0, 1.0 }));
    // Both files already have nodes in this project, so a second call adds nothing and returns no
    // nodes.
    EXPECT_TRUE(store->addFolderFiles({ "a.md", "b.md" }, files / "docs", project, std::nullopt).empty());
    EXPECT_EQ(errorOf([&] { store->addFolderFiles({ "a.md" }, files / "docs", Uuid::random(), std::nullopt); }),
        ProjectStoreErrorCode::unknownProject);
}

TEST_F(FoldersTest, AddFolderFilesReusesASingleFileRootAndContinuesAfterTheLastKey)
{
    files.write("docs/a.md", "a");
    files.write("docs/b.md", "b");
    // Registered before the folder is known to the store, so this file gets a root of its own.
    auto single = store->pointerID(files / "docs/a.md");
    auto project = store->createProject("P");
    auto groupNode = store->addNode(TreeNode::Kind::group, std::string("g"), std::nullopt, project, std::nullopt, std::nullopt);
    // The group is the only node so far, so the update needs no condition. The fractional key
    // shows that new nodes count on from the last key: 4.5 + 1 = 5.5, then 6.5.
    auto statement = store->database().prepare("UPDATE main.NodeRecord SET sortKey = 4.5");
    statement.run();
    store->addFolderFiles({ "a.md", "b.md" }, folder("docs"), project, std::nullopt);
    auto children = store->childNodes(project, std::nullopt);
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0].id, groupNode);
    // Adding the folder must not give a.md a second pointer; the one from its single-file root is
    // used again.
    EXPECT_EQ(children[1].pointerId, single);
    EXPECT_EQ(children[1].sortKey, 5.5);
    EXPECT_EQ(children[2].sortKey, 6.5);
}

TEST_F(FoldersTest, AddFileReusesTheFoldersPointer)
{
    files.write("docs/a.md", "a");
    auto project = store->createProject("P");
    store->addRoot(folder("docs"));
    auto pointer = store->pointerID(files / "docs/a.md");
    store->addFile(files / "docs/a.md", std::nullopt, project, std::nullopt);
    EXPECT_EQ(store->children(std::nullopt, project).front().pointerID, pointer);
}

TEST_F(FoldersTest, WatchedFolderListingAndFileURLs)
{
    files.write("w/a.md", "a");
    files.write("w/sub/b.markdown", "b");
    auto project = store->createProject("P");
    store->addWatchedFolder(folder("w"), project, std::nullopt);
    // The watched folder has a pointer of its own, and that id is what folderListing and fileURL
    // take below.
    auto own = *store->children(std::nullopt, project).front().pointerID;
    EXPECT_EQ(runTask(store->folderListing(own, false)), (std::vector<std::string> { "a.md", "sub/b.markdown" }));
    EXPECT_EQ(store->fileURL("sub/b.markdown", own), std::filesystem::path(real("w")) / "sub/b.markdown");
    EXPECT_EQ(errorOf([&] { store->fileURL("../x.md", own); }), ProjectStoreErrorCode::missing);
    // The pointer id stays valid across the rename: the listing still finds both files, and the
    // grant read afterwards shows the new path.
    std::filesystem::rename(files / "w", files / "renamed");
    EXPECT_EQ(runTask(store->folderListing(own, false)).size(), 2u);
    EXPECT_EQ(store->folderGrants().front().path, real("renamed"));
}

TEST_F(FoldersTest, FolderGrantsCountsAndRemoval)
{
    files.write("used/a.md", "a");
    files.write("used/b.md", "b");
    files.write("single.md", "s");
    auto project = store->createProject("P");
    auto used = store->addRoot(folder("used"));
    store->pointerID(files / "used/a.md");
    store->pointerID(files / "used/b.md");
    auto unused = store->addRoot(folder("unused"));
    store->addWatchedFolder(folder("watched"), project, std::nullopt);
    store->pointerID(files / "single.md");

    // Four roots exist, but the one made for single.md is not a folder and is left out. The rest
    // come sorted by name: unused, used, watched.
    auto grants = store->folderGrants();
    ASSERT_EQ(grants.size(), 3u);
    EXPECT_EQ(grants[0].path, real("unused"));
    EXPECT_FALSE(grants[0].inUse());
    EXPECT_EQ(grants[1].files, 2);
    EXPECT_TRUE(grants[2].watched);
    // The watched folder's own pointer does not count as a file in it, yet the folder is still in
    // use because it is watched.
    EXPECT_EQ(grants[2].files, 0);

    EXPECT_EQ(errorOf([&] { store->removeGrant(used); }), ProjectStoreErrorCode::folderInUse);
    EXPECT_EQ(errorOf([&] { store->removeGrant(grants[2].id); }), ProjectStoreErrorCode::folderInUse);
    auto singleRoot = store->pointer(store->pointerID(files / "single.md"))->rootId;
    // A single-file root cannot be removed as a folder grant, and the error is unknownNode, not
    // folderInUse.
    EXPECT_EQ(errorOf([&] { store->removeGrant(singleRoot); }), ProjectStoreErrorCode::unknownNode);
    store->removeGrant(unused);
    EXPECT_FALSE(store->root(unused));
    EXPECT_FALSE(store->grant(unused));
    EXPECT_EQ(store->folderGrants().size(), 2u);
}

TEST_F(FoldersTest, FolderGrantsAreOrderedAsAFileBrowserWould)
{
    // A plain byte order would put "Books" before "archive" and "Notes 10" before "Notes 9"; the
    // expected order has both the other way round.
    for (const char* name : { "Notes 10", "Notes 9", "Books", "archive" })
        store->addRoot(folder(name));
    std::vector<std::string> names;
    for (const auto& grant : store->folderGrants())
        names.push_back(lastPathComponent(grant.path));
    EXPECT_EQ(names, (std::vector<std::string> { "archive", "Books", "Notes 9", "Notes 10" }));
}

TEST_F(FoldersTest, ScanLocationsUseTheInnermostFolderAndOwnPaths)
{
    files.write("outer/inner/a.md", "a");
    files.write("single.md", "s");
    files.write("gone/b.md", "b");
    store->addRoot(folder("outer"));
    auto innerRoot = store->addRoot(folder("outer/inner"));
    auto inner = store->pointerID(files / "outer/inner/a.md");
    auto single = store->pointerID(files / "single.md");
    auto goneRoot = store->addRoot(folder("gone"));
    auto gone = store->pointerID(files / "gone/b.md");
    // Drops the file's own local record. With the folder deleted as well, nothing is left that
    // could lead to the file.
    store->database().execute("DELETE FROM local.LocalPointerRefRecord WHERE pointerId = '" + gone.toString() + "'");
    std::filesystem::remove_all(files / "gone");
    RepoFile remote;
    remote.owner = "o";
    remote.repo = "r";
    remote.ref = "main";
    remote.path = "x.md";
    auto github = store->registerRemoteFile(remote);

    auto locations = runTask(store->scanLocations());
    ASSERT_TRUE(locations.contains(inner));
    // Both outer and outer/inner contain this file, and the deeper folder must win.
    EXPECT_EQ(locations.at(inner).scope, std::filesystem::path(real("outer/inner")));
    EXPECT_EQ(locations.at(inner).url, std::filesystem::path(real("outer/inner/a.md")));
    ASSERT_TRUE(locations.contains(single));
    EXPECT_EQ(locations.at(single).url, locations.at(single).scope);
    // Pointers without a place on this disk are simply absent from the map; neither a vanished
    // file nor a remote one makes the whole call fail.
    EXPECT_FALSE(locations.contains(gone));
    EXPECT_FALSE(locations.contains(github));
    (void)innerRoot;
    (void)goneRoot;
}

}
