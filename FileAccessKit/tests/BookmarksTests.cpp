/*
 * Tests bookmarks from making them to resolving them, on real files in temporary folders. Most
 * tests make a bookmark, change the file system under it and check the path and staleness, or the
 * error, that resolving gives. Others watch the count of held scopes around making a bookmark, and
 * compare the two resolution options on a volume that is not mounted. The last works on the
 * encoded record: it must survive a round trip, and damaged or impossible data must be refused
 * with the right error code.
 */
#include <FileAccessKit/Bookmarks.h>

#include "BookmarkRecordPrivate.h"
#include "../../PlatformKit/tests/FilePermissionsTestSupport.h"
#include <PlatformKitTesting/TemporaryDataHome.h>

#include <FileAccessKit/FileAccessError.h>
#include <FileAccessKit/Trash.h>
#include <PlatformKit/FileError.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <fstream>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

class BookmarksTest : public ::testing::Test {
protected:
    testing::TemporaryFolder m_folder;
    // Has to stay below `m_folder`: members are built in the order they are declared, and this one
    // takes its path from that folder.
    testing::TemporaryDataHome m_dataHome { m_folder / "data" };
};

// Runs each case through the same steps: make the bookmark, let `move` change the tree, then
// resolve and compare with the path `move` returned.
TEST_F(BookmarksTest, followsItsItemWhereverItWent)
{
    struct Case {
        const char* name;
        const char* original;
        // Moves the item and returns where it is now.
        std::function<fs::path(const fs::path& item)> move;
        // Expected to be false only while the same file stands at the same path. An edit in place
        // keeps both. A save by rename puts another file at the old path, so the bookmark still
        // resolves there but is stale.
        bool stale;
    };
    const Case cases[] = {
        { "untouched", "docs/a.md", [](const fs::path& item) { return item; }, false },
        { "edited in place", "docs/a.md", [](const fs::path& item) {
             std::ofstream(item, std::ios::app) << "more";
             return item;
         },
            false },
        { "saved by rename", "docs/a.md", [](const fs::path& item) {
             auto temporary = item.parent_path() / ".a.md.tmp";
             std::ofstream(temporary) << "saved";
             fs::rename(temporary, item);
             return item;
         },
            true },
        { "renamed", "docs/a.md", [](const fs::path& item) {
             auto moved = item.parent_path() / "b.md";
             fs::rename(item, moved);
             return moved;
         },
            true },
        { "moved deeper", "docs/a.md", [](const fs::path& item) {
             auto moved = item.parent_path() / "archive/2024/a.md";
             fs::create_directories(moved.parent_path());
             fs::rename(item, moved);
             return moved;
         },
            true },
        { "its folder renamed", "docs/sub/a.md", [](const fs::path& item) {
             auto folder = item.parent_path();
             fs::rename(folder, folder.parent_path() / "renamed");
             return folder.parent_path() / "renamed/a.md";
         },
            true },
        { "moved to a sibling folder", "docs/a/a.md", [](const fs::path& item) {
             auto moved = item.parent_path().parent_path() / "b/a.md";
             fs::create_directories(moved.parent_path());
             fs::rename(item, moved);
             return moved;
         },
            true },
        { "moved out of its folder's tree", "docs/sub/a.md", [](const fs::path& item) {
             auto moved = item.parent_path().parent_path().parent_path() / "elsewhere/deep/a.md";
             fs::create_directories(moved.parent_path());
             fs::rename(item, moved);
             return moved;
         },
            true },
        { "moved to the trash", "docs/a.md", [](const fs::path& item) { return Trash::moveToTrash(item); }, true },
        { "a folder, renamed", "docs/folder", [](const fs::path& item) {
             auto moved = item.parent_path() / "folder 2";
             fs::rename(item, moved);
             return moved;
         },
            true },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new root for each case, so files left by an earlier one cannot be found in place of
        // the item.
        testing::TemporaryFolder root;
        testing::TemporaryDataHome dataHome(root / "data");
        auto item = root / testCase.original;
        // The case's name decides what is created: one containing `folder,` with the comma gets a
        // folder with a file inside, the others a plain file. `its folder renamed` has no comma
        // and stays a file, so mind this when naming a new case.
        if (std::string_view(testCase.name).find("folder,") != std::string_view::npos)
            root.write(std::string(testCase.original) + "/inside.md", "x");
        else
            root.write(testCase.original, "text");
        auto bookmark = Bookmarks::make(item);
        auto now = testCase.move(item);
        auto resolved = Bookmarks::resolve(bookmark);
        EXPECT_EQ(resolved.url, now);
        EXPECT_EQ(resolved.isStale, testCase.stale);
        // Resolves the same bookmark again with checkResolution, which has to find the same path
        // and staleness for items that can be reached.
        EXPECT_EQ(Bookmarks::resolve(bookmark, Bookmarks::checkResolution), resolved);
    }
}

TEST_F(BookmarksTest, anItemThatIsGoneFailsToResolve)
{
    auto item = m_folder.write("docs/a.md", "x");
    auto bookmark = Bookmarks::make(item);
    fs::remove(item);
    try {
        Bookmarks::resolve(bookmark);
        // ADD_FAILURE records the failure without throwing, so the handler below sees only errors
        // that come from resolve.
        ADD_FAILURE() << "resolved a deleted file";
    } catch (const FileAccessError& error) {
        EXPECT_EQ(error.code(), FileAccessErrorCode::itemNotFound);
    }
}

TEST_F(BookmarksTest, anItemBehindAFolderThatMayNotBeSearchedStaysWhereItWas)
{
    auto item = m_folder.write("docs/private/a.md", "x");
    auto bookmark = Bookmarks::make(item);
    ObeyingFilePermissions obeying;
    // A user such as root passes permission checks regardless, and the locked folders would then
    // prove nothing, so the test is skipped.
    if (!obeying.obeys())
        GTEST_SKIP() << "file permissions do not bind this user";
    // Locks the item's own folder first and then the one above it, so the path is blocked at its
    // last folder and further up.
    for (const char* locked : { "docs/private", "docs" }) {
        SCOPED_TRACE(locked);
        fs::permissions(m_folder / locked, fs::perms::none);
        auto resolved = Bookmarks::resolve(bookmark, Bookmarks::checkResolution);
        // Unlocked before the comparison, so that the next round starts from a reachable tree
        // whatever the result was. Not being able to look must not count as gone or moved: the old
        // path is expected, and not stale.
        fs::permissions(m_folder / locked, fs::perms::owner_all);
        EXPECT_EQ(resolved, (Bookmarks::Resolved { item, false }));
    }
}

TEST_F(BookmarksTest, makingABookmarkEndsItsLeaseEvenWhenItFails)
{
    // The manager is shared, so the test compares with the count at its start rather than with
    // zero.
    int heldBefore = ScopeManager::shared().heldCount();
    EXPECT_THROW(Bookmarks::make(m_folder / "missing.md"), FileError);
    EXPECT_EQ(ScopeManager::shared().heldCount(), heldBefore);
    Bookmarks::make(m_folder.write("a.md", "x"));
    EXPECT_EQ(ScopeManager::shared().heldCount(), heldBefore);
    // Reads the count from inside the callback, where exactly one more scope has to be held. This
    // also shows that the counter moves at all, without which the equal counts above would mean
    // little.
    EXPECT_EQ(Bookmarks::withAccess(m_folder / "a.md", [&] { return ScopeManager::shared().heldCount(); }),
        heldBefore + 1);
}

TEST_F(BookmarksTest, checkingNeverMountsAVolume)
{
    // Pins the numeric values: checkResolution is the default with one more bit set, 0x500 | 0x200
    // = 0x700.
    EXPECT_EQ(Bookmarks::checkResolution, Bookmarks::defaultResolution | 0x200u);
    EXPECT_EQ(Bookmarks::defaultResolution, 0x500u);

    // Built by hand, since making a bookmark needs a real item and this mount point is not meant
    // to exist.
    BookmarkRecord record;
    record.mountPoint = "/ostrel-unmounted-volume";
    record.path = "/ostrel-unmounted-volume/docs/a.md";
    record.identity.inode = 12345;
    auto data = record.encode();
    try {
        Bookmarks::resolve(data, Bookmarks::checkResolution);
        ADD_FAILURE() << "resolved on an unmounted volume";
    } catch (const FileAccessError& error) {
        EXPECT_EQ(error.code(), FileAccessErrorCode::volumeNotMounted);
    }
    // The same data without the extra bit ends in itemNotFound, so the two options are told apart
    // by their error.
    try {
        Bookmarks::resolve(data);
        ADD_FAILURE() << "resolved a missing item";
    } catch (const FileAccessError& error) {
        EXPECT_EQ(error.code(), FileAccessErrorCode::itemNotFound);
    }
}

TEST(BookmarkRecord, roundTripsAndRejectsWhatIsNoBookmark)
{
    BookmarkRecord record;
    record.path = "/home/user/docs/a b.md";
    record.mountPoint = "/home";
    record.isFolder = false;
    record.identity = { 2049, 987654321, true, 1700000000, 123456789 };
    auto data = record.encode();
    EXPECT_EQ(BookmarkRecord::decode(data), record);

    // Encodes a copy of the good record with only its paths replaced, so a refusal can come only
    // from the paths. The mount point defaults to `/`, which holds every absolute path.
    auto withPath = [&](std::string path, std::string mountPoint = "/") {
        BookmarkRecord changed = record;
        changed.path = path;
        changed.mountPoint = mountPoint;
        return changed.encode();
    };
    auto truncated = data;
    truncated.pop_back();
    auto extended = data;
    extended.push_back(0);
    auto newer = data;
    // The first eight bytes are the magic, so index 8 is the first byte after it. This edit and
    // the next depend on the record's layout and have to move with it.
    newer[8] = 2;
    auto unknownFlag = data;
    unknownFlag[10] |= 0x80;
    // Keeps the first 40 bytes and puts FF FF FF FF where a length is read. It claims far more
    // data than follows, and decoding has to refuse it.
    auto hugeLength = std::vector<std::uint8_t>(data.begin(), data.begin() + 40);
    for (int i = 0; i < 4; ++i)
        hugeLength.push_back(0xFF);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        // The default covers every case but the newer version, which has its own code so that it
        // can be told from data that is no bookmark.
        FileAccessErrorCode code = FileAccessErrorCode::notABookmark;
    };
    // The path with a NUL is given its length, 4, because a string built from the bare literal
    // would end at the NUL and hold only `/a`.
    const Case cases[] = {
        { "empty", {} },
        { "text", { 'h', 'e', 'l', 'l', 'o' } },
        { "magic alone", { 'O', 's', 't', 'r', 'e', 'l', 'B', 'K' } },
        { "truncated", truncated },
        { "trailing byte", extended },
        { "newer version", newer, FileAccessErrorCode::unsupportedBookmarkVersion },
        { "unknown flag", unknownFlag },
        { "huge length", hugeLength },
        { "relative path", withPath("docs/a.md") },
        { "path with dot-dot", withPath("/home/../etc/passwd") },
        { "path outside its mount", withPath("/etc/passwd", "/home") },
        { "path with NUL", withPath(std::string("/a\0b", 4)) },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        try {
            BookmarkRecord::decode(testCase.data);
            ADD_FAILURE() << "decoded";
        } catch (const FileAccessError& error) {
            EXPECT_EQ(error.code(), testCase.code);
        }
        // The same data also goes through the public call, which must refuse it too instead of
        // resolving some path from it.
        EXPECT_THROW(Bookmarks::resolve(testCase.data), FileAccessError);
    }
}

}
}
