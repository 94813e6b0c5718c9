/*
 * Checks what happens to the records of an earlier Library.store when a LocalProjectStore is
 * opened on the folder that holds it. The tests write the earlier file with plain SQLite or as raw
 * bytes, construct the store, and compare its records and the files left on disk. They cover a
 * full copy followed by a rename to Library.store.migrated, an absent or empty earlier store,
 * failures that leave the earlier files as they were, and a target name already taken. Opening a
 * second time on the same folder plays the part of the next launch.
 */
#include "LibraryTestSupport.h"

#include <PlatformKit/SqliteError.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// The SQL below repeats these ids as text, so a change here has to be made there as well.
// kFolderRoot holds kFolderDoc, and kFileRoot holds kFileDoc.
const Uuid kFolderRoot = *Uuid::fromString("11111111-1111-4111-8111-111111111111");
const Uuid kFileRoot = *Uuid::fromString("22222222-2222-4222-8222-222222222222");
const Uuid kFolderDoc = *Uuid::fromString("33333333-3333-4333-8333-333333333333");
const Uuid kFileDoc = *Uuid::fromString("44444444-4444-4444-8444-444444444444");
const Uuid kOrigin = *Uuid::fromString("55555555-5555-4555-8555-555555555555");

// Without recents the LocalRecentRecord table is absent, not merely empty, and that is what makes
// the migration fail in a later test. The ASSERT macros need a void function, and a failed one
// leaves only this helper, not the calling test.
void writeEarlierStore(const std::filesystem::path& file, bool withRecents = true)
{
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    // The isFolder values are the reverse of what the test expects: 0 for the root with
    // 'notes/a.md' and 1 for the root whose only pointer has an empty path. A migration that
    // copied the flag would therefore be caught.
    std::string sql = R"sql(
CREATE TABLE RootRecord (id TEXT, kind TEXT, displayName TEXT, originDeviceId TEXT, isFolder INTEGER);
CREATE TABLE PointerRecord (id TEXT, rootId TEXT, relativePath TEXT, lastReadAt REAL, lastReadHash TEXT,
  remoteOwner TEXT, remoteRepo TEXT, remoteRef TEXT, remoteSHA TEXT);
CREATE TABLE LocalGrantRecord (rootId TEXT, bookmark BLOB, lastKnownPath TEXT, fileIdentity TEXT);
CREATE TABLE ReadingStateRecord (pointerId TEXT, anchorLine INTEGER, anchorOffset REAL, tocOpen INTEGER);
INSERT INTO RootRecord VALUES ('11111111-1111-4111-8111-111111111111', 'deviceLocal', 'Docs',
  '55555555-5555-4555-8555-555555555555', 0);
INSERT INTO RootRecord VALUES ('22222222-2222-4222-8222-222222222222', 'deviceLocal', 'one.md', NULL, 1);
INSERT INTO PointerRecord VALUES ('33333333-3333-4333-8333-333333333333', '11111111-1111-4111-8111-111111111111',
  'notes/a.md', 1700000000.5, 'abc', 'o', 'r', 'main', 'sha');
INSERT INTO PointerRecord VALUES ('44444444-4444-4444-8444-444444444444', '22222222-2222-4222-8222-222222222222',
  '', NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO LocalGrantRecord VALUES ('11111111-1111-4111-8111-111111111111', x'0102', '/home/u/Docs', '1:2');
INSERT INTO ReadingStateRecord VALUES ('33333333-3333-4333-8333-333333333333', 12, 0.25, 0);
)sql";
    if (withRecents)
        sql += "CREATE TABLE LocalRecentRecord (pointerId TEXT, openedAt REAL);"
               "INSERT INTO LocalRecentRecord VALUES ('44444444-4444-4444-8444-444444444444', 1700000100);";
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_close(raw);
}

class MigrationTest : public ::testing::Test {
protected:
    // The migration runs inside the constructor, so its failure would surface from this call.
    std::unique_ptr<LocalProjectStore> open()
    {
        return std::make_unique<LocalProjectStore>(data.path(), LocalProjectStore::Options { &bookmarks, &pool });
    }
    TemporaryFolder data;
    CountingBookmarks bookmarks;
    WorkerPool pool { 1 };
};

TEST_F(MigrationTest, CopiesTheFiveRecordTypesAndRenamesTheEarlierFiles)
{
    writeEarlierStore(data / "Library.store");
    auto store = open();
    // The library counts as new on its first opening even though records were brought in.
    EXPECT_TRUE(store->isNew());

    auto folderRoot = store->root(kFolderRoot);
    ASSERT_TRUE(folderRoot);
    EXPECT_EQ(folderRoot->displayName, "Docs");
    EXPECT_EQ(folderRoot->originDeviceId, kOrigin);
    // The earlier flag is not carried over; the folder flag is inferred from the pointers.
    EXPECT_EQ(folderRoot->isFolder, std::optional<bool>(true));
    // Its only pointer has an empty relative path, which makes the root a single file although its
    // earlier flag was 1.
    EXPECT_EQ(store->root(kFileRoot)->isFolder, std::optional<bool>(false));

    auto document = store->pointer(kFolderDoc);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->relativePath, "notes/a.md");
    EXPECT_EQ(document->lastReadHash, std::optional<std::string>("abc"));
    // The half second shows that the fraction of the stored time survives the copy.
    EXPECT_DOUBLE_EQ(secondsSinceEpoch(*document->lastReadAt), 1700000000.5);
    // The earlier row has 'o' and 'sha' in these columns, so empty values here mean they were
    // dropped, not that there was nothing to copy.
    EXPECT_FALSE(document->remoteOwner);
    EXPECT_FALSE(document->remoteSHA);

    auto grant = store->grant(kFolderRoot);
    ASSERT_TRUE(grant);
    EXPECT_EQ(grant->bookmark, (Bytes { 1, 2 }));
    EXPECT_EQ(grant->lastKnownPath, "/home/u/Docs");
    // The earlier grant had '1:2' here; it is left behind while the bookmark and path come over.
    EXPECT_FALSE(grant->fileIdentity);

    EXPECT_EQ(store->readingPosition(kFolderDoc), (ReadingPosition { 12, 0.25 }));
    {
        // The block ends this statement's life before the store is closed further down.
        auto recents = store->database().prepare("SELECT pointerId, openedAt FROM local.LocalRecentRecord");
        ASSERT_TRUE(recents.step());
        EXPECT_EQ(recents.columnText(0), kFileDoc.toString());
        EXPECT_DOUBLE_EQ(recents.columnDouble(1), 1700000100);
    }

    // The migrated folder is a folder grant like any other.
    auto grants = store->folderGrants();
    // The file root is not listed: it has no grant row and is not a folder. The one file counted
    // for the folder root is notes/a.md.
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].id, kFolderRoot);
    EXPECT_EQ(grants[0].files, 1);

    EXPECT_FALSE(std::filesystem::exists(data / "Library.store"));
    EXPECT_TRUE(std::filesystem::exists(data / "Library.store.migrated"));

    Uuid device = store->deviceID();
    // Closed before the second opening, so that two stores never hold the folder at once. The same
    // device id afterwards shows that it is read back from disk, not made anew.
    store.reset();
    store = open();
    EXPECT_FALSE(store->isNew());
    EXPECT_EQ(store->deviceID(), device);
    EXPECT_EQ(integrityOf(data / "Portable.store"), "ok");
}

// With nothing to migrate the library simply starts empty, and no .migrated file appears.
TEST_F(MigrationTest, NoEarlierStoreIsNoError)
{
    auto store = open();
    EXPECT_TRUE(store->isNew());
    EXPECT_TRUE(store->projects().empty());
    EXPECT_FALSE(std::filesystem::exists(data / "Library.store.migrated"));
}

// Having no rows still counts as a finished migration, so the file is renamed just as after a full
// copy.
TEST_F(MigrationTest, AnEmptyEarlierStoreIsStillMovedAside)
{
    {
        sqlite3* raw = nullptr;
        sqlite3_open((data / "Library.store").c_str(), &raw);
        // These tables lack the remote columns and fileIdentity, and their columns have no
        // declared types, so the migration must manage without either.
        sqlite3_exec(raw,
            "CREATE TABLE RootRecord (id, kind, displayName, originDeviceId, isFolder);"
            "CREATE TABLE PointerRecord (id, rootId, relativePath, lastReadAt, lastReadHash);"
            "CREATE TABLE LocalGrantRecord (rootId, bookmark, lastKnownPath);"
            "CREATE TABLE LocalRecentRecord (pointerId, openedAt);"
            "CREATE TABLE ReadingStateRecord (pointerId, anchorLine, anchorOffset, tocOpen);",
            nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    auto store = open();
    EXPECT_TRUE(std::filesystem::exists(data / "Library.store.migrated"));
    EXPECT_EQ(store->folderGrants().size(), 0u);
}

// An earlier store in write-ahead mode whose last commit is still in its -wal file.
void writeEarlierStoreWithLog(const std::filesystem::path& folder)
{
    // The database is made in a folder of its own, so closing it at the end does not touch the
    // copies.
    TemporaryFolder scratch;
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((scratch / "Library.store").c_str(), &raw), SQLITE_OK);
    sqlite3_exec(raw,
        "PRAGMA journal_mode = WAL; CREATE TABLE RootRecord (id, kind, displayName, originDeviceId, isFolder);"
        "INSERT INTO RootRecord VALUES ('11111111-1111-4111-8111-111111111111', 'deviceLocal', 'Docs', NULL, 0);",
        nullptr, nullptr, nullptr);
    // Copied while the connection is still open: closing the last one would fold the log into the
    // main file and delete the -wal file. The empty suffix copies the main file itself.
    for (const char* suffix : { "", "-wal" })
        std::filesystem::copy_file(scratch / (std::string("Library.store") + suffix),
            folder / (std::string("Library.store") + suffix));
    sqlite3_close(raw);
}

TEST_F(MigrationTest, AFailedMigrationIsNotTriedAgainAndLeavesTheEarlierFileAsItWas)
{
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> write;
    };
    // Each writer fails the migration in its own way: a table that is not there, 8192 bytes that
    // are no SQLite file, and a main file with its log still beside it.
    const Case cases[] = {
        { "a record type missing", [](const auto& folder) { writeEarlierStore(folder / "Library.store", false); } },
        { "no database", [](const auto& folder) { std::ofstream(folder / "Library.store") << std::string(8192, 'x'); } },
        { "a log not folded in", writeEarlierStoreWithLog },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        c.write(folder.path());
        // The bytes are taken before the first opening, for the comparison at the end. Only the
        // last case has a -wal file, so names that do not exist are passed over.
        std::map<std::string, std::string> earlier;
        for (const char* name : { "Library.store", "Library.store-wal" }) {
            if (std::filesystem::exists(folder / name))
                earlier[name] = contentsOf(folder / name);
        }
        // Hides the fixture's open(), because every case works in a fresh folder and not in the
        // shared one.
        auto open = [&] { return std::make_unique<LocalProjectStore>(folder.path(), LocalProjectStore::Options { &bookmarks, &pool }); };
        EXPECT_THROW(open(), SqliteError);

        // The next launches open the library without the earlier records and do not try again.
        for (int launch = 0; launch < 2; ++launch) {
            std::unique_ptr<LocalProjectStore> store;
            ASSERT_NO_THROW(store = open());
            // The only opening before the first launch threw, so a library that is no longer new
            // shows that the failed attempt left its own files behind.
            EXPECT_FALSE(store->isNew());
            EXPECT_FALSE(store->pointer(kFolderDoc));
            EXPECT_FALSE(store->root(kFolderRoot));
            store->createProject("Kept");
        }
        // One project from each of the two launches: what is saved after the failure persists, and
        // a repeated name makes a second project.
        EXPECT_EQ(open()->projects().size(), 2u);
        EXPECT_FALSE(std::filesystem::exists(folder / "Library.store.migrated"));
        for (const auto& [name, contents] : earlier) {
            SCOPED_TRACE(name);
            EXPECT_EQ(contentsOf(folder / name), contents);
        }
    }
}

// The records are still copied when the rename target is taken; the earlier file then keeps its
// own name. "older" is 5 bytes, so a size of 5 shows that the existing file was not overwritten.
TEST_F(MigrationTest, AnExistingMigratedNameIsNotReplaced)
{
    writeEarlierStore(data / "Library.store");
    {
        std::ofstream(data / "Library.store.migrated") << "older";
    }
    auto store = open();
    EXPECT_TRUE(store->pointer(kFolderDoc));
    EXPECT_TRUE(std::filesystem::exists(data / "Library.store"));
    EXPECT_EQ(std::filesystem::file_size(data / "Library.store.migrated"), 5u);
}

TEST(MigrationInMemoryTest, AMemoryLibraryNeverMigrates)
{
    auto store = LocalProjectStore::open(/*inMemory=*/true);
    EXPECT_TRUE(store->isNew());
    // The answer is true even for a folder that does not exist, so it does not mean that an
    // earlier store was found.
    EXPECT_TRUE(LocalProjectStore::needsMigration(std::filesystem::temp_directory_path() / "no-such-folder"));
}

}
