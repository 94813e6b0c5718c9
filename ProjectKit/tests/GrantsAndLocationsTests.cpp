/*
 * Checks how paths are matched to granted folders, how a pointer is turned into a place on disk,
 * and how a pointer is given a new file. The path helpers are tested on their own first, because
 * the store tests rely on the same rules. The store tests then register files or folders, move
 * things on disk or edit rows by SQL, and ask the store again. Throughout, a root is either a
 * folder, with pointers holding relative paths beneath it, or a single document, whose pointer has
 * an empty relative path. The bookmark counter and the stored grant show whether a call renewed
 * anything.
 */
#include "LibraryTestSupport.h"

#include <ProjectKit/ProjectStoreError.h>

#include <GitHubKit/GitHubClient.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// TEST_F takes the suite name from the fixture class, so an empty subclass gives these tests their
// own suite while they use the store, files and bookmarks of LibraryTest.
class GrantsTest : public LibraryTest { };

TEST(PathRulesTest, FolderMembershipIsByComponentNeverByRawPrefix)
{
    struct Case {
        const char* path;
        const char* folder;
        // No value means the path is outside the folder, while an empty string means it is the
        // folder itself. The two must not be confused.
        std::optional<std::string> relative;
    };
    // "/a/bc.md" begins with the characters "/a/b" but is not inside that folder. Letter case
    // counts, so "docs" is not in "Docs", and "/" is treated as containing nothing.
    const Case cases[] = {
        { "/a/b/c.md", "/a/b", "c.md" },
        { "/a/b/c/d.md", "/a/b", "c/d.md" },
        { "/a/bc.md", "/a/b", std::nullopt },
        { "/a/b", "/a/b", "" },
        { "/Users/x/docs/a.md", "/Users/x/Docs", std::nullopt },
        // Names are bytes: the composed and the decomposed spelling are two folders.
        { "/x/caf\xC3\xA9/a.md", "/x/cafe\xCC\x81", std::nullopt },
        { "/x/cafe\xCC\x81/a.md", "/x/caf\xC3\xA9", std::nullopt },
        { "/a", "/", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
        EXPECT_EQ(relativePathIn(c.path, c.folder), c.relative);
    }
}

TEST(PathRulesTest, RelativePathsThatLeaveTheirFolderAreRefused)
{
    TemporaryFolder base;
    TemporaryFolder outside;
    base.write("inside/a.md", "a");
    outside.write("secret.md", "s");
    std::filesystem::create_symlink(outside.path(), base / "out");
    // This link stays within the base folder, whereas "out" leaves it. Together they show that the
    // target of a link decides, not the mere presence of one.
    std::filesystem::create_symlink(base / "inside", base / "alias");
    struct Case {
        const char* relative;
        bool allowed;
    };
    // "./inside/a.md" and "inside//a.md" would end up inside the folder but are still refused, so
    // a relative path must be in its plain form. The empty path is allowed and stands for the base
    // itself.
    const Case cases[] = {
        { "inside/a.md", true },
        { "alias/a.md", true },
        { "", true },
        { "../x.md", false },
        { "inside/../../x.md", false },
        { "./inside/a.md", false },
        { "/etc/passwd", false },
        { "inside//a.md", false },
        { "out/secret.md", false },
        { "out", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(pathBeneath(base.path(), c.relative).has_value(), c.allowed);
    }
}

TEST(PathRulesTest, FileIdentityIsDeviceAndInode)
{
    TemporaryFolder base;
    auto file = base.write("a.md", "a");
    auto identity = fileIdentity(file.string());
    ASSERT_TRUE(identity);
    EXPECT_NE(identity->find(':'), std::string::npos);
    // A file that does not exist has no identity, so callers must handle the empty result.
    EXPECT_FALSE(fileIdentity((base / "missing").string()));
}

TEST_F(GrantsTest, CoveringGrantIsTheLongestFolderAbove)
{
    files.write("a/b/c/d.md", "d");
    auto outer = store->addRoot(folder("a"));
    auto inner = store->addRoot(folder("a/b"));
    struct Case {
        std::string path;
        std::optional<std::pair<Uuid, std::string>> expected;
    };
    // For a/b/c/d.md both roots match and the longer one wins, leaving "c/d.md". A folder does not
    // cover itself, so a/b falls to the outer root and a to none. Only d.md was written, yet
    // a/x.md gets an answer, so the path need not exist.
    const Case cases[] = {
        { real("a/b/c/d.md"), std::pair(inner, std::string("c/d.md")) },
        { real("a/x.md"), std::pair(outer, std::string("x.md")) },
        { real("a/b"), std::pair(outer, std::string("b")) },
        { real("a"), std::nullopt },
        { real("ab/x.md"), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(store->coveringGrant(c.path), c.expected);
    }
}

TEST_F(GrantsTest, RegisteringInsideAFolderReusesItsRoot)
{
    files.write("docs/c.md", "c");
    auto root = store->addRoot(folder("docs"));
    auto pointer = store->pointerID(files / "docs/c.md");
    auto record = store->pointer(pointer);
    EXPECT_EQ(record->rootId, root);
    EXPECT_EQ(record->relativePath, "c.md");
    // Registering is repeatable: the second call returns the same pointer, and the counts below
    // show that neither table gained a row.
    EXPECT_EQ(store->pointerID(files / "docs/c.md"), pointer);
    EXPECT_EQ(count("SELECT count(*) FROM main.PointerRecord"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM local.LocalPointerRefRecord"), 1);
    EXPECT_TRUE(store->hasGrant(files / "docs/c.md"));
    // The grant covers what is beneath the folder, not the folder's own path.
    EXPECT_FALSE(store->hasGrant(files / "docs"));
    EXPECT_EQ(store->grantURLCovering(files / "docs/c.md"), std::optional(std::filesystem::path(real("docs"))));
}

TEST_F(GrantsTest, ALinkOutOfAGrantedFolderIsNotCoveredByIt)
{
    files.write("outside/secret.md", "s");
    auto root = store->addRoot(folder("docs"));
    // The link makes secret.md reachable by a path that begins with the granted folder, although
    // the file really lies elsewhere.
    std::filesystem::create_symlink(files / "outside", files / "docs/out");
    EXPECT_FALSE(store->hasGrant(files / "docs/out/secret.md"));
    EXPECT_FALSE(store->grantURLCovering(files / "docs/out/secret.md"));
    auto pointer = store->pointerID(files / "docs/out/secret.md");
    EXPECT_NE(store->pointer(pointer)->rootId, root);
    // Registering follows the link first, so the new root records the real path of the target and
    // not the way it was reached.
    EXPECT_EQ(store->grant(store->pointer(pointer)->rootId)->lastKnownPath, real("outside/secret.md"));
}

TEST_F(GrantsTest, ComposedAndDecomposedNamesAreTwoFolders)
{
    // Both spellings look the same on screen but differ in bytes: one accented letter against a
    // plain letter followed by a combining accent. The test needs a file system that keeps them as
    // two folders.
    const std::string composed = "caf\xC3\xA9";
    const std::string decomposed = "cafe\xCC\x81";
    files.write(composed + "/a.md", "composed");
    files.write(decomposed + "/a.md", "decomposed");
    auto root = store->addRoot(files / composed);
    EXPECT_FALSE(store->hasGrant(files / decomposed / "a.md"));
    EXPECT_FALSE(store->coveringGrant(real(decomposed + "/a.md")));

    auto pointer = store->pointerID(files / decomposed / "a.md");
    EXPECT_NE(store->pointer(pointer)->rootId, root);
    auto location = store->location(pointer);
    // The location must come back in the spelling that was registered, otherwise it would name the
    // other folder's a.md.
    EXPECT_EQ(normalisedPath(location.url), real(decomposed + "/a.md"));
    EXPECT_EQ(store->pointer(store->pointerID(files / composed / "a.md"))->rootId, root);
}

TEST_F(GrantsTest, RootsWithoutAFolderFlagAreJudgedByTheirPointers)
{
    files.write("a/x.md", "x");
    files.write("b/x.md", "x");
    auto plain = store->addRoot(folder("a"));
    auto withOwn = store->addRoot(folder("b"));
    // Clears the flag on both roots, so the answer has to come from their pointers.
    store->database().execute("UPDATE main.RootRecord SET isFolder = NULL");
    // An empty relative path says that the pointer is the root itself. Giving one to the second
    // root turns it into a single document, though it was added as a folder.
    auto own = store->database().prepare("INSERT INTO main.PointerRecord (id, rootId, relativePath) VALUES (?1, ?2, '')");
    own.bindText(1, Uuid::random().toString());
    own.bindText(2, withOwn.toString());
    own.run();
    EXPECT_TRUE(store->isFolderRoot(plain));
    EXPECT_FALSE(store->isFolderRoot(withOwn));
    // An id without any root also counts as a folder, since no pointer speaks against it.
    EXPECT_TRUE(store->isFolderRoot(Uuid::random()));
    // hasGrant has to follow the same judgement, so the root taken for a document no longer covers
    // b/x.md.
    EXPECT_TRUE(store->hasGrant(files / "a/x.md"));
    EXPECT_FALSE(store->hasGrant(files / "b/x.md"));
}

TEST_F(GrantsTest, AddRootTwiceKeepsOneRootAndRenewsItsBookmark)
{
    auto first = store->addRoot(folder("docs"));
    int made = bookmarks.made;
    // The trailing "/." is another spelling of the same folder and must not lead to a second root.
    // The bookmark is still made anew, which raises the counter by exactly one.
    auto second = store->addRoot(files / "docs/.");
    EXPECT_EQ(first, second);
    EXPECT_EQ(bookmarks.made, made + 1);
    EXPECT_EQ(count("SELECT count(*) FROM main.RootRecord"), 1);
    EXPECT_EQ(store->root(first)->isFolder, std::optional<bool>(true));
}

TEST_F(GrantsTest, AFileOutsideEveryFolderBecomesASingleFileRoot)
{
    files.write("one.md", "1");
    auto pointer = store->pointerID(files / "one.md");
    auto record = store->pointer(pointer);
    // The document is the root itself, so there is nothing left for a relative path.
    EXPECT_EQ(record->relativePath, "");
    auto root = store->root(record->rootId);
    EXPECT_EQ(root->isFolder, std::optional<bool>(false));
    EXPECT_EQ(root->displayName, "one.md");
    EXPECT_FALSE(root->originDeviceId);
    auto grant = store->grant(record->rootId);
    EXPECT_EQ(grant->lastKnownPath, real("one.md"));
    EXPECT_EQ(grant->fileIdentity, fileIdentity(real("one.md")));
    // A single-file root covers nothing, not even files beside it.
    EXPECT_FALSE(store->hasGrant(files / "two.md"));
    EXPECT_EQ(store->pointerID(files / "one.md"), pointer);
}

TEST_F(GrantsTest, ARenamedSingleFileIsFoundByIdentityAndRefreshed)
{
    files.write("one.md", "1");
    auto pointer = store->pointerID(files / "one.md");
    // Renaming leaves the device and inode as they were, so the stored identity still matches
    // although the stored path does not.
    std::filesystem::rename(files / "one.md", files / "renamed.md");
    EXPECT_EQ(store->pointerID(files / "renamed.md"), pointer);
    auto record = store->pointer(pointer);
    // Finding the file by identity also brings the grant's path and the root's name up to date.
    EXPECT_EQ(store->grant(record->rootId)->lastKnownPath, real("renamed.md"));
    EXPECT_EQ(store->root(record->rootId)->displayName, "renamed.md");
}

TEST_F(GrantsTest, RegisteringThroughASymbolicLinkStoresTheTarget)
{
    files.write("real/a.md", "a");
    std::filesystem::create_symlink(files / "real/a.md", files / "link.md");
    auto pointer = store->pointerID(files / "link.md");
    auto record = store->pointer(pointer);
    EXPECT_EQ(store->grant(record->rootId)->lastKnownPath, real("real/a.md"));
    // The path comes from the target of the link, but the name shown is the one the user picked,
    // "link.md".
    EXPECT_EQ(store->root(record->rootId)->displayName, "link.md");
    EXPECT_EQ(store->pointerID(files / "real/a.md"), pointer);
}

TEST_F(GrantsTest, RegisteringAWatchedFolderGivesItsOwnPointer)
{
    auto project = store->createProject("P");
    auto node = store->addWatchedFolder(folder("watched"), project, std::nullopt);
    auto own = store->children(std::nullopt, project).front().pointerID;
    // The folder is already known through its own pointer, so registering its path returns that
    // pointer and does not create another.
    EXPECT_EQ(store->pointerID(files / "watched"), own);
    EXPECT_TRUE(store->children(std::nullopt, project).front().id == node);
}

TEST_F(GrantsTest, GrantURLForATextPathComparesTheTextAsGiven)
{
    store->addRoot(folder("docs"));
    // a.md was never written, so the answer rests on the text of the path alone.
    auto found = runTask(store->grantURLCoveringPath(real("docs") + "/a.md"));
    EXPECT_EQ(found, std::optional(std::filesystem::path(real("docs"))));
    // This path leads to the same place, but ".." is not resolved here and the result is empty.
    // Callers have to pass a path that is already normalised.
    EXPECT_FALSE(runTask(store->grantURLCoveringPath(real("docs") + "/../docs/a.md")).has_value());
    EXPECT_FALSE(runTask(store->grantURLCoveringPath("/nowhere/a.md")).has_value());
}

class LocationTest : public LibraryTest { };

TEST_F(LocationTest, ADocumentWhereTheGrantSaysIsNotMoved)
{
    files.write("docs/a.md", "a");
    auto root = store->addRoot(folder("docs"));
    auto pointer = store->pointerID(files / "docs/a.md");
    auto grantBefore = store->grant(root);
    auto location = store->location(pointer);
    EXPECT_FALSE(location.moved);
    EXPECT_EQ(location.url, std::filesystem::path(real("docs")) / "a.md");
    EXPECT_EQ(location.scopeURL, std::filesystem::path(real("docs")));
    EXPECT_EQ(location.displayName, "a.md");
    // Finding the document at its recorded place must leave the bookmark alone; only a change on
    // disk calls for a new one.
    EXPECT_EQ(store->grant(root)->bookmark, grantBefore->bookmark);
    // The task-based lookup must give the same result as the direct call, field for field.
    EXPECT_EQ(runTask(store->resolvedLocation(pointer)), location);
}

TEST_F(LocationTest, ARenamedFolderIsFollowedAndTheGrantRefreshed)
{
    files.write("docs/a.md", "a");
    auto root = store->addRoot(folder("docs"));
    auto pointer = store->pointerID(files / "docs/a.md");
    std::filesystem::rename(files / "docs", files / "papers");
    auto location = runTask(store->resolvedLocation(pointer));
    // The recorded path is gone, so the folder is found through its bookmark, and the file's
    // relative path is applied to the new place.
    EXPECT_TRUE(location.moved);
    EXPECT_EQ(location.url, std::filesystem::path(real("papers")) / "a.md");
    auto grant = store->grant(root);
    EXPECT_EQ(grant->lastKnownPath, real("papers"));
    EXPECT_EQ(grant->fileIdentity, fileIdentity(real("papers")));
    // The root's name is the folder's as added; only a root that is the document follows.
    EXPECT_EQ(store->root(root)->displayName, "docs");
    // The first lookup stored the new path, so the second finds the file there and no longer
    // reports a move.
    EXPECT_FALSE(store->location(pointer).moved);
}

TEST_F(LocationTest, ASingleFileSavedByRenameKeepsItsPlaceWithANewBookmark)
{
    files.write("one.md", "1");
    auto pointer = store->pointerID(files / "one.md");
    auto rootID = store->pointer(pointer)->rootId;
    auto before = store->grant(rootID);
    // An editor's save: write a new file, then rename it over the old one.
    files.write("one.md.tmp", "2");
    // Replaces the file at the same path with another one. Both existed at the same time before
    // this, so their identities are sure to differ.
    std::filesystem::rename(files / "one.md.tmp", files / "one.md");
    auto location = store->location(pointer);
    // The recorded path wins over the old file's identity: the document counts as unmoved, and the
    // grant takes on the bookmark and identity of the new file.
    EXPECT_FALSE(location.moved);
    auto after = store->grant(rootID);
    EXPECT_NE(after->bookmark, before->bookmark);
    EXPECT_EQ(after->fileIdentity, fileIdentity(real("one.md")));
    EXPECT_NE(after->fileIdentity, before->fileIdentity);
}

TEST_F(LocationTest, AMovedSingleFileTakesItsNewName)
{
    files.write("one.md", "1");
    auto pointer = store->pointerID(files / "one.md");
    // Unlike a save by rename, this leaves nothing at the old path, so the bookmark decides and
    // the move is reported.
    std::filesystem::rename(files / "one.md", files / "two.md");
    auto location = store->location(pointer);
    EXPECT_TRUE(location.moved);
    EXPECT_EQ(location.displayName, "two.md");
    EXPECT_EQ(store->root(store->pointer(pointer)->rootId)->displayName, "two.md");
}

TEST_F(LocationTest, AFileGoneFromItsFolderIsFoundByItsOwnBookmark)
{
    files.write("docs/a.md", "a");
    store->addRoot(folder("docs"));
    auto pointer = store->pointerID(files / "docs/a.md");
    // The folder is still where its grant says, but the relative path no longer leads to a file.
    // Only the record made for the file itself can lead to b.md.
    std::filesystem::rename(files / "docs/a.md", files / "docs/b.md");
    auto location = store->location(pointer);
    EXPECT_TRUE(location.moved);
    EXPECT_EQ(normalisedPath(location.url), real("docs/b.md"));
    // The folder's grant was not what found the file, so the scope is the file itself and not the
    // folder.
    EXPECT_EQ(location.scopeURL, location.url);
}

TEST_F(LocationTest, AFileGoneWithoutOwnBookmarkIsMissingButTheGrantIsStillRefreshed)
{
    files.write("docs/a.md", "a");
    auto root = store->addRoot(folder("docs"));
    auto pointer = store->pointerID(files / "docs/a.md", std::nullopt);
    // Without the file's own record the folder's grant is the only way left to look for it.
    store->database().execute("DELETE FROM local.LocalPointerRefRecord");
    std::filesystem::remove(files / "docs/a.md");
    std::filesystem::rename(files / "docs", files / "moved");
    // The error must not discard what was learned on the way: the folder was found under its new
    // name, and that is stored even though the file in it is missing.
    EXPECT_EQ(errorOf([&] { store->location(pointer); }), ProjectStoreErrorCode::missing);
    EXPECT_EQ(store->grant(root)->lastKnownPath, real("moved"));
}

TEST_F(LocationTest, AStoredPathLeadingOutOfItsRootIsNotFollowed)
{
    files.write("secret.md", "s");
    files.write("docs/a.md", "a");
    store->addRoot(folder("docs"));
    auto pointer = store->pointerID(files / "docs/a.md");
    // If this record stayed, the file could still be found by its own bookmark and the stored path
    // would not be put to the test.
    store->database().execute("DELETE FROM local.LocalPointerRefRecord");
    // The altered path points at a file that does exist, so the error below shows that the path is
    // refused, not that nothing was found.
    store->database().execute("UPDATE main.PointerRecord SET relativePath = '../secret.md'");
    EXPECT_EQ(errorOf([&] { store->location(pointer); }), ProjectStoreErrorCode::missing);
}

TEST_F(LocationTest, PointersWithoutAGrantHereAreUnknown)
{
    RepoFile file;
    file.owner = "owner";
    file.repo = "repo";
    file.ref = "main";
    file.path = "docs/a.md";
    auto remote = store->registerRemoteFile(file);
    // A remote file has a pointer but no grant on this machine, and it gets the same error as an
    // id that was never registered.
    EXPECT_EQ(errorOf([&] { store->location(remote); }), ProjectStoreErrorCode::unknownPointer);
    EXPECT_EQ(errorOf([&] { store->location(Uuid::random()); }), ProjectStoreErrorCode::unknownPointer);
    EXPECT_THROW(runTask(store->resolvedLocation(remote)), ProjectStoreError);
}

TEST_F(LocationTest, ARefreshIsNotWrittenOverAGrantRenewedMeanwhile)
{
    files.write("docs/a.md", "a");
    auto root = store->addRoot(folder("docs"));
    auto pointer = store->pointerID(files / "docs/a.md");
    std::filesystem::rename(files / "docs", files / "papers");
    // A lookup runs in three steps: lookup reads what the store knows, resolve works from that and
    // the bookmarks alone, and apply writes back any refresh. The store can change between the
    // steps, which is what this test brings about.
    auto lookup = store->lookup(pointer);
    auto found = LocalProjectStore::resolve(lookup, bookmarks);
    ASSERT_TRUE(found.refresh);
    // Another operation renewed the grant while the resolution ran.
    auto renewed = store->grant(root);
    renewed->bookmark = bookmarks.make(files / "papers");
    renewed->lastKnownPath = "/elsewhere";
    // There is a single grant in this test, so the update needs no condition.
    auto update = store->database().prepare("UPDATE local.LocalGrantRecord SET bookmark = ?1, lastKnownPath = ?2");
    update.bindBlob(1, renewed->bookmark);
    update.bindText(2, renewed->lastKnownPath);
    update.run();
    // The grant no longer holds the bookmark that the lookup started from, so apply must drop its
    // refresh. Otherwise "/elsewhere" would be overwritten with the path of papers. The location
    // that was found is still returned.
    auto location = store->apply(found, lookup);
    EXPECT_TRUE(location.moved);
    EXPECT_EQ(store->grant(root)->bookmark, renewed->bookmark);
    EXPECT_EQ(store->grant(root)->lastKnownPath, "/elsewhere");
}

TEST(FileLocationTest, GitHubFilesPointAtTheirWebPage)
{
    RepoFile file;
    file.owner = "owner";
    file.repo = "repo";
    file.ref = "main";
    file.path = "docs/a b.md";
    auto id = Uuid::random();
    struct Case {
        std::string webHost;
        std::string url;
    };
    // The space becomes %20 in the address, while slashes between folders stay and a port in the
    // host is kept. The display name is the last part of the path without encoding, "a b.md".
    const Case cases[] = {
        { GitHubClientOptions().webHost, "https://github.com/owner/repo/blob/main/docs/a%20b.md" },
        { "github.example.org", "https://github.example.org/owner/repo/blob/main/docs/a%20b.md" },
        { "127.0.0.1:8443", "https://127.0.0.1:8443/owner/repo/blob/main/docs/a%20b.md" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.webHost);
        auto location = FileLocation::forRemote(file, id, c.webHost);
        EXPECT_EQ(location.url.string(), c.url);
        // A remote file has no folder that grants access, so its scope is simply its own address.
        EXPECT_EQ(location.scopeURL, location.url);
        EXPECT_EQ(location.displayName, "a b.md");
        EXPECT_FALSE(location.moved);
        EXPECT_EQ(location.remote, std::optional(file));
    }
}

class RelinkTest : public LibraryTest { };

TEST_F(RelinkTest, IntoAGrantedFolderDropsTheOldSingleFileRoot)
{
    files.write("one.md", "1");
    files.write("docs/one.md", "1");
    auto folderRoot = store->addRoot(folder("docs"));
    auto pointer = store->pointerID(files / "one.md");
    auto oldRoot = store->pointer(pointer)->rootId;
    // The pointer keeps its id and only changes its root and relative path, so nodes that refer to
    // it stay valid.
    store->relink(pointer, files / "docs/one.md");
    auto record = store->pointer(pointer);
    EXPECT_EQ(record->rootId, folderRoot);
    EXPECT_EQ(record->relativePath, "one.md");
    // No pointer uses the old single-file root any more, so it goes together with its grant.
    EXPECT_FALSE(store->root(oldRoot));
    EXPECT_FALSE(store->grant(oldRoot));
}

TEST_F(RelinkTest, OutsideEveryFolderMakesARootWithoutFolderFlag)
{
    files.write("docs/a.md", "a");
    files.write("elsewhere/b.md", "b");
    auto folderRoot = store->addRoot(folder("docs"));
    auto pointer = store->pointerID(files / "docs/a.md");
    // Read just before the relink so that bookmarks made while registering do not count.
    int made = bookmarks.made;
    store->relink(pointer, files / "elsewhere/b.md");
    EXPECT_EQ(bookmarks.made, made + 2);
    auto record = store->pointer(pointer);
    EXPECT_EQ(record->relativePath, "");
    auto root = store->root(record->rootId);
    // Here the flag stays unset, whereas registering a single file stores false. Code that needs
    // the answer must ask isFolderRoot, which decides by the pointer's empty relative path.
    EXPECT_FALSE(root->isFolder.has_value());
    EXPECT_FALSE(store->isFolderRoot(record->rootId));
    EXPECT_EQ(store->grant(record->rootId)->fileIdentity, fileIdentity(real("elsewhere/b.md")));
    // The folder had no pointer of its own left: it goes too.
    EXPECT_FALSE(store->root(folderRoot));
}

TEST_F(RelinkTest, TheUsersChoiceKeepsTheOldNameOnUntitledNodes)
{
    files.write("a.md", "a");
    files.write("b.md", "b");
    auto project = store->createProject("P");
    auto pointer = store->pointerID(files / "a.md");
    auto plain = store->addNode(TreeNode::Kind::filePointer, std::nullopt, pointer, project, std::nullopt, std::nullopt);
    auto titled = store->addNode(TreeNode::Kind::filePointer, std::string("Mine"), pointer, project, Uuid::random(),
        std::nullopt);
    // Passing an explicit nullopt is not the same as leaving the argument out: this form writes
    // the old file name into nodes without a title, and the short form in the next test does not.
    store->relink(pointer, files / "b.md", std::nullopt);
    EXPECT_EQ(store->place(plain).project, project);
    auto nodes = store->children(std::nullopt, project);
    // The untitled node now carries "a.md", the name from before the relink, although its pointer
    // leads to b.md.
    EXPECT_EQ(nodes.front().title, std::optional<std::string>("a.md"));
    // Reads the second node straight from its row by id, to show that a title set earlier is not
    // replaced.
    auto statement = store->database().prepare("SELECT title FROM main.NodeRecord WHERE id = ?1");
    statement.bindText(1, titled.toString());
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.columnText(0), "Mine");
}

TEST_F(RelinkTest, TheApplicationsOwnMoveChangesNoTitle)
{
    files.write("a.md", "a");
    files.write("b.md", "b");
    auto project = store->createProject("P");
    auto pointer = store->pointerID(files / "a.md");
    store->addNode(TreeNode::Kind::filePointer, std::nullopt, pointer, project, std::nullopt, std::nullopt);
    store->relink(pointer, files / "b.md");
    EXPECT_FALSE(store->children(std::nullopt, project).front().title);
}

TEST_F(RelinkTest, ResetsTheStateAndWithdrawsNotices)
{
    files.write("a.md", "a");
    files.write("b.md", "b");
    auto pointer = store->pointerID(files / "a.md");
    store->setRemoteStates({ { pointer, PointerState::missing } });
    // Fills the columns by hand so that the reset can be seen; had they been empty from the start,
    // the NULL check below would prove nothing.
    store->database().execute("UPDATE local.LocalStateRecord SET observedHash = 'x', size = 3");
    auto notice = store->database().prepare("INSERT INTO local.LocalNoticeRecord (id, pointerId, relativePath, kind, name, at) "
                                            "VALUES (?1, ?2, '', 'missing', 'a.md', 0)");
    notice.bindText(1, Uuid::random().toString());
    notice.bindText(2, pointer.toString());
    notice.run();
    store->relink(pointer, files / "b.md", std::nullopt);
    // The old hash and size described the previous file, so they are cleared along with the
    // missing state, and the notice about that file is removed too.
    EXPECT_EQ(store->states().at(pointer), PointerState::current);
    EXPECT_EQ(count("SELECT count(*) FROM local.LocalStateRecord WHERE observedHash IS NULL AND size IS NULL"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM local.LocalNoticeRecord"), 0);
    EXPECT_EQ(errorOf([&] { store->relink(Uuid::random(), files / "b.md"); }), ProjectStoreErrorCode::unknownPointer);
}

}
