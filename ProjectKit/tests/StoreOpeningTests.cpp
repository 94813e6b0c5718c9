/*
 * Checks how a library is opened, how its records are split between Portable.store and
 * Local.store, and what survives a failure. Both files are reached through one connection, as the
 * schemas main and local. Most tests write through the store, close or reopen it, and then count
 * rows or list tables. The repair tests write an inconsistent pair of files with plain SQL and
 * rely on the next opening to mend it.
 */
#include "LibraryTestSupport.h"

#include <ProjectKit/ProjectStoreError.h>

#include <PlatformKit/SqliteError.h>

#include <unistd.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

class StoreOpeningTest : public LibraryTest { };

// The tables found are compared with these sets exactly, so a table added to either store, or
// moved between them, has to be changed here too.
const std::set<std::string> kPortableTables { "RootRecord", "PointerRecord", "ReadingStateRecord", "ProjectRecord",
    "NodeRecord", "LabelRecord", "LabelAssignmentRecord" };
const std::set<std::string> kLocalTables { "LocalGrantRecord", "LocalRecentRecord", "LocalStateRecord", "DeviceRecord",
    "LocalPointerRefRecord", "LocalNoticeRecord", "LocalSeenRecord" };

TEST_F(StoreOpeningTest, FirstLaunchCreatesBothStoresEachWithOnlyItsOwnTables)
{
    EXPECT_TRUE(store->isNew());
    EXPECT_EQ(tablesIn(library / "Portable.store"), kPortableTables);
    EXPECT_EQ(tablesIn(library / "Local.store"), kLocalTables);
    char host[256] = {};
    // One byte is held back because gethostname need not end a truncated name with a zero; the
    // array starts zeroed, so the last byte ends it.
    gethostname(host, sizeof host - 1);
    auto statement = store->database().prepare("SELECT id, name FROM local.DeviceRecord");
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.columnText(0), store->deviceID().toString());
    EXPECT_EQ(statement.columnText(1), host);
    EXPECT_FALSE(statement.step());
}

TEST_F(StoreOpeningTest, SecondLaunchKeepsTheDeviceAndIsNotNew)
{
    Uuid device = store->deviceID();
    reopen();
    EXPECT_FALSE(store->isNew());
    EXPECT_EQ(store->deviceID(), device);
    EXPECT_EQ(count("SELECT count(*) FROM local.DeviceRecord"), 1);
}

TEST_F(StoreOpeningTest, RecordsWrittenToTheRightFile)
{
    auto root = store->addRoot(folder("docs"));
    // The first store is closed before a second one opens the same folder.
    store.reset();
    auto portable = LocalProjectStore(library.path(), { &bookmarks, &pool });
    EXPECT_TRUE(portable.root(root).has_value());
    EXPECT_TRUE(portable.grant(root).has_value());
    // Open the files on their own: the grant is in Local.store only.
    sqlite3* raw = nullptr;
    // A plain SQLite connection sees this one file without the other attached, so the table is
    // certain to come from Local.store.
    ASSERT_EQ(sqlite3_open_v2((library / "Local.store").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(raw, "SELECT count(*) FROM LocalGrantRecord", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 1);
    sqlite3_finalize(statement);
    sqlite3_close(raw);
}

TEST_F(StoreOpeningTest, DeletedLocalStoreGivesANewDeviceButNoMigration)
{
    Uuid device = store->deviceID();
    store.reset();
    // The -wal and -shm files belong to the deleted database and must not be left beside a new
    // file of the same name.
    for (const char* name : { "Local.store", "Local.store-wal", "Local.store-shm" })
        std::filesystem::remove(library / name);
    reopen();
    // Portable.store is still there, so the library is not new; the device id was kept in
    // Local.store, so it is drawn again.
    EXPECT_FALSE(store->isNew());
    EXPECT_NE(store->deviceID(), device);
}

TEST_F(StoreOpeningTest, SeveralDevicesTheFirstWins)
{
    // The extra row comes later under a random id. The device must stay the one inserted first,
    // and the extra row is kept, so the count is 2.
    auto statement = store->database().prepare("INSERT INTO local.DeviceRecord (id, name) VALUES (?1, 'other')");
    statement.bindText(1, Uuid::random().toString());
    statement.run();
    Uuid device = store->deviceID();
    reopen();
    EXPECT_EQ(store->deviceID(), device);
    EXPECT_EQ(count("SELECT count(*) FROM local.DeviceRecord"), 2);
}

TEST(StoreInMemoryTest, InMemoryIsNewTouchesNoFileAndIsSeenByABackgroundConnection)
{
    TemporaryFolder data;
    // Must be set before the stores open: anything they wrote to the data folder would then land
    // in this empty one and be found below.
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    auto first = LocalProjectStore::open(/*inMemory=*/true);
    auto second = LocalProjectStore::open(/*inMemory=*/true);
    EXPECT_TRUE(first->isNew());
    EXPECT_NE(first->deviceID(), second->deviceID());
    EXPECT_TRUE(std::filesystem::is_empty(data.path()));

    auto project = first->createProject("Shared");
    // A separate connection still reaches the same in-memory library, in both its main and its
    // local schema.
    auto background = first->openBackgroundConnection();
    auto statement = background.prepare("SELECT name FROM main.ProjectRecord WHERE id = ?1");
    statement.bindText(1, project.toString());
    ASSERT_TRUE(statement.step());
    EXPECT_EQ(statement.columnText(0), "Shared");
    auto local = background.prepare("SELECT count(*) FROM local.DeviceRecord");
    ASSERT_TRUE(local.step());
    EXPECT_EQ(local.columnInt(0), 1);
    // The other in-memory library is a separate one.
    EXPECT_TRUE(second->projects().empty());
    // The environment belongs to the whole process, so later tests would otherwise inherit the
    // path of this temporary folder.
    unsetenv("XDG_DATA_HOME");
}

TEST(StoreDirectoryTest, OpenCreatingDirectoryMakesTheFolders)
{
    TemporaryFolder data;
    auto store = LocalProjectStore::openCreatingDirectory(data / "a/b/c");
    EXPECT_TRUE(std::filesystem::exists(data / "a/b/c/Portable.store"));
    EXPECT_TRUE(store->isNew());
}

TEST(StoreDirectoryTest, ForeignLocalStoreIsRefusedAndLeftAlone)
{
    TemporaryFolder data;
    {
        sqlite3* raw = nullptr;
        sqlite3_open((data / "Local.store").c_str(), &raw);
        // Makes a valid SQLite database that carries another application id and a table of its
        // own. The connection is closed before the store tries to open the file.
        sqlite3_exec(raw, "CREATE TABLE other (x); PRAGMA application_id = 7;", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    }
    EXPECT_THROW(LocalProjectStore(data.path()), SqliteError);
    // Finding only the foreign table shows that the file was refused before any table was created
    // in it.
    EXPECT_EQ(tablesIn(data / "Local.store"), std::set<std::string> { "other" });
}

TEST_F(StoreOpeningTest, AWriteRefusedByTheDatabaseLeavesNothingBehind)
{
    auto project = store->createProject("Kept");
    // With query_only on, SQLite refuses writes on this connection but still answers reads, so
    // both calls fail at the database. It has to be switched off again for normal use.
    store->database().execute("PRAGMA query_only = 1");
    EXPECT_THROW(store->createProject("Lost"), SqliteError);
    EXPECT_THROW(store->deleteProject(project), SqliteError);
    store->database().execute("PRAGMA query_only = 0");
    auto projects = store->projects();
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0].name, "Kept");
}

TEST_F(StoreOpeningTest, RelinkFailingHalfWayKeepsTheOldRootAndPointer)
{
    files.write("a.md", "a");
    files.write("b.md", "b");
    auto pointer = store->pointerID(files / "a.md");
    auto before = store->pointer(pointer);
    // The grant bookmark of the new root can be made, the own bookmark after it cannot.
    bookmarks.failAfter = bookmarks.made + 1;
    EXPECT_THROW(store->relink(pointer, files / "b.md", std::nullopt), std::runtime_error);
    // A value of -1 turns the simulated failure off.
    bookmarks.failAfter = -1;
    auto after = store->pointer(pointer);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->rootId, before->rootId);
    EXPECT_TRUE(store->root(before->rootId));
    EXPECT_TRUE(store->grant(before->rootId));
    // One root and one grant remain, so what relink had already made for b.md was undone in both
    // stores.
    EXPECT_EQ(count("SELECT count(*) FROM main.RootRecord"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM local.LocalGrantRecord"), 1);
}

// Libraries written by earlier versions could keep a requirement in Portable.store only (it was
// committed first). These build that damage by hand, as such a crash left it.
class StoreRepairTest : public LibraryTest {
protected:
    // Binds the values in order to ?1, ?2 and so on; SQLite counts parameters from 1, hence i + 1.
    void run(const std::string& sql, const std::vector<std::string>& values)
    {
        auto statement = store->database().prepare(sql);
        for (std::size_t i = 0; i < values.size(); ++i)
            statement.bindText(static_cast<int>(i + 1), values[i]);
        statement.run();
    }
};

TEST_F(StoreRepairTest, ARelinkKeptInPortableOnlyIsMendedFromTheOwnBookmark)
{
    files.write("a.md", "a");
    files.write("b.md", "b");
    auto pointer = store->pointerID(files / "a.md");
    // Has to be read before the pointer is put on the new root, because the old id is needed for
    // the delete below.
    auto oldRoot = store->pointer(pointer)->rootId;
    // The relink to b.md as far as Portable.store got: a new root, the pointer on it, the old
    // root deleted. Local.store still has the old grant and the own bookmark of a.md.
    auto newRoot = Uuid::random();
    run("INSERT INTO main.RootRecord (id, kind, displayName) VALUES (?1, 'deviceLocal', 'b.md')", { newRoot.toString() });
    run("UPDATE main.PointerRecord SET rootId = ?1 WHERE id = ?2", { newRoot.toString(), pointer.toString() });
    run("DELETE FROM main.RootRecord WHERE id = ?1", { oldRoot.toString() });
    // The pointer still has a record, but its new root has no grant on this device, so it cannot
    // be located.
    EXPECT_EQ(errorOf([&] { store->location(pointer); }), ProjectStoreErrorCode::unknownPointer);

    reopen();
    // Counts grants whose root no longer exists; reopening must have removed the old one.
    EXPECT_EQ(count("SELECT count(*) FROM local.LocalGrantRecord g WHERE NOT EXISTS "
                    "(SELECT 1 FROM main.RootRecord r WHERE r.id = g.rootId)"),
        0);
    auto record = store->pointer(pointer);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->relativePath, "");
    auto grant = store->grant(record->rootId);
    ASSERT_TRUE(grant);
    // The document returns to a.md and not to b.md, because the own bookmark in Local.store is the
    // only trace left and it names a.md.
    EXPECT_EQ(grant->lastKnownPath, real("a.md"));
    EXPECT_EQ(normalisedPath(store->location(pointer).url), real("a.md"));
    // Registering the file again finds that document; no second pointer is made.
    EXPECT_EQ(store->pointerID(files / "a.md"), pointer);
    EXPECT_EQ(count("SELECT count(*) FROM main.PointerRecord"), 1);
}

TEST_F(StoreRepairTest, AGrantWhoseRootIsGoneCoversNothing)
{
    files.write("docs/x.md", "x");
    auto root = store->addRoot(folder("docs"));
    // The removal of the folder grant as far as Portable.store got.
    run("DELETE FROM main.RootRecord WHERE id = ?1", { root.toString() });

    reopen();
    EXPECT_FALSE(store->grant(root));
    EXPECT_FALSE(store->hasGrant(files / "docs/x.md"));
    // With the folder grant gone, the file can still be registered and located by itself.
    auto pointer = store->pointerID(files / "docs/x.md");
    EXPECT_EQ(normalisedPath(store->location(pointer).url), real("docs/x.md"));
}

TEST_F(StoreRepairTest, RootsWithoutATraceOnThisDeviceAreLeftAlone)
{
    // Another device's document and a GitHub document: no grant and no own bookmark here.
    auto foreignRoot = Uuid::random();
    auto foreignPointer = Uuid::random();
    // This root is a folder with a pointer inside, but nothing in Local.store refers to either.
    run("INSERT INTO main.RootRecord (id, kind, displayName, isFolder) VALUES (?1, 'deviceLocal', 'Notes', 1)",
        { foreignRoot.toString() });
    run("INSERT INTO main.PointerRecord (id, rootId, relativePath) VALUES (?1, ?2, 'a.md')",
        { foreignPointer.toString(), foreignRoot.toString() });
    auto github = store->registerRemoteFile(RepoFile { "owner", "repo", "main", "docs/a.md", std::nullopt, std::nullopt });
    auto githubRoot = store->pointer(github)->rootId;

    reopen();
    EXPECT_TRUE(store->root(foreignRoot));
    EXPECT_EQ(store->pointer(foreignPointer)->rootId, foreignRoot);
    EXPECT_EQ(store->pointer(github)->rootId, githubRoot);
    // Repair must not invent grants: neither the foreign folder nor the GitHub document gets one.
    EXPECT_EQ(count("SELECT count(*) FROM local.LocalGrantRecord"), 0);
}

}
