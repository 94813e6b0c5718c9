#include "LibraryTestSupport.h"

#include <PlatformKit/Sha256.h>
#include <PlatformKitTesting/SqliteCommitGate.h>

#include <sqlite3.h>

#include <chrono>
#include <filesystem>

#include <exception>
#include <thread>
#include <vector>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// A save's writes: what markRead and rememberPlace record, queued as the editor's save does.
class QueuedLibraryWritesTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        files.write("docs/a.md", "hello");
        store->addRoot(folder("docs"));
        pointer = store->pointerID(files / "docs/a.md");
    }

    ProjectStore::WriteDone collect()
    {
        return [this](std::exception_ptr error) { outcomes.push_back(error); };
    }
    bool waitForOutcomes(std::size_t count)
    {
        return MainLoop::runUntil([&] { return outcomes.size() >= count; });
    }
    std::optional<std::string> rememberedPath()
    {
        auto statement = store->database().prepare("SELECT lastKnownPath FROM local.LocalPointerRefRecord WHERE pointerId = ?1");
        statement.bindText(1, pointer.toString());
        return statement.step() ? std::optional(statement.columnText(0)) : std::nullopt;
    }

    static constexpr const char* kHelloHash = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";
    Uuid pointer;
    std::vector<std::exception_ptr> outcomes;
};

TEST_F(QueuedLibraryWritesTest, ASavesReadAndPlaceCommitOffTheCallersThreadAndAreSeenAfter)
{
    ASSERT_FALSE(store->pointer(pointer)->lastReadHash);
    // A pass takes what was written so far.
    runTask(store->reconcile(std::nullopt));
    {
        SqliteCommitGate gate(store->database());
        store->queueMarkRead(pointer, ContentDigest { kHelloHash, 5 }, collect());
        store->queueRememberPlace(pointer, files / "docs/a.md", collect());
        ASSERT_TRUE(gate.waitUntilHeld());
        auto threads = gate.threads();
        ASSERT_FALSE(threads.empty());
        EXPECT_NE(threads.front(), std::this_thread::get_id());
        EXPECT_TRUE(outcomes.empty());
    }
    // The reads wait for the queued writes.
    EXPECT_EQ(store->states().at(pointer), PointerState::current);
    EXPECT_EQ(store->pointer(pointer)->lastReadHash, std::optional<std::string>(kHelloHash));
    EXPECT_EQ(rememberedPath(), real("docs/a.md"));
    // Written through the store's own connection: the next pass reads only this document again.
    auto edits = store->reconcileInputEdits();
    EXPECT_TRUE(edits.pointers.contains(pointer));
    EXPECT_FALSE(edits.everything);
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(outcomes[0], nullptr);
    EXPECT_EQ(outcomes[1], nullptr);
}

// After a save the window's next activation looks the document up and checks the library: a
// document that is a root of its own, written anew, left both a write to make on the main thread.
TEST_F(QueuedLibraryWritesTest, AFileSavedAnewLeavesTheNextLookUpAndPassNothingToWriteOnTheCallersThread)
{
    files.write("b.md", "hello");
    const auto single = store->pointerID(files / "b.md");
    runTask(store->reconcile(std::nullopt));
    // The save: a new file in its place (a new identity), with a later date, and its writes queued.
    files.write("b.md.saving", "hello again");
    std::filesystem::rename(files / "b.md.saving", files / "b.md");
    std::filesystem::last_write_time(files / "b.md", std::filesystem::last_write_time(files / "b.md") + std::chrono::seconds(5));
    store->queueMarkRead(single, ContentDigest { sha256Hex(std::string_view("hello again")), 11 }, collect());
    store->queueRememberPlace(single, files / "b.md", collect());
    ASSERT_TRUE(waitForOutcomes(2));
    ASSERT_EQ(outcomes[1], nullptr);
    auto totalChanges = [&] { return sqlite3_total_changes64(store->database().handle()); };

    const auto beforeLookUp = totalChanges();
    EXPECT_EQ(store->location(single).url, files / "b.md");
    EXPECT_EQ(totalChanges(), beforeLookUp);

    {
        // The new date only is kept, on the writer.
        SqliteCommitGate gate(store->database());
        auto states = runTask(store->reconcile(std::nullopt));
        EXPECT_EQ(states.at(single), PointerState::current);
        ASSERT_TRUE(gate.waitUntilHeld());
        EXPECT_NE(gate.threads().front(), std::this_thread::get_id());
    }
    const auto beforeNextPass = totalChanges();
    runTask(store->reconcile(std::nullopt));
    EXPECT_EQ(totalChanges(), beforeNextPass);
    EXPECT_EQ(store->states().at(single), PointerState::current);
}

TEST_F(QueuedLibraryWritesTest, FailuresAreGivenToTheCallerAsThePlainCallsThrowThem)
{
    const auto unknown = Uuid::random();
    const auto placeBefore = rememberedPath();
    store->queueMarkRead(unknown, ContentDigest { kHelloHash, 5 }, collect());
    store->queueRememberPlace(unknown, files / "docs/a.md", collect());
    // The bookmark is made at once; a file that cannot be bookmarked is told in its turn.
    bookmarks.failAfter = 0;
    store->queueRememberPlace(pointer, files / "docs/a.md", collect());
    ASSERT_TRUE(waitForOutcomes(3));
    ASSERT_EQ(outcomes.size(), 3u);
    for (int index : { 0, 1 }) {
        SCOPED_TRACE(index);
        EXPECT_EQ(errorOf([&] { std::rethrow_exception(outcomes[index]); }), ProjectStoreErrorCode::unknownPointer);
    }
    EXPECT_THROW(std::rethrow_exception(outcomes[2]), std::runtime_error);
    EXPECT_EQ(rememberedPath(), placeBefore);
    EXPECT_EQ(count("SELECT count(*) FROM local.LocalPointerRefRecord WHERE pointerId = '" + unknown.toString() + "'"), 0);
}

TEST_F(QueuedLibraryWritesTest, ClosingTheStoreKeepsWhatWasQueued)
{
    store->queueMarkRead(pointer, ContentDigest { kHelloHash, 5 }, collect());
    store->queueRememberPlace(pointer, files / "docs/a.md", collect());
    reopen();
    // Their outcomes still come.
    ASSERT_TRUE(waitForOutcomes(2));
    EXPECT_EQ(outcomes[0], nullptr);
    EXPECT_EQ(outcomes[1], nullptr);
    EXPECT_EQ(store->pointer(pointer)->lastReadHash, std::optional<std::string>(kHelloHash));
    EXPECT_EQ(store->states().at(pointer), PointerState::current);
    EXPECT_EQ(rememberedPath(), real("docs/a.md"));
}

}
