/*
 * Covers the notices a LocalProjectStore keeps about files and folders that moved or vanished, and
 * how its records follow renamed folders. In the review tests the fixture writes files, adds their
 * folder as watched and reviews it once, so that the store remembers them; the test then changes
 * the disk, reviews again with a new listing, and reads the notices and the remembered paths. That
 * first review has to come first, since later ones are judged against it. Other tests raise
 * notices directly, relocate folders or forget remembered files.
 */
#include "LibraryTestSupport.h"
#include "ReconcileTestSupport.h"

#include <ProjectKit/ProjectStoreError.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::runTask;
using testing::TemporaryFolder;

TEST(NoticeText, Messages)
{
    struct Case {
        Notice::Kind kind;
        std::optional<std::string> newPath;
        std::optional<std::int64_t> fileCount;
        const char* message;
    };
    // Home is shortened to ~ only at a folder boundary, so /home/annex stays whole for the home
    // /home/ann. The lone byte E9 is not valid UTF-8 and becomes U+FFFD. A file count that is not
    // given reads as 0, and only 1 takes the singular.
    const Case cases[] = {
        { Notice::Kind::moved, "/home/ann/Notes/a.md", std::nullopt, "Moved to ~/Notes/a.md" },
        { Notice::Kind::moved, "/home/annex/a.md", std::nullopt, "Moved to /home/annex/a.md" },
        { Notice::Kind::moved, "/srv/a.md", std::nullopt, "Moved to /srv/a.md" },
        // A name that is not UTF-8 is shown as text.
        { Notice::Kind::moved, "/home/ann/caf\xE9.md", std::nullopt, "Moved to ~/caf\uFFFD.md" },
        { Notice::Kind::moved, std::nullopt, std::nullopt, "Moved to a new place" },
        { Notice::Kind::inTrash, std::nullopt, std::nullopt, "In the Trash" },
        { Notice::Kind::missing, std::nullopt, std::nullopt, "No longer found" },
        { Notice::Kind::folderGone, std::nullopt, 1, "Folder no longer found. It held 1 file." },
        { Notice::Kind::folderGone, std::nullopt, 0, "Folder no longer found. It held 0 files." },
        { Notice::Kind::folderGone, std::nullopt, std::nullopt, "Folder no longer found. It held 0 files." },
        { Notice::Kind::folderGone, std::nullopt, 12, "Folder no longer found. It held 12 files." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Notice notice;
        notice.kind = c.kind;
        notice.newPath = c.newPath;
        notice.fileCount = c.fileCount;
        // Home is passed in, so the expected text does not depend on the account running the test.
        EXPECT_EQ(notice.message("/home/ann"), c.message);
    }
    // Raw names are matched with their case: a capital letter makes the kind unknown.
    EXPECT_EQ(noticeKindFromRawValue("Moved"), std::nullopt);
    EXPECT_EQ(noticeKindFromRawValue("folderGone"), Notice::Kind::folderGone);
}

class NoticesAndFolders : public ::testing::Test {
protected:
    NoticesAndFolders()
    {
        LocalProjectStore::Options options;
        options.bookmarks = &bookmarks;
        store = std::make_unique<LocalProjectStore>(std::nullopt, options);
    }

    // A watched folder "notes" holding the given files, reviewed once.
    Uuid watchedNotes(const std::vector<std::string>& files)
    {
        // Each file holds its own name as content, so files with different names also differ in
        // content.
        for (const auto& file : files)
            disk.write("notes/" + file, file);
        auto project = store->createProject("P");
        store->addWatchedFolder(disk / "notes", project, std::nullopt);
        // Takes the first watched folder, which is the right one only while it is the only one;
        // call this once per test.
        auto folder = store->watchedFolderPointers().front();
        // Nothing is remembered yet, so the first review raises nothing and sets the baseline for
        // later ones.
        EXPECT_EQ(review(folder, files), 0);
        return folder;
    }

    // The listing is what the caller found in the folder, as relative paths; moves maps an old
    // relative path to a new one for renames the caller already knows of. Returns the number of
    // notices raised, and a failure of the task is rethrown.
    std::int64_t review(const Uuid& folder, std::vector<std::string> listing, std::map<std::string, std::string> moves = {})
    {
        return runTask(store->reviewFolder(folder, std::move(listing), std::move(moves)));
    }

    // Reads the remembered paths straight from the table. Rows belong to the root, not to the
    // folder's pointer, so the root is looked up first; sorting lets tests compare exact lists.
    std::vector<std::string> seen(const Uuid& folder)
    {
        auto root = store->rootID(folder);
        auto statement = store->database().prepare(
            "SELECT relativePath FROM local.LocalSeenRecord WHERE rootId = ?1 ORDER BY relativePath");
        statement.bindText(1, root.toString());
        std::vector<std::string> paths;
        while (statement.step())
            paths.push_back(statement.columnText(0));
        return paths;
    }

    // The order of these members matters: the data home and bookmarks are built from the two
    // folders, and the store is destroyed before the bookmarks it points to.
    TemporaryFolder disk;
    TemporaryFolder data;
    testing::DataHomeWithTrash dataHome { data.path() };
    testing::FollowingBookmarks bookmarks { { disk.path(), data.path() } };
    std::unique_ptr<LocalProjectStore> store;
};

TEST_F(NoticesAndFolders, RaisingReplacesAPointersNotice)
{
    auto a = store->pointerID(disk.write("docs/a.md", "a"));
    auto noPath = Uuid::random();
    store->raiseNotice(a, PointerState::missing, std::nullopt);
    store->raiseNotice(a, PointerState::moved, std::string("/x/renamed.md"));
    // These four states neither raise a notice nor remove the one already there, so the moved
    // notice has to survive the loop.
    for (auto state : { PointerState::current, PointerState::changed, PointerState::accessNeeded, PointerState::remoteGone })
        store->raiseNotice(a, state, std::nullopt);
    store->raiseNotice(noPath, PointerState::inTrash, std::nullopt);

    auto notices = store->notices();
    ASSERT_EQ(notices.size(), 2u);
    auto moved = std::find_if(notices.begin(), notices.end(), [&](const Notice& n) { return n.pointerID == a; });
    ASSERT_NE(moved, notices.end());
    EXPECT_EQ(moved->kind, Notice::Kind::moved);
    // The name comes from the new path, not from the pointer's own a.md.
    EXPECT_EQ(moved->name, "renamed.md");
    EXPECT_EQ(moved->newPath, "/x/renamed.md");
    // A notice raised for a pointer has no root, while one raised by a review has a root and no
    // pointer.
    EXPECT_FALSE(moved->rootID);
    auto unnamed = std::find_if(notices.begin(), notices.end(), [&](const Notice& n) { return n.pointerID == noPath; });
    // With an unknown pointer and no path there is nothing to take a name from, so a general word
    // stands in.
    EXPECT_EQ(unnamed->name, "File");

    store->raiseNotice(a, PointerState::inTrash, std::string("/trash/files/a.md"));
    // Clearing by pointer leaves an inTrash notice in place; below it goes when dismissed by its
    // id.
    store->clearNotices(a);
    // The assignment ends the life of the old list, so the iterators moved and unnamed must not be
    // used after it.
    notices = store->notices();
    auto trashed = std::find_if(notices.begin(), notices.end(), [&](const Notice& n) { return n.pointerID == a; });
    ASSERT_NE(trashed, notices.end());
    EXPECT_EQ(trashed->kind, Notice::Kind::inTrash);
    EXPECT_EQ(trashed->name, "a.md");
    EXPECT_FALSE(trashed->newPath);

    store->dismissNotice(trashed->id);
    EXPECT_EQ(store->notices().size(), 1u);
    // An id that matches no notice is ignored.
    store->dismissNotice(Uuid::random());
    store->clearNotices();
    EXPECT_TRUE(store->notices().empty());
}

TEST_F(NoticesAndFolders, NoticesAreNewestFirstAndSkipUnknownKinds)
{
    auto a = store->pointerID(disk.write("a.md", "a"));
    auto b = store->pointerID(disk.write("b.md", "b"));
    store->raiseNotice(a, PointerState::missing, std::nullopt);
    store->raiseNotice(b, PointerState::missing, std::nullopt);
    // Puts a clear gap between the two times, which could otherwise be too close to prove the
    // order.
    store->database().execute("UPDATE local.LocalNoticeRecord SET at = at - 100 WHERE name = 'a.md'");
    // 'Moved' with a capital is not a known kind, so the row must be skipped without failing the
    // whole list.
    store->database().execute("INSERT INTO local.LocalNoticeRecord (id, relativePath, kind, name, at) "
                              "VALUES ('00000000-0000-4000-8000-000000000001', '', 'Moved', 'x', 0)");
    auto notices = store->notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].pointerID, b);
    EXPECT_EQ(notices[1].pointerID, a);
}

TEST_F(NoticesAndFolders, FirstReviewRemembersEveryFile)
{
    // The files are remembered although the review reported nothing: a file seen for the first
    // time is no news.
    auto folder = watchedNotes({ "a.md", "b.md", "c.md" });
    EXPECT_EQ(seen(folder), (std::vector<std::string> { "a.md", "b.md", "c.md" }));
    EXPECT_TRUE(store->notices().empty());
}

TEST_F(NoticesAndFolders, ReviewClassifiesVanishedFiles)
{
    // One file for each outcome: renamed inside the folder, moved into a subfolder, put in the
    // Trash, moved outside, deleted, and renamed with the caller's knowledge.
    auto folder = watchedNotes({ "renamed.md", "sub.md", "trashed.md", "away.md", "gone.md", "reported.md" });
    fs::create_directories(disk / "notes/hidden");
    // The name begins with "notes" but lies outside that folder, so comparing plain string
    // prefixes would wrongly take away.md as still inside.
    fs::create_directories(disk / "notesX");
    fs::rename(disk / "notes/renamed.md", disk / "notes/new-name.md");
    fs::rename(disk / "notes/sub.md", disk / "notes/hidden/sub.md");
    fs::rename(disk / "notes/trashed.md", data / "Trash/files/trashed.md");
    fs::rename(disk / "notes/away.md", disk / "notesX/away.md");
    fs::remove(disk / "notes/gone.md");
    fs::rename(disk / "notes/reported.md", disk / "notes/told.md");

    // Neither new-name.md nor told.md raises a notice: the first is followed to its new name, the
    // second is explained by the moves. hidden/sub.md is not in the listing but is still inside
    // the folder, so it too stays quiet. That leaves trashed.md, away.md and gone.md, which makes
    // 3.
    auto raised = review(folder, { "new-name.md", "told.md" }, { { "reported.md", "told.md" } });
    EXPECT_EQ(raised, 3);
    EXPECT_EQ(seen(folder), (std::vector<std::string> { "hidden/sub.md", "new-name.md", "told.md" }));

    std::map<std::string, Notice> byName;
    // Keyed by name, which works because the names differ; the size check below would show a lost
    // one.
    for (const auto& notice : store->notices())
        byName[notice.name] = notice;
    ASSERT_EQ(byName.size(), 3u);
    EXPECT_EQ(byName["trashed.md"].kind, Notice::Kind::inTrash);
    EXPECT_EQ(byName["trashed.md"].newPath, normalisedPath(data / "Trash/files/trashed.md"));
    EXPECT_EQ(byName["away.md"].kind, Notice::Kind::moved);
    EXPECT_EQ(byName["away.md"].newPath, normalisedPath(disk / "notesX/away.md"));
    EXPECT_EQ(byName["gone.md"].kind, Notice::Kind::missing);
    EXPECT_FALSE(byName["gone.md"].newPath);
    EXPECT_EQ(byName["gone.md"].rootID, store->rootID(folder));
    EXPECT_FALSE(byName["gone.md"].pointerID);

    // The key is the folder's pointer, although the notices themselves carry the root.
    EXPECT_EQ(store->noticeCountsByFolder(), (std::unordered_map<Uuid, std::int64_t> { { folder, 3 } }));

    // Nothing is reported twice; the file hidden in a subfolder stays remembered quietly.
    EXPECT_EQ(review(folder, { "new-name.md", "told.md" }), 0);
}

TEST_F(NoticesAndFolders, OverlappingReviewsOfOneFolderRaiseOnce)
{
    auto folder = watchedNotes({ "a.md", "b.md" });
    fs::remove(disk / "notes/a.md");
    std::vector<std::int64_t> results;
    // Both reviews are started before the loop below runs them to the end, so they overlap. Either
    // may be the one that raises the notice, which is why only the sum is checked.
    for (int i = 0; i < 2; ++i)
        startDetached(store->reviewFolder(folder, { "b.md" }, {}), [&](Outcome<std::int64_t> r) { results.push_back(r.value()); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results[0] + results[1], 1);
    EXPECT_EQ(store->notices().size(), 1u);
}

TEST_F(NoticesAndFolders, ReviewOfAnUnknownPointerFails)
{
    EXPECT_THROW(review(Uuid::random(), {}), ProjectStoreError);
}

TEST_F(NoticesAndFolders, VanishedFolderIsReportedOnce)
{
    auto folder = watchedNotes({ "a.md", "b.md", "c.md" });
    // The folder is still on disk here: the report goes by what the caller says. The second call,
    // with the other flag value, must not add another notice.
    store->reportFolderGone(folder, true);
    store->reportFolderGone(folder, false);
    auto notices = store->notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, Notice::Kind::folderGone);
    EXPECT_EQ(notices[0].fileCount, 3);
    EXPECT_EQ(notices[0].name, "notes");
    EXPECT_EQ(notices[0].pointerID, folder);
    EXPECT_EQ(notices[0].rootID, store->rootID(folder));
    // A notice about the folder itself is not counted here, unlike those about files in it.
    EXPECT_TRUE(store->noticeCountsByFolder().empty());

    // Once the notice is dismissed, the same folder can be reported again.
    store->dismissNotice(notices[0].id);
    store->reportFolderGone(folder, false);
    EXPECT_EQ(store->notices().size(), 1u);

    // Caught by hand, because the test looks at the error's code and not only at its type.
    try {
        store->reportFolderGone(Uuid::random(), false);
        ADD_FAILURE() << "an unknown pointer was reported";
    } catch (const ProjectStoreError& error) {
        EXPECT_EQ(error.code(), ProjectStoreErrorCode::unknownPointer);
    }
}

TEST_F(NoticesAndFolders, RelocatingAFolderRewritesRecordedPaths)
{
    fs::create_directories(disk / "L/Notes");
    // Begins with the same letters as Notes, so its pointer shows whether the rewrite stops at a
    // folder boundary.
    fs::create_directories(disk / "L/Notes2");
    disk.write("L/Notes/a.md", "a");
    disk.write("L/Notes2/b.md", "b");
    store->addRoot(disk / "L");
    auto a = store->pointerID(disk / "L/Notes/a.md");
    auto b = store->pointerID(disk / "L/Notes2/b.md");
    auto root = store->pointer(a)->rootId;

    fs::rename(disk / "L/Notes", disk / "L/Essays");
    // Both places lie under the root L, so the relative path is rewritten from Notes/a.md to
    // Essays/a.md and nothing is left over. The root's own path does not change.
    auto left = store->relocateFolder(disk / "L/Notes", disk / "L/Essays");
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(store->pointer(a)->relativePath, "Essays/a.md");
    EXPECT_EQ(store->pointer(b)->relativePath, "Notes2/b.md");
    EXPECT_EQ(store->grant(root)->lastKnownPath, normalisedPath(disk / "L"));

    fs::create_directories(disk / "M");
    fs::rename(disk / "L/Essays", disk / "M/Essays");
    // M is outside the root, so no relative path under L can name the new place. The pointer is
    // handed back with its new full path, and its record keeps the old one.
    left = store->relocateFolder(disk / "L/Essays", disk / "M/Essays");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.at(a), fs::path(normalisedPath(disk / "M/Essays") + "/a.md"));
    EXPECT_EQ(store->pointer(a)->relativePath, "Essays/a.md");
}

// Here the renamed folder is itself the root, so the grant's path and the display name change,
// while a.md stays right relative to it.
TEST_F(NoticesAndFolders, RenamingAWatchedRootMovesItsGrant)
{
    auto folder = watchedNotes({ "a.md" });
    auto root = store->rootID(folder);
    fs::rename(disk / "notes", disk / "essays");
    EXPECT_TRUE(store->relocateFolder(disk / "notes", disk / "essays").empty());
    EXPECT_EQ(store->grant(root)->lastKnownPath, normalisedPath(disk / "essays"));
    EXPECT_EQ(store->root(root)->displayName, "essays");
    EXPECT_EQ(seen(folder), std::vector<std::string> { "a.md" });
}

TEST_F(NoticesAndFolders, ForgettingASeenFile)
{
    auto folder = watchedNotes({ "a.md", "b.md" });
    // Naming the folder itself forgets nothing; a file's own path, as below, removes just that
    // file.
    store->forgetSeenFiles(disk / "notes");
    EXPECT_EQ(seen(folder).size(), 2u);
    store->forgetSeenFiles(fs::path(normalisedPath(disk / "notes")) / "a.md");
    EXPECT_EQ(seen(folder), std::vector<std::string> { "b.md" });
}

}
}
