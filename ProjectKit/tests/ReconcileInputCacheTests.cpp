/*
 * Checks that the inputs kept between reconcile passes stay equal to a fresh read of the database.
 * The table test makes one SQL edit in a small library, collects what the store noted, passes that
 * to ReconcileInputCache::refresh and compares the result with reconcileInputs. A first refresh
 * has to come before the edit, because an empty cache has nothing to patch and reads whole. The
 * other tests cover the number of noted ids above which patching gives way to a whole read, and an
 * edit that lands while two passes overlap.
 */
#include "LibraryTestSupport.h"
#include "ReconcileTestSupport.h"

#include <ProjectKit/LocalProjectStore.h>
#include <ProjectKit/ReconcileInputCache.h>
#include <ProjectKit/Reconciler.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Task.h>

#include <chrono>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::bytesOf;
using testing::runTask;
using testing::TemporaryFolder;

// Compares by position, so roots and pointers must come in the same order as well as hold the same
// values. A failed size check returns from this helper only, so the calling test goes on to its
// next case.
void expectSameInputs(const std::vector<ReconcileRoot>& kept, const std::vector<ReconcileRoot>& read)
{
    // The sizes must match before the loop, which indexes both vectors with the same r.
    ASSERT_EQ(kept.size(), read.size());
    for (std::size_t r = 0; r < kept.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(kept[r].rootID, read[r].rootID);
        EXPECT_EQ(kept[r].bookmark, read[r].bookmark);
        EXPECT_EQ(kept[r].lastKnownPath, read[r].lastKnownPath);
        EXPECT_EQ(kept[r].isFolder, read[r].isFolder);
        ASSERT_EQ(kept[r].pointers.size(), read[r].pointers.size());
        for (std::size_t p = 0; p < kept[r].pointers.size(); ++p) {
            SCOPED_TRACE(p);
            const auto& a = kept[r].pointers[p];
            const auto& b = read[r].pointers[p];
            EXPECT_EQ(a.id, b.id);
            EXPECT_EQ(a.relativePath, b.relativePath);
            EXPECT_EQ(a.lastReadHash, b.lastReadHash);
            EXPECT_EQ(a.observedHash, b.observedHash);
            EXPECT_EQ(a.modifiedAt, b.modifiedAt);
            EXPECT_EQ(a.size, b.size);
            EXPECT_EQ(a.previous, b.previous);
            EXPECT_EQ(a.refBookmark, b.refBookmark);
            EXPECT_EQ(a.refPath, b.refPath);
        }
    }
}

// A folder of three documents and a single file, passed over so that states and references
// exist and nothing is left to note.
struct SmallLibrary {
    SmallLibrary()
    {
        LocalProjectStore::Options options;
        options.bookmarks = &bookmarks;
        store = std::make_unique<LocalProjectStore>(std::nullopt, options);
        for (const char* name : { "a.md", "b.md", "c.md" })
            disk.write(std::string("notes/") + name, name);
        store->addRoot(disk / "notes");
        first = store->pointerID(disk / "notes/a.md");
        store->pointerID(disk / "notes/b.md");
        store->pointerID(disk / "notes/c.md");
        single = store->pointerID(disk.write("single.md", "single"));
        // Only the first document gets a read hash, and it is taken from the very bytes on disk,
        // so the passes below find it unchanged.
        store->markRead(first, bytesOf("a.md"));
        runTask(store->reconcile(std::nullopt));
        runTask(store->reconcile(std::nullopt));
    }

    // Declaration order matters: dataHome and bookmarks are built from the paths of disk and data.
    // Members are destroyed in reverse, so the store goes before the bookmarks it was given a
    // pointer to and before the folders.
    TemporaryFolder disk;
    TemporaryFolder data;
    testing::DataHomeWithTrash dataHome { data.path() };
    testing::FollowingBookmarks bookmarks { { disk.path(), data.path() } };
    std::unique_ptr<LocalProjectStore> store;
    Uuid first;
    Uuid single;
};

class ReconcileInputCacheTest : public ::testing::Test, protected SmallLibrary { };

struct EditCase {
    const char* name;
    // ?1 is the first document's id, ?2 the single file's.
    const char* sql;
    // Whether the first document's id must be among the noted ones. False does not mean that no id
    // was noted: ReferenceChanged edits the single file's row and NewDocumentOfARootRead adds a
    // third id, and the comparison with a whole read still has to hold for both.
    bool notesFirst;
    bool notesEverything;
    // Can be true while notesEverything is false: DocumentMovedToAnotherRoot notes the id alone,
    // yet the refresh must fall back to a whole read because the row now belongs to another root.
    bool readsWhole;
};

// Every kind of edit a pass must see: the store's connection notes it, and the kept inputs then
// equal a whole read, reading only the edited rows where that is enough.
TEST(ReconcileInputCacheEdits, EditedRowsAreReadAgainAndNothingElse)
{
    // Each statement mentions both ?1 and ?2, since the loop binds both and SQLite rejects a bind
    // to a parameter the statement lacks. Where one id is not needed, an IS NOT NULL test on it
    // holds for any bound text and changes nothing.
    const EditCase cases[] = {
        { "FieldNoPassReads", "UPDATE main.PointerRecord SET lastReadAt = 5 WHERE id = ?1 OR id = ?2", false, false, false },
        { "LastRead", "UPDATE main.PointerRecord SET lastReadHash = 'x' WHERE id = ?1 OR id = ?2", true, false, false },
        { "RelativePath", "UPDATE main.PointerRecord SET relativePath = 'b/a.md' WHERE id = ?1 AND ?2 IS NOT NULL", true,
            false, false },
        { "ObservedState",
            "UPDATE local.LocalStateRecord SET state = 'missing', size = 3 WHERE pointerId = ?1 OR pointerId = ?2", true,
            false, false },
        { "StateRemoved", "DELETE FROM local.LocalStateRecord WHERE pointerId = ?1 OR pointerId = ?2", true, false, false },
        { "OwnReference",
            "INSERT INTO local.LocalPointerRefRecord (pointerId, bookmark, lastKnownPath) "
            "SELECT ?1, x'0102', '/elsewhere/a.md' WHERE ?2 IS NOT NULL "
            "ON CONFLICT (pointerId) DO UPDATE SET bookmark = excluded.bookmark, lastKnownPath = excluded.lastKnownPath",
            true, false, false },
        { "ReferenceChanged",
            "UPDATE local.LocalPointerRefRecord SET lastKnownPath = '/moved.md' WHERE pointerId = ?2 AND ?1 IS NOT NULL",
            false, false, false },
        { "IdSpelledInLowerCase",
            "UPDATE local.LocalStateRecord SET pointerId = lower(pointerId) WHERE pointerId = ?1 AND ?2 IS NOT NULL", true,
            false, false },
        { "NewDocumentOfARootRead",
            "INSERT INTO main.PointerRecord (id, rootId, relativePath) SELECT '6B1F3C1A-94D4-4C59-9E0E-3F3B0C1D2E4F', "
            "rootId, 'd.md' FROM main.PointerRecord WHERE id = ?1 AND ?2 IS NOT NULL",
            false, false, false },
        { "DocumentMovedToAnotherRoot",
            "UPDATE main.PointerRecord SET rootId = (SELECT rootId FROM main.PointerRecord WHERE id = ?2) WHERE id = ?1",
            true, false, true },
        { "DocumentRemoved", "DELETE FROM main.PointerRecord WHERE id = ?1 AND ?2 IS NOT NULL", false, true, true },
        { "RootMoved",
            "UPDATE local.LocalGrantRecord SET lastKnownPath = '/elsewhere' WHERE ?1 IS NOT NULL AND ?2 IS NOT NULL", false,
            true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new library for each case, so that one edit cannot show up in the next.
        SmallLibrary library;
        auto& store = library.store;
        // Nothing is noted at the start, so what the later call returns comes from the case's
        // edit.
        EXPECT_TRUE(store->reconcileInputEdits().empty());
        // What a pass keeps: read through a connection of its own.
        auto connection = store->openBackgroundConnection();
        ReconcileInputCache cache;
        // Fills the cache; with nothing kept yet, even an empty set of edits leads to a whole
        // read.
        cache.refresh(connection, {});
        ASSERT_TRUE(cache.lastReadWhole());

        auto edit = store->database().prepare(c.sql);
        edit.bindText(1, library.first.toString());
        edit.bindText(2, library.single.toString());
        edit.run();
        auto edits = store->reconcileInputEdits();
        EXPECT_EQ(edits.pointers.contains(library.first), c.notesFirst);
        EXPECT_EQ(edits.everything, c.notesEverything);

        auto kept = cache.refresh(connection, edits);
        EXPECT_EQ(cache.lastReadWhole(), c.readsWhole);
        expectSameInputs(*kept, reconcileInputs(std::nullopt, connection));
    }
}

TEST_F(ReconcileInputCacheTest, ManyEditsAreReadWhole)
{
    auto connection = store->openBackgroundConnection();
    ReconcileInputCache cache;
    cache.refresh(connection, {});
    ReconcileInputEdits edits;
    // The bound is inclusive, so the loop inserts kPatchLimit + 1 ids, one more than may be
    // patched. Being random, they match no document, which shows that the count alone decides.
    for (std::size_t i = 0; i <= ReconcileInputCache::kPatchLimit; ++i)
        edits.pointers.insert(Uuid::random());
    cache.refresh(connection, edits);
    EXPECT_TRUE(cache.lastReadWhole());
    // The whole read above replaced what was kept, so a single id is again few enough to patch.
    edits.pointers = { first };
    cache.refresh(connection, edits);
    EXPECT_FALSE(cache.lastReadWhole());
    // With no edits the kept inputs serve as they are.
    cache.refresh(connection, {});
    EXPECT_FALSE(cache.lastReadWhole());
}

// Passes under way at once each keep what they read; whichever is kept for the next pass must
// not miss an edit the other one took.
TEST_F(ReconcileInputCacheTest, EditsTakenDuringAnotherPassAreNotLost)
{
    std::optional<Outcome<std::unordered_map<Uuid, PointerState>>> one;
    std::optional<Outcome<std::unordered_map<Uuid, PointerState>>> two;
    startDetached(store->reconcile(std::nullopt), [&](auto result) { one.emplace(std::move(result)); });
    // Falls between the starts of the two passes, so the first may have read its inputs without
    // this edit. The text differs from the "a.md" on disk, which makes the document count as
    // changed.
    store->markRead(first, bytesOf("another text"));
    startDetached(store->reconcile(std::nullopt), [&](auto result) { two.emplace(std::move(result)); });
    MainLoop::runUntil([&] { return one && two; }, 100000000, std::chrono::seconds(30));
    ASSERT_TRUE(one && two);
    // A third pass works from whatever the two left behind. Had the older inputs been kept and the
    // edit dropped, the hash of "a.md" would still match the disk and the state would not be
    // changed.
    EXPECT_EQ(runTask(store->reconcile(std::nullopt)).at(first), PointerState::changed);
}

}
}
