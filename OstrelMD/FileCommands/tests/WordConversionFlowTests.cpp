/*
 * Tests the Word conversion flow without a view: start, a source, a folder, then a conversion on
 * the worker pool whose end is seen by pumping the main loop. The flow reports through observable
 * state (the two choosing flags, progress and message) and through a callback with the id of the
 * converted document. Most tests use the fixture's library; the last one swaps in a library that
 * throws, to part writing the files from registering them. Time comes from a virtual clock, so the
 * progress delay is exact.
 */
#include "FileCommandsFixture.h"

#include <FileCommands/WordConversionFlow.h>
#include <PlatformKit/Logger.h>

using namespace ostrel;
using namespace ostrel::testing;
namespace fs = std::filesystem;

namespace {

class WordConversionFlowTest : public FileCommandsFixture {
protected:
    // Chooses the file and the folder as a person would.
    void choose(const fs::path& file, const fs::path& into)
    {
        flow.start();
        EXPECT_TRUE(flow.choosingSource.get());
        flow.sourceChosen(file);
        EXPECT_FALSE(flow.choosingSource.get());
        // The folder step may begin only in a later turn of the loop, so it is waited for. Calling
        // folderChosen before that would skip a state the flow goes through.
        EXPECT_TRUE(MainLoop::runUntil([&] { return flow.choosingFolder.get(); }));
        EXPECT_EQ(flow.defaultFolder(), file.parent_path());
        flow.folderChosen(into);
    }
    // isWorking() turning false ends the wait; the extra pass delivers what was queued along with
    // it before the test looks at the results.
    void waitForEnd()
    {
        EXPECT_TRUE(MainLoop::runUntil([&] { return !flow.isWorking(); }));
        MainLoop::runPending();
    }

    // Declared before the flow, whose callback appends to it.
    std::vector<Uuid> opened;
    WordConversionFlow flow { library_, pool, clock, [this](const Uuid& pointer) { opened.push_back(pointer); } };
};

}

TEST_F(WordConversionFlowTest, ConvertsRegistersRecordsAndOpens)
{
    fs::copy_file(fixture("Report.docx"), folder / "Report.docx");
    fs::create_directories(folder / "Converted");
    choose(folder / "Report.docx", folder / "Converted");
    EXPECT_EQ(flow.progressText(), "Converting \u201CReport\u201D\u2026");
    waitForEnd();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(pathOf(opened.front()), folder / "Converted" / "Report.md");
    EXPECT_FALSE(flow.progressShown.get());
    // The source is forgotten once the flow has ended, so nothing carries over to the next start.
    EXPECT_FALSE(flow.source());
    ASSERT_TRUE(flow.message.get());
    EXPECT_EQ(flow.message.get()->title, "Converted \u201CReport\u201D");
    EXPECT_EQ(flow.message.get()->text, "Not included: 1 comment.");
    auto recorded = versions(opened.front());
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded.front().source, VersionSource::converted);
    // The version note puts the source's full file name in front of the same sentence that the
    // message shows.
    EXPECT_EQ(recorded.front().note, "Converted from \u201CReport.docx\u201D. Not included: 1 comment.");
    EXPECT_EQ(recorded.front().fileName, "Report.md");
}

// A document converted without losses is opened with no message at all; the message exists only
// when there is something to tell.
TEST_F(WordConversionFlowTest, NothingToTellShowsNoMessage)
{
    fs::create_directories(folder / "Out");
    choose(fixture("Plain.docx"), folder / "Out");
    waitForEnd();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_FALSE(flow.message.get());
}

TEST_F(WordConversionFlowTest, FailuresAreShownAndLogged)
{
    LogCapture log;
    fs::create_directories(folder / "Out");
    choose(fixture("Legacy.doc"), folder / "Out");
    waitForEnd();
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(flow.message.get());
    EXPECT_EQ(flow.message.get()->title, "Could Not Convert \u201CLegacy\u201D");
    // The expected text is taken from the failure code, so this checks which failure was reported
    // without repeating its wording.
    EXPECT_EQ(flow.message.get()->text, WordConversion::Failure(WordConversion::Failure::Code::legacyOrLocked).errorDescription());
    EXPECT_TRUE(log.contains("Word conversion failed: "));
}

TEST_F(WordConversionFlowTest, ProgressAppearsOnlyAfterTheDelayAndCancelEndsSilently)
{
    LogCapture log;
    // A FIFO opened by a writer that never writes would block a blocking reader; the conversion
    // refuses it at once, so the slow case is made by holding the pool's only other worker.
    fs::create_directories(folder / "Out");
    fs::copy_file(fixture("Report.docx"), folder / "Report.docx");
    std::promise<void> release;
    auto gate = release.get_future().share();
    // These jobs have to be queued before choose(), or the conversion could take a free worker and
    // finish before the clock is moved.
    pool.submit([gate](std::stop_token) { gate.wait(); }, {});
    pool.submit([gate](std::stop_token) { gate.wait(); }, {});
    choose(folder / "Report.docx", folder / "Out");
    EXPECT_TRUE(flow.isWorking());
    MainLoop::runPending();
    EXPECT_FALSE(flow.progressShown.get());
    // One millisecond short of the 400 ms delay: still no progress. The next step adds the last
    // one and reaches the limit exactly.
    clock.advance(std::chrono::milliseconds(399));
    MainLoop::runPending();
    EXPECT_FALSE(flow.progressShown.get());
    clock.advance(std::chrono::milliseconds(1));
    MainLoop::runPending();
    EXPECT_TRUE(flow.progressShown.get());
    // Cancelled before the workers are let go, so the conversion never gets to write. A cancel is
    // not a failure: it leaves no message, no log line and no file.
    flow.cancel();
    release.set_value();
    waitForEnd();
    EXPECT_FALSE(flow.progressShown.get());
    EXPECT_FALSE(flow.message.get());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(fs::is_empty(folder / "Out"));
    EXPECT_FALSE(log.contains("Word conversion failed"));
}

TEST_F(WordConversionFlowTest, ClosingAChooserEndsTheFlow)
{
    flow.start();
    flow.sourceChosen(std::nullopt);
    MainLoop::runPending();
    EXPECT_FALSE(flow.choosingFolder.get());
    // With no source chosen the display name falls back to "document".
    EXPECT_EQ(flow.displayName(), "document");
    // Starting again after a closed chooser has to work; this round is ended at the folder step
    // instead.
    flow.start();
    flow.sourceChosen(fixture("Plain.docx"));
    MainLoop::runUntil([&] { return flow.choosingFolder.get(); });
    flow.folderChosen(std::nullopt);
    EXPECT_FALSE(flow.source());
    EXPECT_FALSE(flow.isWorking());
}

namespace {

// A library that refuses to register anything.
class RefusingLibrary : public FileCommandLibrary {
public:
    std::vector<std::string> grantedFolderPaths() override { return {}; }
    Task<FileLocation> resolvedLocation(Uuid) override { throw std::runtime_error("no"); }
    std::optional<fs::path> grantURL(const fs::path&) override { return std::nullopt; }
    void addRoot(const fs::path&) override { throw std::runtime_error("The library is read-only."); }
    Uuid pointerID(const fs::path&) override { throw std::runtime_error("The library is read-only."); }
    void relink(const Uuid&, const fs::path&) override { }
    void rememberPlace(const Uuid&, const fs::path&) override { }
    void forgetSeenFiles(const fs::path&) override { }
    std::unordered_map<Uuid, fs::path> relocateFolder(const fs::path&, const fs::path&) override { return {}; }
    Task<void> keep(Uuid, std::string, fs::path) override { co_return; }
    void finishAllSessions() override { }
    void recordConverted(const Uuid&, std::string, const fs::path&, std::string) override { ++recorded; }
    void refreshAfterFileCommand(std::optional<std::set<Uuid>>) override { }
    void rescanFolders() override { }
    void restartFolderWatchers() override { }

    int recorded = 0;
};

}

// The conversion itself succeeds and only the registration after it throws. The written files must
// stay, nothing is opened or recorded, and the error goes to the log instead of the message.
TEST(WordConversionFlowRegistration, ARefusedRegistrationKeepsTheFilesAndOnlyLogs)
{
    LogCapture log;
    TemporaryFolder folder;
    VirtualClock clock;
    WorkerPool pool { 1 };
    RefusingLibrary library;
    int opened = 0;
    // Built last, so it is destroyed before the library, pool and clock it was given.
    WordConversionFlow flow(library, pool, clock, [&](const Uuid&) { ++opened; });
    flow.start();
    flow.sourceChosen(fixture("Report.docx"));
    MainLoop::runUntil([&] { return flow.choosingFolder.get(); });
    flow.folderChosen(folder.path());
    EXPECT_TRUE(MainLoop::runUntil([&] { return !flow.isWorking(); }));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(library.recorded, 0);
    EXPECT_TRUE(fs::exists(folder / "Report.md"));
    EXPECT_TRUE(fs::is_directory(folder / "Report assets"));
    EXPECT_TRUE(log.contains("Could not open the converted file: The library is read-only."));
    // What was not carried over is still told.
    ASSERT_TRUE(flow.message.get());
    EXPECT_EQ(flow.message.get()->title, "Converted \u201CReport\u201D");
}
