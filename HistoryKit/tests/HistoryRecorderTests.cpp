/*
 * Exercises the history recorder against a real store in a temporary folder, with a virtual clock
 * that moves only when a test advances it. Calls on the test thread start or end editing sessions
 * and queue jobs, which run in order away from that thread; answers arrive while the main loop
 * runs. Tests therefore drain the queue before they look at the store, and some hold the queue
 * with a promise to fix what has not run yet. The last tests call the limited file read directly
 * on real files.
 */
#include "HistoryTestSupport.h"

#include <HistoryKit/HistoryError.h>
#include <HistoryKit/HistoryRecorder.h>

#include <FileAccessKit/FileCoordinator.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/VirtualClock.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <chrono>

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace ostrel {
namespace {

using namespace std::chrono_literals;

class HistoryRecorderTest : public ::testing::Test {
protected:
    // The store's member initializer has already run when this body starts, so the recorder gets a
    // usable store.
    HistoryRecorderTest()
    {
        recorder = makeRecorder(store);
    }

    // A null store is allowed and gives a recorder that has nowhere to write. The recorder follows
    // the fixture's clock, so clock.advance is what makes its pauses end.
    std::unique_ptr<HistoryRecorder> makeRecorder(std::shared_ptr<HistoryStore> withStore)
    {
        return std::make_unique<HistoryRecorder>(std::move(withStore), clock);
    }

    // Waits until every job queued so far has run, through the queue itself.
    void drain()
    {
        bool done = false;
        // The job does nothing itself. Jobs run in order, so its answer proves that the ones
        // queued before it have finished. The answer is delivered through the main loop, which
        // must therefore be run here.
        recorder->queuedCount([](HistoryStore&) { return std::int64_t(0); }, [&](auto) { done = true; });
        ASSERT_TRUE(MainLoop::runUntil([&] { return done; }));
    }

    // Drains the queue until `done` holds: for results that come back through file reads on
    // another thread before they are queued.
    bool drainUntil(const std::function<bool()>& done)
    {
        // Bounded by time, not rounds: on a busy machine the reads can take longer than many
        // quick rounds of an empty queue.
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Each round also runs the main loop, which lets posted location answers and finished
        // reads move on to the queue. A single drain could return before a read has queued its
        // recording.
        while (!done() && std::chrono::steady_clock::now() < giveUp)
            drain();
        return done();
    }

    std::vector<VersionSource> sources(const Uuid& pointerID)
    {
        std::vector<VersionSource> result;
        // The store lists the newest version first, so inserting each one at the front turns the
        // list round and tests can state their expectations in the order things happened.
        for (const auto& version : store->versions(pointerID))
            result.insert(result.begin(), version.source); // oldest first
        return result;
    }

    std::string latestContent(const Uuid& pointerID)
    {
        auto versions = store->versions(pointerID);
        // Calling front() on an empty list would be undefined, so a document without versions
        // yields a marker that shows up readably in a failed comparison.
        return versions.empty() ? std::string("(none)") : store->data(versions.front());
    }

    // The declaration order matters. The store's initializer needs the folder's path, and members
    // are destroyed in reverse, so the recorder goes before the store pointer, log, clock and
    // folder it was working with.
    testing::TemporaryFolder temporary;
    VirtualClock clock;
    LogCapture log;
    std::shared_ptr<HistoryStore> store = std::make_shared<HistoryStore>(temporary.path() / "History");
    std::unique_ptr<HistoryRecorder> recorder;
    Uuid pointer = Uuid::random();
    std::filesystem::path url = "/home/u/Notes/Plan.md";
};

TEST_F(HistoryRecorderTest, AutosavesBecomeOneEditedVersionAfterTheQuietPause)
{
    // The saves come at 0, 100 and 200 seconds. At 319 nothing is stored although far more than
    // 120 seconds have passed since the first save, so each autosave restarts the pause. At 320,
    // 120 seconds after the last one, a single version with the last text appears.
    recorder->recordSave(pointer, "draft 1", url, HistoryRecorder::SaveKind::autosave);
    clock.advance(100s);
    recorder->recordSave(pointer, "draft 2", url, HistoryRecorder::SaveKind::autosave);
    clock.advance(100s);
    recorder->recordSave(pointer, "draft 3", url, HistoryRecorder::SaveKind::autosave);
    clock.advance(119s);
    drain();
    EXPECT_EQ(store->versionCount(pointer), 0);
    // The session is still open here, which shows that the missing version is merely pending and
    // has not been lost.
    EXPECT_TRUE(recorder->hasSession(pointer));

    clock.advance(1s);
    drain();
    EXPECT_FALSE(recorder->hasSession(pointer));
    EXPECT_EQ(sources(pointer), std::vector<VersionSource> { VersionSource::edited });
    EXPECT_EQ(latestContent(pointer), "draft 3");
    auto version = store->versions(pointer).front();
    EXPECT_EQ(version.fileName, "Plan.md");
    EXPECT_EQ(version.path, url.string());
}

TEST_F(HistoryRecorderTest, ExplicitSaveDropsPendingAutosave)
{
    recorder->recordSave(pointer, "autosaved", url, HistoryRecorder::SaveKind::autosave);
    clock.advance(30s);
    recorder->recordSave(pointer, "saved", url, HistoryRecorder::SaveKind::explicitSave);
    // This goes far beyond the 120 second pause, so an autosave that was still pending would have
    // been recorded by now and would show up as a second version.
    clock.advance(600s);
    drain();
    EXPECT_EQ(sources(pointer), std::vector<VersionSource> { VersionSource::saved });
    EXPECT_EQ(latestContent(pointer), "saved");
}

TEST_F(HistoryRecorderTest, ContentOverTheLimitIsIgnoredAndLeavesTheSessionAlone)
{
    std::string atLimit(static_cast<size_t>(HistoryRecorder::sizeLimit), 'a');
    std::string overLimit(static_cast<size_t>(HistoryRecorder::sizeLimit) + 1, 'b');
    // An accepted explicit save would drop this pending text, and an accepted read would end the
    // session. Content one byte over the limit must do neither.
    recorder->recordSave(pointer, "pending", url, HistoryRecorder::SaveKind::autosave);
    recorder->recordSave(pointer, overLimit, url, HistoryRecorder::SaveKind::explicitSave);
    recorder->recordOpened(pointer, overLimit, url);
    EXPECT_TRUE(recorder->hasSession(pointer));
    drain();
    EXPECT_EQ(store->versionCount(pointer), 0);

    auto other = Uuid::random();
    // Content of exactly sizeLimit bytes is still accepted, so the limit is inclusive. A separate
    // document keeps this save from touching the pending session.
    recorder->recordSave(other, atLimit, url, HistoryRecorder::SaveKind::explicitSave);
    drain();
    EXPECT_EQ(store->versionCount(other), 1);
    // The session that outlived the refused calls still ends by its normal pause and records its
    // own text.
    clock.advance(120s);
    drain();
    EXPECT_EQ(latestContent(pointer), "pending");
}

TEST_F(HistoryRecorderTest, ReadsRecordOpenedThenChangedOutsideAndSkipUnchanged)
{
    // Four reads give two versions. The first finds no history and counts as opened, the repeat of
    // "first" is skipped, "second" differs from the latest version and counts as changedOutside,
    // and its repeat is skipped too.
    recorder->recordOpened(pointer, "first", url);
    recorder->recordOpened(pointer, "first", url);
    recorder->recordOpened(pointer, "second", url);
    recorder->recordOpened(pointer, "second", url);
    drain();
    EXPECT_EQ(sources(pointer), (std::vector<VersionSource> { VersionSource::opened, VersionSource::changedOutside }));
}

TEST_F(HistoryRecorderTest, OpeningDuringASessionRecordsTheEditsFirst)
{
    recorder->recordSave(pointer, "typed", url, HistoryRecorder::SaveKind::autosave);
    recorder->recordOpened(pointer, "read from disk", url);
    // The session ends within the recordOpened call itself, before the queue is drained. Its text
    // is queued ahead of the disk text, which then finds an existing version and so counts as
    // changedOutside, not opened.
    EXPECT_FALSE(recorder->hasSession(pointer));
    drain();
    EXPECT_EQ(sources(pointer), (std::vector<VersionSource> { VersionSource::edited, VersionSource::changedOutside }));
    EXPECT_EQ(latestContent(pointer), "read from disk");
}

TEST_F(HistoryRecorderTest, KeepReturnsAfterEarlierJobsAndItsOwn)
{
    std::promise<void> release;
    // A shared future can be copied into the job's lambda, while a plain std::future can only be
    // moved. The job holds up the queue until the promise is set, so what follows stays queued.
    auto released = release.get_future().share();
    recorder->enqueue([released](HistoryStore&) { released.wait(); });
    recorder->recordSave(pointer, "typed", url, HistoryRecorder::SaveKind::autosave);
    bool kept = false;
    recorder->keep(pointer, "current", url, [&] { kept = true; });
    // The session is closed at once, even with the queue blocked, but the completion has to wait
    // for the jobs. Without the blocking job, the second check would depend on timing.
    EXPECT_FALSE(recorder->hasSession(pointer));
    EXPECT_FALSE(kept);
    release.set_value();
    ASSERT_TRUE(MainLoop::runUntil([&] { return kept; }));
    // Both jobs ran before the completion: nothing else is needed to see them.
    EXPECT_EQ(sources(pointer), (std::vector<VersionSource> { VersionSource::edited, VersionSource::kept }));
}

TEST_F(HistoryRecorderTest, FailingJobIsLoggedAndTheNextRuns)
{
    // The exception must stay inside its own job: the save queued behind it is still recorded, and
    // the failure leaves exactly one log entry made of a fixed prefix and the error's text.
    recorder->enqueue([](HistoryStore&) { throw HistoryError::damaged("abc"); });
    recorder->recordSave(pointer, "after", url, HistoryRecorder::SaveKind::explicitSave);
    drain();
    EXPECT_EQ(store->versionCount(pointer), 1);
    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "History could not record: History: version abc is damaged");
    EXPECT_EQ(entries[0].level, LogLevel::error);
    EXPECT_EQ(entries[0].category, LogCategory::app);
}

TEST_F(HistoryRecorderTest, QueuedStoreRunsKeepOrderAndReportFailures)
{
    recorder->recordSave(pointer, std::string(4000, 'x'), url, HistoryRecorder::SaveKind::explicitSave);
    std::optional<std::int64_t> space;
    std::optional<HistoryPruning> pruning;
    bool cleared = false;
    // Starts as true, the opposite of the expected answer, so the check below passes only if the
    // callback really reported the failure.
    bool failedRun = true;
    std::optional<std::int64_t> afterClear;
    recorder->queuedCount(HistoryRecorder::spaceUsed(), [&](auto value) { space = value; });
    // Keeping versions forever removes none, so the result is zero removed and the same space as
    // the count queued just before it.
    recorder->queuedPruning(recorder->prune(HistoryKeep::forever), [&](auto value) { pruning = value; });
    recorder->queuedFlag([](HistoryStore&) { throw HistoryError::unknownVersion(); }, [&](bool ok) { failedRun = ok; });
    recorder->queuedFlag(HistoryRecorder::clearAll(), [&](bool ok) { cleared = ok; });
    recorder->queuedCount(HistoryRecorder::spaceUsed(), [&](auto value) { afterClear = value; });
    // Answers come back in queue order, so waiting for the last one covers the others. It also
    // keeps the locals captured by reference alive until their callbacks have run.
    ASSERT_TRUE(MainLoop::runUntil([&] { return afterClear.has_value(); }));
    ASSERT_TRUE(space);
    EXPECT_GT(*space, 0);
    ASSERT_TRUE(pruning);
    EXPECT_EQ(*pruning, (HistoryPruning { 0, *space }));
    EXPECT_FALSE(failedRun);
    EXPECT_TRUE(cleared);
    EXPECT_EQ(*afterClear, 0);
    // A failed queued run is logged with "could not be kept", whereas a failed enqueue job says
    // "could not record". The successful runs log nothing.
    EXPECT_EQ(log.messages(), std::vector<std::string> { "History could not be kept: History: unknown version" });
}

TEST_F(HistoryRecorderTest, WithoutAStoreNothingIsRecordedAndRunsAnswerEmpty)
{
    auto noStore = makeRecorder(nullptr);
    noStore->recordSave(pointer, "typed", url, HistoryRecorder::SaveKind::autosave);
    // Sessions are tracked even without a store; keep then ends this one as usual and still calls
    // its completion.
    EXPECT_TRUE(noStore->hasSession(pointer));
    bool answered = false;
    // Starts with a value so that the empty result checked below can only have come from the
    // callback.
    std::optional<std::int64_t> count = 42;
    noStore->queuedCount(HistoryRecorder::spaceUsed(), [&](auto value) {
        count = value;
        answered = true;
    });
    bool kept = false;
    noStore->keep(pointer, "current", url, [&] { kept = true; });
    EXPECT_FALSE(noStore->hasSession(pointer));
    ASSERT_TRUE(MainLoop::runUntil([&] { return answered && kept; }));
    EXPECT_FALSE(count);
    // This measures real time, not the virtual clock. With nothing to wait for, flush must return
    // well before its 2 second limit.
    auto started = std::chrono::steady_clock::now();
    noStore->flush(2s);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_EQ(store->spaceUsed(), 0);
}

TEST_F(HistoryRecorderTest, FlushEndsSessionsAndWaitsForTheQueue)
{
    recorder->recordSave(pointer, "unsaved edits", url, HistoryRecorder::SaveKind::autosave);
    auto other = Uuid::random();
    recorder->recordSave(other, "other edits", url, HistoryRecorder::SaveKind::autosave);
    // The clock is never advanced, so the pause cannot have ended these sessions; flush does. No
    // drain follows, because flush itself has to wait until both texts are stored.
    recorder->flush(2s);
    EXPECT_FALSE(recorder->hasSession(pointer));
    EXPECT_EQ(latestContent(pointer), "unsaved edits");
    EXPECT_EQ(latestContent(other), "other edits");
}

TEST_F(HistoryRecorderTest, FlushGivesUpAtTheDeadline)
{
    std::promise<void> release;
    auto released = release.get_future().share();
    recorder->enqueue([released](HistoryStore&) { released.wait(); });
    recorder->recordSave(pointer, "late", url, HistoryRecorder::SaveKind::explicitSave);
    // Fractions of a second are dropped, so this deadline is now.
    recorder->flush(999ms);
    // Giving up only ends the wait. The job stays queued and is recorded once the queue is
    // released, as the second count shows.
    EXPECT_EQ(store->versionCount(pointer), 0);
    release.set_value();
    drain();
    EXPECT_EQ(store->versionCount(pointer), 1);
}

TEST_F(HistoryRecorderTest, OutsideChangesSkipEditedRemoteAndUnreadableDocuments)
{
    auto write = [&](const std::string& name, const std::string& content) {
        auto path = temporary.path() / name;
        // The temporary stream is closed at the end of this statement, so the content is in the
        // file before its path is handed on.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    };
    auto plain = Uuid::random();
    auto edited = Uuid::random();
    auto remote = Uuid::random();
    auto unknown = Uuid::random();
    auto oversized = Uuid::random();
    auto sentinel = Uuid::random();
    // The flag marks a location as remote. The unknown document is left out on purpose, so that
    // the resolver answers nullopt for it.
    std::map<Uuid, HistoryRecorder::Location> locations {
        { plain, { write("plain.md", "changed by another program"), false } },
        { edited, { write("edited.md", "disk text"), false } },
        { remote, { write("remote.md", "cached"), true } },
        { oversized, { write("big.md", std::string(static_cast<size_t>(HistoryRecorder::sizeLimit) + 1, 'z')), false } },
        { sentinel, { write("sentinel.md", "last"), false } },
    };
    int asked = 0;
    HistoryRecorder::LocationResolver resolve = [&](const Uuid& id, auto answer) {
        ++asked;
        auto found = locations.find(id);
        // The answer is posted instead of given directly, so it arrives after the resolver has
        // returned. That is why the callback and the location are copied into the lambda, while
        // the iterator is not.
        MainLoop::post([answer, location = found == locations.end() ? std::nullopt : std::optional(found->second)] {
            answer(location);
        });
    };
    recorder->recordSave(edited, "being typed", url, HistoryRecorder::SaveKind::autosave);
    recorder->recordOutsideChanges({ plain, edited, remote, unknown, oversized }, resolve);
    // The resolver is called within recordOutsideChanges, so the count is final here. The remote
    // and oversized documents are asked for, since they can be ruled out only once their location
    // is known.
    EXPECT_EQ(asked, 4); // not asked for the edited document
    // Resolutions, reads and recordings each keep their order, so once this one is recorded the
    // earlier ones have all been dealt with.
    recorder->recordOutsideChanges({ sentinel }, resolve);
    ASSERT_TRUE(drainUntil([&] { return store->versionCount(sentinel) == 1; }));
    EXPECT_EQ(sources(plain), std::vector<VersionSource> { VersionSource::changedOutside });
    EXPECT_EQ(latestContent(plain), "changed by another program");
    EXPECT_EQ(store->versions(plain).front().fileName, "plain.md");
    EXPECT_EQ(store->versionCount(edited), 0);
    EXPECT_EQ(store->versionCount(remote), 0);
    EXPECT_EQ(store->versionCount(unknown), 0);
    EXPECT_EQ(store->versionCount(oversized), 0);
    EXPECT_TRUE(recorder->hasSession(edited));
}

TEST_F(HistoryRecorderTest, OutsideChangeIsDroppedWhenEditingStartedMeanwhile)
{
    auto path = temporary.path() / "doc.md";
    std::ofstream(path) << "disk";
    auto sentinel = Uuid::random();
    auto sentinelPath = temporary.path() / "sentinel.md";
    std::ofstream(sentinelPath) << "sentinel";
    // This resolver answers at once, so the session below starts after the location is known. The
    // check for a session when documents are chosen is not enough; it has to be made again before
    // the content is recorded.
    recorder->recordOutsideChanges({ pointer }, [&](const Uuid&, auto answer) {
        answer(HistoryRecorder::Location { path, false });
    });
    // Editing starts while the file is being read.
    recorder->recordSave(pointer, "typing", url, HistoryRecorder::SaveKind::autosave);
    recorder->recordOutsideChanges({ sentinel }, [&](const Uuid&, auto answer) {
        answer(HistoryRecorder::Location { sentinelPath, false });
    });
    // The sentinel is requested second, so once it is stored the first request has been dealt
    // with, and a count of zero means dropped, not late.
    ASSERT_TRUE(drainUntil([&] { return store->versionCount(sentinel) == 1; }));
    EXPECT_EQ(store->versionCount(pointer), 0);
}

TEST(HistoryRecorderRead, ReadLimitedTakesRegularFilesUpToTheLimit)
{
    testing::TemporaryFolder temporary;
    auto exact = temporary.write("exact.md", std::string(static_cast<size_t>(HistoryRecorder::sizeLimit), 'e'));
    auto over = temporary.write("over.md", std::string(static_cast<size_t>(HistoryRecorder::sizeLimit) + 1, 'o'));
    auto empty = temporary.write("empty.md", "");
    // The limit is inclusive: sizeLimit bytes are returned whole, while one byte more gives no
    // result instead of a shortened text. A folder and a missing path give no result either.
    EXPECT_EQ(HistoryRecorder::readLimited(exact)->size(), static_cast<size_t>(HistoryRecorder::sizeLimit));
    EXPECT_FALSE(HistoryRecorder::readLimited(over));
    EXPECT_EQ(HistoryRecorder::readLimited(empty), "");
    EXPECT_FALSE(HistoryRecorder::readLimited(temporary.path()));
    EXPECT_FALSE(HistoryRecorder::readLimited(temporary.path() / "missing.md"));
}

TEST(HistoryRecorderRead, ReadLimitedDoesNotBlockOnAFifo)
{
    testing::TemporaryFolder temporary;
    auto fifo = temporary.path() / "doc.md";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. The
    // read runs on its own thread so that the test can limit the wait.
    auto reading = std::async(std::launch::async, [&] { return HistoryRecorder::readLimited(fifo); });
    if (reading.wait_for(10s) != std::future_status::ready) {
        // Let a read stuck in open() go, so the test ends instead of hanging.
        int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // A non-blocking open for writing fails when no reader has the FIFO open, and then there
        // is nothing to close. When it succeeds, it frees the blocked reader; otherwise the
        // destructor of the std::async future would wait for it forever.
        if (writer >= 0)
            ::close(writer);
        FAIL() << "the read waited for a writer of the FIFO";
    }
    EXPECT_FALSE(reading.get());
}

TEST(HistoryRecorderRead, ReadLimitedWaitsForAnInPlaceWriteOfTheSameFile)
{
    testing::TemporaryFolder temporary;
    auto path = temporary.write("doc.md", "old half|old half");
    // Atomic because the test thread looks at it while the reader runs. The text in seen needs no
    // such care, as it is read only after join.
    std::atomic<bool> finished = false;
    std::optional<std::string> seen;
    std::thread reader;
    {
        // Write access lasts until this object is destroyed at the closing brace. The thread is
        // declared outside and joined after that, since joining inside would wait for a reader
        // that is itself waiting for the writer.
        auto writing = FileCoordinator::shared().coordinateWriting(path);
        // The write is halfway through when the read is asked for.
        std::ofstream(path, std::ios::in | std::ios::out) << "new half";
        reader = std::thread([&] {
            seen = HistoryRecorder::readLimited(path);
            finished = true;
        });
        // Gives the reader many chances to run, so one that did not wait would very likely have
        // finished by the check below.
        for (int i = 0; i < 10000; ++i)
            std::this_thread::yield();
        EXPECT_FALSE(finished) << "the read did not wait for the writer";
        std::ofstream(path, std::ios::in | std::ios::out) << "new half|new half";
    }
    reader.join();
    EXPECT_EQ(seen, "new half|new half");
}

}
}
