/*
 * Checks how recorded documents are compared with the disk, at three levels: the path, hash and
 * time helpers, checkFile on one file, and whole passes run by LocalProjectStore::reconcile. The
 * lower levels build ReconcileRoot values by hand and pass them with a bookmark service, so they
 * need no store. The pass tests register files through a store, run the reconcile task to its end
 * and then read states(), contentChanged() and reconcileChanges(). Two kinds of record decide a
 * result: the hash of the text last read, which separates current from changed, and the hash, size
 * and time observed earlier, which can spare reading the file again.
 */
#include "LibraryTestSupport.h"
#include "ReconcileTestSupport.h"

#include <ProjectKit/Reconciler.h>

#include <PlatformKit/Sha256.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::bytesOf;
using testing::runTask;
using testing::TemporaryFolder;

// Gives the file's modification time cut down to whole microseconds, so 1 s and 1,999 ns becomes
// 1,000,001 µs. It is empty when stat fails, so a caller that dereferences the result must know
// that the file exists.
std::optional<LibraryDate> dateOf(const fs::path& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return LibraryDate(std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

// ---- Path tests and hashes ----

TEST(ReconcilePaths, ContainerKey)
{
    struct Case {
        const char* path;
        std::optional<std::string> key;
    };
    // The key is whatever follows the UUID folder. The refused paths each break one condition:
    // nothing after the UUID, a parent folder with another name, the right name in another case, a
    // folder that is no UUID, and a path with no container at all.
    const Case cases[] = {
        { "/data/Application/0A1B2C3D-0000-4000-8000-000000000001/Documents/a.md", "Documents/a.md" },
        { "/data/AppGroup/0A1B2C3D-0000-4000-8000-000000000001/x", "x" },
        { "/data/Application/0A1B2C3D-0000-4000-8000-000000000001", std::nullopt },
        { "/data/Applications/0A1B2C3D-0000-4000-8000-000000000001/x", std::nullopt },
        { "/data/application/0A1B2C3D-0000-4000-8000-000000000001/x", std::nullopt },
        { "/data/Application/not-a-uuid/x", std::nullopt },
        { "/home/me/notes/a.md", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(containerKey(c.path), c.key);
    }
}

// Bookmarks of items that are gone: none resolves, and those listed were made on a volume that
// is not mounted now.
class GoneBookmarks final : public BookmarkService {
public:
    std::vector<std::uint8_t> make(const std::filesystem::path&) override { throw std::runtime_error("gone"); }
    std::optional<Resolved> resolve(std::span<const std::uint8_t>) override { return std::nullopt; }
    // The first member is the resolved location, which is absent here; the second tells whether
    // the bookmark's volume is not mounted. The answer depends on the exact bytes of the bookmark,
    // so a test decides it by filling onUnmountedVolume.
    Check resolveForCheck(std::span<const std::uint8_t> bookmark) override
    {
        return { std::nullopt, onUnmountedVolume.contains(Bytes(bookmark.begin(), bookmark.end())) };
    }
    Lease acquire(const std::filesystem::path&) override { return {}; }

    std::set<Bytes> onUnmountedVolume;
};

// Each call draws a new id, so several pointers can share a root. No hashes and no previous state
// are set, which leaves reachability as the only thing that can decide the result.
ReconcileRoot::Pointer pointerAt(std::string relativePath, std::optional<Bytes> ownBookmark = std::nullopt,
    std::optional<std::string> ownPath = std::nullopt)
{
    ReconcileRoot::Pointer pointer;
    pointer.id = Uuid::random();
    pointer.relativePath = std::move(relativePath);
    pointer.refBookmark = std::move(ownBookmark);
    pointer.refPath = std::move(ownPath);
    return pointer;
}

// A document that cannot be reached waits for its volume only when the volume it was recorded on
// is not mounted; what the path looks like says nothing.
TEST(ReconcileVolumes, UnreachableNeedsAccessOnlyWhenTheRecordedVolumeIsNotMounted)
{
    // The random part keeps both paths from existing on the machine running the test. The disk
    // therefore answers alike for every case, and only the bookmark service tells them apart.
    const std::string underMnt = "/mnt/ostrel-" + Uuid::random().toString() + "/notes";
    const std::string elsewhere = "/srv/ostrel-" + Uuid::random().toString() + "/notes";
    struct Case {
        const char* name;
        std::string path;
        bool unmounted;
        PointerState expected;
    };
    // Both places are tried with and without a mounted volume. The expected state follows the flag
    // alone: two paths under /mnt end in different states, and so do two paths elsewhere.
    const Case cases[] = {
        { "an ordinary folder under /mnt that vanished", underMnt, false, PointerState::missing },
        { "a folder elsewhere that vanished", elsewhere, false, PointerState::missing },
        { "a volume under /mnt that is not mounted", underMnt, true, PointerState::accessNeeded },
        { "a volume mounted elsewhere that is not mounted", elsewhere, true, PointerState::accessNeeded },
    };
    // One byte is enough for a bookmark here, because GoneBookmarks only looks the bytes up in its
    // set and never decodes them.
    const Bytes rootBookmark { 'r' };
    const Bytes ownBookmark { 'o' };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GoneBookmarks bookmarks;
        if (c.unmounted)
            bookmarks.onUnmountedVolume = { rootBookmark, ownBookmark };
        ReconcileRoot folder { Uuid::random(), rootBookmark, c.path, /*isFolder=*/true, {} };
        // Covers the three ways a pointer hangs on a folder: the folder itself with an empty
        // relative path, a file known only through the root's bookmark, and a file that also has
        // its own bookmark and path.
        folder.pointers = { pointerAt(""), pointerAt("a.md"), pointerAt("b.md", ownBookmark, c.path + "/b.md") };
        // A single-file root carries the file's full path itself, so its one pointer has an empty
        // relative path.
        ReconcileRoot file { Uuid::random(), rootBookmark, c.path + "/c.md", /*isFolder=*/false, {} };
        file.pointers = { pointerAt("", ownBookmark, c.path + "/c.md") };
        for (const auto& root : { folder, file }) {
            auto result = reconcileRoot(root, bookmarks);
            // The loop below checks nothing if the result is empty, so a pointer that was dropped
            // has to fail here.
            ASSERT_EQ(result.pointers.size(), root.pointers.size());
            for (const auto& pointer : result.pointers)
                EXPECT_EQ(pointer.state, c.expected) << root.lastKnownPath;
        }
    }
}

TEST(ReconcilePaths, HashesAndTimes)
{
    // Empty input has a hash like any other. The refused strings show that the form is strict: 64
    // digits in upper case, a path, and 63 digits, which is one too few.
    EXPECT_TRUE(isSha256Hex(sha256Hex(std::string_view())));
    EXPECT_TRUE(isSha256Hex(sha256Hex(std::string_view("x"))));
    EXPECT_FALSE(isSha256Hex(std::string(64, 'A')));
    EXPECT_FALSE(isSha256Hex("../../etc/passwd"));
    EXPECT_FALSE(isSha256Hex(std::string(63, 'a')));

    // Two absent times count as equal, but an absent one never equals a present one. A difference
    // of 500 µs is tolerated and one of 2 ms is not, so times stored with less precision than the
    // disk gives can still match.
    LibraryDate base = libraryNow();
    EXPECT_TRUE(sameModificationTime(std::nullopt, std::nullopt));
    EXPECT_FALSE(sameModificationTime(base, std::nullopt));
    EXPECT_TRUE(sameModificationTime(base, base + 500us));
    EXPECT_FALSE(sameModificationTime(base, base + 2ms));
}

TEST(ReconcilePaths, ConcurrencyLimit)
{
    struct Case {
        unsigned processors;
        std::size_t limit;
    };
    // The limit follows the processor count between a floor of 2 and a ceiling of 8: 0 and 1 are
    // raised to 2, 4 stays 4, and 12 is cut to 8. Zero matters because the standard library
    // reports it when the count is unknown.
    for (const auto& c : { Case { 0, 2 }, Case { 1, 2 }, Case { 4, 4 }, Case { 12, 8 } }) {
        SCOPED_TRACE(c.processors);
        EXPECT_EQ(reconcileConcurrencyLimit(c.processors), c.limit);
    }
}

// ---- checkFile ----

class FileCheck : public ::testing::Test {
protected:
    TemporaryFolder folder;
    testing::FollowingBookmarks bookmarks { {} };

    // The relative path is a.md even where a test checks a folder or a pipe, since checkFile is
    // given the path to examine as its own argument. Without lastRead the pointer counts as never
    // read.
    ReconcileRoot::Pointer pointerFor(std::optional<std::string> lastRead = std::nullopt)
    {
        ReconcileRoot::Pointer pointer;
        pointer.id = Uuid::random();
        pointer.relativePath = "a.md";
        pointer.lastReadHash = std::move(lastRead);
        return pointer;
    }
};

TEST_F(FileCheck, StatesFollowTheLastRead)
{
    auto file = folder.write("a.md", "read");
    // With no last read hash there is nothing to differ from, so the file is current, and its hash
    // and size are still reported.
    auto neverRead = checkFile(file, pointerFor(), false, bookmarks);
    EXPECT_EQ(neverRead.state, PointerState::current);
    EXPECT_EQ(neverRead.hash, sha256Hex(std::string_view("read")));
    EXPECT_EQ(neverRead.size, 4);
    EXPECT_TRUE(neverRead.modifiedAt);

    auto pointer = pointerFor(sha256Hex(std::string_view("read")));
    EXPECT_EQ(checkFile(file, pointer, false, bookmarks).state, PointerState::current);
    folder.write("a.md", "edited");
    EXPECT_EQ(checkFile(file, pointer, false, bookmarks).state, PointerState::changed);
    // The third argument says that the file was found at another place. Moved wins over changed
    // here, as the content still differs from the last read.
    EXPECT_EQ(checkFile(file, pointer, true, bookmarks).state, PointerState::moved);
    // A recorded move outlasts the check that found it: moved is reported again although the third
    // argument is now false.
    pointer.previous = PointerState::moved;
    EXPECT_EQ(checkFile(file, pointer, false, bookmarks).state, PointerState::moved);
    pointer.previous.reset();
    // Writing the old text back makes the file current again although it was written anew, because
    // the comparison is by hash and not by time.
    folder.write("a.md", "read");
    EXPECT_EQ(checkFile(file, pointer, false, bookmarks).state, PointerState::current);
}

TEST_F(FileCheck, UnchangedSizeAndTimeAreNotReadAgain)
{
    auto file = folder.write("a.md", "content");
    auto pointer = pointerFor();
    // Well formed, but not the hash of "content". Getting it back proves that the stored value was
    // used and the file was not read.
    std::string recorded(64, 'b');
    pointer.observedHash = recorded;
    pointer.size = 7;
    // The size is exact and the time is off by 500 µs, which is within the tolerance of
    // sameModificationTime, so the file counts as unchanged.
    pointer.modifiedAt = *dateOf(file) + 500us;
    EXPECT_EQ(checkFile(file, pointer, false, bookmarks).hash, recorded);

    // "content" has 7 bytes. A recorded size of 8 is enough to force a new read, even with a
    // matching time.
    pointer.size = 8;
    EXPECT_EQ(checkFile(file, pointer, false, bookmarks).hash, sha256Hex(std::string_view("content")));

    // A damaged stored hash is never taken as the file's.
    pointer.size = 7;
    pointer.observedHash = "../../x";
    EXPECT_EQ(checkFile(file, pointer, false, bookmarks).hash, sha256Hex(std::string_view("content")));
}

TEST_F(FileCheck, FoldersMissingFilesAndUnreadableContent)
{
    fs::create_directories(folder / "sub");
    // A folder has a modification time but no content to hash or measure, so hash and size stay
    // empty while the state is current.
    auto directory = checkFile(folder / "sub", pointerFor(), false, bookmarks);
    EXPECT_EQ(directory.state, PointerState::current);
    EXPECT_FALSE(directory.hash);
    EXPECT_FALSE(directory.size);
    EXPECT_TRUE(directory.modifiedAt);

    auto missing = checkFile(folder / "gone" / "a.md", pointerFor(), false, bookmarks);
    EXPECT_EQ(missing.state, PointerState::missing);
    EXPECT_FALSE(missing.modifiedAt);

    // A named pipe is never opened for reading.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer appears, and none ever does here, so a
    // check that opened it would hang the test.
    auto pipe = checkFile(folder / "pipe", pointerFor(), false, bookmarks);
    EXPECT_EQ(pipe.state, PointerState::accessNeeded);
    EXPECT_FALSE(pipe.hash);
}

TEST_F(FileCheck, UnreadableFolderNeedsAccess)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser (see the unprivileged run in ReconcileMoves)";
    auto file = folder.write("locked/a.md", "x");
    // Without search permission on the folder, the file cannot even be examined. That must not be
    // taken for its absence, so the result is accessNeeded and not missing.
    fs::permissions(folder / "locked", fs::perms::none);
    auto result = checkFile(file, pointerFor(), false, bookmarks);
    // Access returns before the expectation is checked, since the contents of a folder without
    // permissions cannot be listed or removed.
    fs::permissions(folder / "locked", fs::perms::owner_all);
    EXPECT_EQ(result.state, PointerState::accessNeeded);
}

// ---- The pass against a store ----

class ReconcilePass : public ::testing::Test {
protected:
    ReconcilePass()
    {
        LocalProjectStore::Options options;
        options.bookmarks = &bookmarks;
        store = std::make_unique<LocalProjectStore>(std::nullopt, options);
    }
    // The store was given a pointer to bookmarks, so it has to go while the other members still
    // exist.
    ~ReconcilePass() override { store.reset(); }

    fs::path trashFiles() const { return data / "Trash" / "files"; }

    // Runs one pass to its end and returns the states it found. With no argument every root is
    // covered; a set narrows the pass to the roots of those pointers, and an empty set checks
    // nothing.
    std::unordered_map<Uuid, PointerState> pass(std::optional<std::set<Uuid>> only = std::nullopt)
    {
        return runTask(store->reconcile(std::move(only)));
    }

    // Reads the notices in the order of their rows. Only the four selected fields are filled in,
    // and newPath may be NULL, so it is read as an optional.
    std::vector<LocalNoticeRecord> notices()
    {
        auto statement = store->database().prepare(
            "SELECT pointerId, kind, name, newPath FROM local.LocalNoticeRecord ORDER BY rowid");
        std::vector<LocalNoticeRecord> rows;
        while (statement.step()) {
            LocalNoticeRecord notice;
            notice.pointerId = Uuid::fromString(statement.columnText(0));
            notice.kind = statement.columnText(1);
            notice.name = statement.columnText(2);
            notice.newPath = statement.columnOptionalText(3);
            rows.push_back(notice);
        }
        return rows;
    }

    TemporaryFolder disk;
    TemporaryFolder data;
    // Declaration order matters from here on: dataHome and bookmarks take paths from the folders
    // above, and the store, declared last, uses bookmarks.
    testing::DataHomeWithTrash dataHome { data.path() };
    testing::FollowingBookmarks bookmarks { { disk.path(), data.path() } };
    std::unique_ptr<LocalProjectStore> store;
};

TEST_F(ReconcilePass, UnchangedLibraryWritesNothingTheSecondTime)
{
    disk.write("notes/a.md", "a");
    disk.write("notes/b.md", "b");
    store->addRoot(disk / "notes");
    auto a = store->pointerID(disk / "notes/a.md");
    auto b = store->pointerID(disk / "notes/b.md");

    auto first = pass();
    EXPECT_EQ(first.at(a), PointerState::current);
    EXPECT_EQ(first.at(b), PointerState::current);
    // Two pointers got their first state but the counter stands at 1, so it counts passes that
    // wrote something and not records.
    EXPECT_EQ(store->reconcileChanges(), 1);
    EXPECT_EQ(store->states().at(a), PointerState::current);

    auto second = pass();
    EXPECT_EQ(second.size(), 2u);
    EXPECT_EQ(store->reconcileChanges(), 1);
    EXPECT_TRUE(store->contentChanged().empty());
}

// A pass keeps what it read for the next one: records changed in between must be read again.
// Each file gone missing gets a notice under its own name, found from its pointer's record.
TEST_F(ReconcilePass, MissingFilesAreNoticedByTheirNames)
{
    // The file kept.md stays on disk, so a notice given to the wrong pointer would show up under
    // its name.
    const char* names[] = { "a.md", "b.md", "kept.md" };
    for (const char* name : names)
        disk.write(std::string("notes/") + name, name);
    store->addRoot(disk / "notes");
    for (const char* name : names)
        store->pointerID(disk / "notes" / name);
    pass();
    fs::remove(disk / "notes/a.md");
    fs::remove(disk / "notes/b.md");
    pass();

    // A multiset keeps duplicates, so a second notice for the same file would fail the comparison.
    std::multiset<std::string> missing;
    for (const auto& notice : notices()) {
        if (notice.kind == "missing")
            missing.insert(notice.name);
    }
    EXPECT_EQ(missing, (std::multiset<std::string> { "a.md", "b.md" }));
}

TEST_F(ReconcilePass, RecordsChangedBetweenPassesAreReadAgain)
{
    auto a = store->pointerID(disk.write("notes/a.md", "first"));
    store->markRead(a, bytesOf("first"));
    EXPECT_EQ(pass().at(a), PointerState::current);

    // Only the record changes; the file stays as it was.
    store->markRead(a, bytesOf("another text"));
    // The file still hashes as "first" while the record now names "another text". A pass that
    // relied on the record it had kept would still answer current.
    EXPECT_EQ(pass().at(a), PointerState::changed);
    store->markRead(a, bytesOf("first"));
    // A pass narrowed to one pointer has to notice the changed record as well.
    EXPECT_EQ(pass(std::set<Uuid> { a }).at(a), PointerState::current);
    // A pointer registered after earlier passes must join the next one, which makes two results.
    auto b = store->pointerID(disk.write("notes/b.md", "b"));
    EXPECT_EQ(pass().size(), 2u);
    EXPECT_TRUE(store->states().contains(b));
}

// Each pointer meets its own state and reference however their rows are ordered or spelled.
TEST_F(ReconcilePass, InputsMatchRecordsInAnyOrder)
{
    // The files hold 1 to 6 letters, so no two share a size or a hash, and a pointer matched to
    // another's record is bound to show.
    for (int i = 0; i < 6; ++i)
        disk.write("notes/" + std::to_string(i) + ".md", std::string(i + 1, 'x'));
    store->addRoot(disk / "notes");
    std::vector<Uuid> ids;
    for (int i = 0; i < 6; ++i)
        ids.push_back(store->pointerID(disk / "notes" / (std::to_string(i) + ".md")));
    pass();
    auto& database = store->database();
    auto before = reconcileInputs(std::nullopt, database);

    // Puts the rows of both tables back in reverse order while the pointer records keep theirs.
    // Matching rows by position would now pair pointer 0 with the records of pointer 5.
    database.execute("CREATE TEMP TABLE states AS SELECT * FROM local.LocalStateRecord ORDER BY rowid DESC;"
                     "DELETE FROM local.LocalStateRecord;"
                     "INSERT INTO local.LocalStateRecord SELECT * FROM temp.states ORDER BY rowid;"
                     "CREATE TEMP TABLE refs AS SELECT * FROM local.LocalPointerRefRecord ORDER BY rowid DESC;"
                     "DELETE FROM local.LocalPointerRefRecord;"
                     "INSERT INTO local.LocalPointerRefRecord SELECT * FROM temp.refs ORDER BY rowid;");
    // One id is now spelled in lower case, so ids have to be matched by value and not as text.
    auto lower = database.prepare("UPDATE local.LocalStateRecord SET pointerId = lower(pointerId) WHERE pointerId = ?1");
    lower.bindText(1, ids[2].toString());
    lower.run();
    // This state belongs to no pointer. It must neither add an entry nor shift the ones after it.
    auto stray = database.prepare("INSERT INTO local.LocalStateRecord (pointerId, state) VALUES (?1, 'missing')");
    stray.bindText(1, Uuid::random().toString());
    stray.run();

    auto after = reconcileInputs(std::nullopt, database);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    ASSERT_EQ(after[0].pointers.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& was = before[0].pointers[i];
        const auto& now = after[0].pointers[i];
        EXPECT_EQ(now.id, ids[i]);
        EXPECT_EQ(now.previous, PointerState::current);
        EXPECT_EQ(now.observedHash, was.observedHash);
        EXPECT_EQ(now.size, was.size);
        EXPECT_EQ(now.modifiedAt, was.modifiedAt);
        EXPECT_EQ(now.refBookmark, was.refBookmark);
        EXPECT_EQ(now.refPath, was.refPath);
        EXPECT_EQ(now.refPath, normalisedPath(disk / "notes" / (std::to_string(i) + ".md")));
    }
    // An unchanged counter shows that the pass found each pointer in the state already recorded,
    // despite the new order, the other spelling and the stray row.
    auto changes = store->reconcileChanges();
    pass();
    EXPECT_EQ(store->reconcileChanges(), changes);
}

TEST(ReconcilePassOnDisk, ChangesCommittedByAnotherConnectionAreSeen)
{
    TemporaryFolder disk;
    TemporaryFolder data;
    testing::FollowingBookmarks bookmarks { { disk.path() } };
    LocalProjectStore::Options options;
    options.bookmarks = &bookmarks;
    auto store = LocalProjectStore::openCreatingDirectory(data / "library", options);
    auto a = store->pointerID(disk.write("notes/a.md", "first"));
    store->markRead(a, bytesOf("first"));
    EXPECT_EQ(runTask(store->reconcile(std::nullopt)).at(a), PointerState::current);

    // These writes bypass the store object, so the next pass can learn of them only from the
    // database itself.
    auto other = store->openBackgroundConnection();
    auto update = other.prepare("UPDATE main.PointerRecord SET lastReadHash = ?1");
    update.bindText(1, sha256Hex(std::string_view("something else")));
    update.run();
    EXPECT_EQ(runTask(store->reconcile(std::nullopt)).at(a), PointerState::changed);

    // Without a grant there is no root to look at on this device, so the pass returns nothing
    // although the pointer record remains.
    other.execute("DELETE FROM local.LocalGrantRecord");
    EXPECT_TRUE(runTask(store->reconcile(std::nullopt)).empty());
}

TEST_F(ReconcilePass, ChangedContentAfterARead)
{
    auto file = disk.write("notes/a.md", "first");
    auto a = store->pointerID(file);
    store->markRead(a, bytesOf("first"));
    pass();
    EXPECT_EQ(store->states().at(a), PointerState::current);

    // The size goes from 5 to 14 bytes, so the change is noticed even if both writes get the same
    // modification time.
    disk.write("notes/a.md", "second, longer");
    EXPECT_EQ(pass().at(a), PointerState::changed);
    EXPECT_EQ(store->contentChanged(), std::set<Uuid> { a });
    EXPECT_EQ(store->states().at(a), PointerState::changed);

    // The next pass finds nothing new: contentChanged holds only this pass's changes.
    pass();
    EXPECT_TRUE(store->contentChanged().empty());
}

TEST_F(ReconcilePass, PassForOnePointerChecksOnlyItsRoot)
{
    // Files registered without a folder grant get a root each, so a pass for one leaves the other
    // without a state.
    auto a = store->pointerID(disk.write("one/a.md", "a"));
    auto b = store->pointerID(disk.write("two/b.md", "b"));
    auto result = pass(std::set<Uuid> { a });
    EXPECT_EQ(result.size(), 1u);
    EXPECT_TRUE(result.contains(a));
    EXPECT_FALSE(store->states().contains(b));

    // An empty set is not the same as no set: it selects nothing, whereas nullopt selects
    // everything. An unknown id also gives an empty result and no error.
    EXPECT_TRUE(pass(std::set<Uuid> {}).empty());
    EXPECT_TRUE(pass(std::set<Uuid> { Uuid::random() }).empty());
}

TEST_F(ReconcilePass, RemotePointersAreNeverChecked)
{
    RepoFile file;
    file.owner = "o";
    file.repo = "r";
    file.ref = "main";
    file.path = "README.md";
    auto remote = store->registerRemoteFile(file);
    EXPECT_FALSE(pass().contains(remote));
}

TEST_F(ReconcilePass, StoppedPassAppliesNothing)
{
    disk.write("notes/a.md", "a");
    store->addRoot(disk / "notes");
    auto a = store->pointerID(disk / "notes/a.md");
    auto task = store->reconcile(std::nullopt);
    // The stop is requested before startDetached runs the task, so the outcome does not depend on
    // how fast the pass is.
    task.requestStop();
    std::optional<Outcome<std::unordered_map<Uuid, PointerState>>> outcome;
    // Any kind of outcome is accepted, since the test is about what the store holds afterwards.
    // The main loop has to run until the callback has filled it in.
    startDetached(std::move(task), [&](auto result) { outcome.emplace(std::move(result)); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(store->states().contains(a));
    EXPECT_EQ(store->reconcileChanges(), 0);
}

TEST_F(ReconcilePass, StatesSkipUnreadableLaterRecords)
{
    auto a = store->pointerID(disk.write("a.md", "a"));
    store->markRead(a, bytesOf("a"));
    // A state name this code does not know leaves the pointer out of states(); it must not make
    // the whole call fail.
    store->database().execute("UPDATE local.LocalStateRecord SET state = 'bogus'");
    EXPECT_FALSE(store->states().contains(a));
}

}
}
