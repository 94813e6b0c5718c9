/*
 * Follows documents through real renames, replacements and deletions, using the bookmark service
 * the process would use by itself. Each test registers a file, changes the disk behind the store's
 * back and asks for the location again. The results show when a bookmark is followed, when the
 * recorded path wins, and what is written back to the grant.
 */
#include "LibraryTestSupport.h"

#include <ProjectKit/ProjectStoreError.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// The library over the process's own bookmark service (FileAccessKit's when it is built), with
// real renames on disk.
class StandardBookmarksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The null bookmark service selects the process's own. The pool is passed by pointer, so
        // it is declared before the store and outlives it.
        store = std::make_unique<LocalProjectStore>(library.path(), LocalProjectStore::Options { nullptr, &pool });
    }
    std::string real(std::string_view relative) const { return normalisedPath(files.path() / relative); }

    TemporaryFolder library;
    TemporaryFolder files;
    WorkerPool pool { 2 };
    std::unique_ptr<LocalProjectStore> store;
};

TEST_F(StandardBookmarksTest, AMovedFolderIsFollowed)
{
    files.write("docs/a.md", "a");
    auto root = store->addRoot(files / "docs");
    auto pointer = store->pointerID(files / "docs/a.md");
    std::filesystem::rename(files / "docs", files / "papers");
    auto location = runTask(store->resolvedLocation(pointer));
    EXPECT_TRUE(location.moved);
    EXPECT_EQ(normalisedPath(location.url), real("papers/a.md"));
    // Resolving also records the folder's new path in the grant.
    EXPECT_EQ(store->grant(root)->lastKnownPath, real("papers"));
}

TEST_F(StandardBookmarksTest, ASaveByRenameStaysInPlace)
{
    files.write("one.md", "1");
    auto pointer = store->pointerID(files / "one.md");
    files.write("one.md.new", "2");
    // The rename puts a different file at the old path. The path wins, so nothing counts as moved,
    // and the grant takes over the new file's identity.
    std::filesystem::rename(files / "one.md.new", files / "one.md");
    auto location = store->location(pointer);
    EXPECT_FALSE(location.moved);
    EXPECT_EQ(normalisedPath(location.url), real("one.md"));
    EXPECT_EQ(store->grant(store->pointer(pointer)->rootId)->fileIdentity, fileIdentity(real("one.md")));
}

TEST_F(StandardBookmarksTest, AFileRenamedInsideItsFolderIsFoundByItsOwnBookmark)
{
    files.write("docs/a.md", "a");
    store->addRoot(files / "docs");
    auto pointer = store->pointerID(files / "docs/a.md");
    // The folder itself stays, so its bookmark still leads to docs, where a.md no longer exists.
    std::filesystem::rename(files / "docs/a.md", files / "docs/b.md");
    auto location = store->location(pointer);
    EXPECT_TRUE(location.moved);
    EXPECT_EQ(normalisedPath(location.url), real("docs/b.md"));
}

TEST_F(StandardBookmarksTest, ADeletedSingleFileIsMissing)
{
    files.write("one.md", "1");
    auto pointer = store->pointerID(files / "one.md");
    std::filesystem::remove(files / "one.md");
    EXPECT_THROW(store->location(pointer), ProjectStoreError);
}

}
