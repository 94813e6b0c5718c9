/*
 * Checks restoring, undoing a restore and naming against real files and a real history, then the
 * conditional write on its own. run() carries each operation to its outcome, while an undo starts
 * work that finishes later and has to be waited for. The tests compare the file's bytes with the
 * list of versions, newest first, because a refused or failed operation must leave both as they
 * were. Failures of an undo have no caller to return to, so the fixture collects them through an
 * observer.
 */
#include "HistoryViewsFixture.h"

#include <AppModel/AppModel.h>

namespace ostrel::testing {
namespace {

class VersionOperationsTest : public HistoryFixture {
protected:
    VersionOperationsTest()
    {
        // The observer is told about every undo manager's failures it is notified of, so only
        // those of this test's own manager are kept.
        failures = operations.observeUndoFailures([this](UndoManager* manager, const std::string& message) {
            if (manager == &undo)
                undoFailures.push_back(message);
        });
    }

    // Gives the code of a RestoreError, or no value on success. An error of another type also
    // gives no value but fails the test, so it cannot pass for success.
    std::optional<AppModel::RestoreError::Code> restoreErrorOf(Outcome<void> outcome)
    {
        try {
            outcome.value();
        } catch (const AppModel::RestoreError& error) {
            return error.code();
        } catch (...) {
            ADD_FAILURE() << "another error";
        }
        return std::nullopt;
    }

    VersionOperations operations { access };
    UndoManager undo;
    std::vector<std::string> undoFailures;
    // Declared last and so destroyed first, before the vector and the undo manager that its
    // callback uses.
    Subscription failures;
};

TEST_F(VersionOperationsTest, RestoreThenUndoBringsBackTheLastContentByteForByte)
{
    auto first = save("# One\r\nfirst\r\n");
    save("# Two\nsecond\n");
    std::string third = "\xEF\xBB\xBF# Three\nthird, with a BOM\n";
    save(third);

    ASSERT_TRUE(run(operations.restore(first, location, &undo)).hasValue());
    EXPECT_EQ(readText(file()), "# One\r\nfirst\r\n");
    auto afterRestore = versions();
    ASSERT_EQ(afterRestore.size(), 4u);
    EXPECT_EQ(afterRestore.front().source, VersionSource::restored);
    EXPECT_EQ(afterRestore.front().restoredFrom, first.id);
    EXPECT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoActionName(), "Restore Version");

    undo.undo();
    // Also stops on a reported failure, so a broken undo shows its message in the next check and
    // does not wait for content that will not come.
    ASSERT_TRUE(MainLoop::runUntil([&] { return readText(file()) == third || !undoFailures.empty(); }));
    EXPECT_TRUE(undoFailures.empty());
    EXPECT_EQ(readText(file()), third);
    // The file can hold the old bytes before the new version is listed, so the list needs its own
    // wait. Three saves, the restore and the undo make five.
    ASSERT_TRUE(MainLoop::runUntil([&] { return versions().size() == 5; }));
    auto afterUndo = versions();
    EXPECT_EQ(afterUndo.front().source, VersionSource::restored);
    // afterRestore[1] is the third save, just below the restored entry. The undo is itself
    // recorded as a restore of that version.
    EXPECT_EQ(afterUndo.front().restoredFrom, afterRestore[1].id);
    MainLoop::runPending();
    EXPECT_FALSE(undo.canRedo());
}

TEST_F(VersionOperationsTest, RestoreIsRefusedWhenAnotherProgramChangedTheFile)
{
    auto first = save("first\n");
    save("second\n");
    // The hook rewrites the file while the restore is under way, so the bytes on disk no longer
    // match those the restore expects to replace.
    access.afterKeep = [this] { writeText(file(), "written by another program\n"); };

    auto code = restoreErrorOf(run(operations.restore(first, location, &undo)));
    EXPECT_EQ(code, AppModel::RestoreError::Code::changed);
    EXPECT_EQ(readText(file()), "written by another program\n");
    EXPECT_FALSE(undo.canUndo());
    auto listed = versions();
    // Just the two saves remain: neither the other program's text nor a restored entry was
    // recorded.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_NE(listed.front().source, VersionSource::restored);
}

TEST_F(VersionOperationsTest, RestoreKeepsUnrecordedContentBeforeWriting)
{
    auto first = save("first\n");
    writeText(file(), "typed elsewhere, never recorded\n");

    ASSERT_TRUE(run(operations.restore(first, location, &undo)).hasValue());
    auto listed = versions();
    // From newest to oldest these are the restored version, the kept text and the first save.
    // Without the kept entry, the unrecorded text would be lost when the file is overwritten.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1].source, VersionSource::kept);
    EXPECT_EQ(store->data(listed[1]), "typed elsewhere, never recorded\n");
    EXPECT_EQ(readText(file()), "first\n");
}

TEST_F(VersionOperationsTest, RestoringTheCurrentContentAddsNothingAndOffersNoUndo)
{
    auto only = save("same\n");
    ASSERT_TRUE(run(operations.restore(only, location, &undo)).hasValue());
    EXPECT_EQ(readText(file()), "same\n");
    // The file already holds these bytes, so there is no change to record and none to undo.
    EXPECT_EQ(versions().size(), 1u);
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(VersionOperationsTest, RestoreOfAMissingFileFailsBeforeWriting)
{
    auto first = save("first\n");
    std::filesystem::remove(file());
    auto outcome = run(operations.restore(first, location, &undo));
    EXPECT_FALSE(outcome.hasValue());
    // The restore must not bring a deleted file back into being.
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(restoreFailureMessage(outcome.error()), "This version could not be restored.");
}

TEST_F(VersionOperationsTest, AFailedUndoOfARestoreIsReported)
{
    auto first = save("first\n");
    save("second\n");
    ASSERT_TRUE(run(operations.restore(first, location, &undo)).hasValue());
    // With the file gone the undo cannot write, and its error arrives through the observer some
    // time after undo() returns.
    std::filesystem::remove(file());

    undo.undo();
    ASSERT_TRUE(MainLoop::runUntil([&] { return !undoFailures.empty(); }));
    EXPECT_EQ(undoFailures, std::vector<std::string> { "This version could not be restored." });
}

TEST_F(VersionOperationsTest, FailureMessages)
{
    using Code = AppModel::RestoreError::Code;
    // Only a changed file gets its own advice; the missing history falls back to the general
    // sentence.
    EXPECT_EQ(restoreFailureMessage(std::make_exception_ptr(AppModel::RestoreError(Code::changed))),
        "The file changed while restoring. Nothing was written. Try again.");
    EXPECT_EQ(restoreFailureMessage(std::make_exception_ptr(AppModel::RestoreError(Code::noHistory))),
        "This version could not be restored.");
}

TEST_F(VersionOperationsTest, NamingTheCurrentVersion)
{
    save("first\n");
    ASSERT_TRUE(run(operations.nameCurrentVersion("Draft", location)).hasValue());
    // The content is already recorded, so the name goes on the existing version. Once the file has
    // changed, its content is first saved as a second version, and that one takes the trimmed name
    // "Final".
    auto listed = versions();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().name, "Draft");

    writeText(file(), "changed\n");
    ASSERT_TRUE(run(operations.nameCurrentVersion("  Final \n", location)).hasValue());
    listed = versions();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed.front().source, VersionSource::saved);
    EXPECT_EQ(listed.front().name, "Final");

    // A name of nothing but spaces is empty after trimming and removes the one already there.
    ASSERT_TRUE(run(operations.nameCurrentVersion("   ", location)).hasValue());
    EXPECT_EQ(versions().front().name, std::nullopt);
}

TEST(ReplaceIfUnchanged, WritesOnlyOverTheExpectedBytes)
{
    TemporaryFolder folder;
    auto path = folder / "file.md";
    std::string expected = "old\n";
    std::vector<std::uint8_t> oldBytes(expected.begin(), expected.end());
    std::string next = "new\n";
    std::vector<std::uint8_t> newBytes(next.begin(), next.end());

    writeText(path, "old\n");
    EXPECT_EQ(replaceIfUnchanged(newBytes, path, oldBytes).kind, SafeWrite::Result::Kind::written);
    EXPECT_EQ(readText(path), "new\n");

    writeText(path, "other\n");
    auto refused = replaceIfUnchanged(newBytes, path, oldBytes);
    EXPECT_EQ(refused.kind, SafeWrite::Result::Kind::conflict);
    EXPECT_EQ(readText(path), "other\n");

    std::filesystem::remove(path);
    // A missing file counts as a conflict that carries no value, and the write does not create the
    // file.
    EXPECT_EQ(replaceIfUnchanged(newBytes, path, oldBytes), SafeWrite::Result::conflict(std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(path));
}

class NoHistoryTest : public HistoryFixture {
protected:
    NoHistoryTest()
        : HistoryFixture(false)
    {
    }
};

TEST_F(NoHistoryTest, BothOperationsFailWithNoHistory)
{
    VersionOperations operations(access);
    FileVersion version;
    // Both operations run while the list is built, before the first pass of the loop. A default
    // version will do, since the lack of a history is what stops the restore.
    for (auto outcome : { run(operations.restore(version, location, nullptr)), run(operations.nameCurrentVersion("x", location)) }) {
        try {
            outcome.value();
            ADD_FAILURE() << "no error";
        } catch (const AppModel::RestoreError& error) {
            EXPECT_EQ(error.code(), AppModel::RestoreError::Code::noHistory);
        }
    }
}

}
}
