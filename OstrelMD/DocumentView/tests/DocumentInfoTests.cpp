/*
 * Checks the figures shown about a document: reading time, counts, dates and number of versions.
 * The text functions are tested on plain values, the model over files on disk, a pool and, in one
 * test, a history recorder. The model is given its inputs and then opened; results arrive later in
 * observable values, so the tests run the clock until these are filled. An empty value means not
 * worked out yet or left out, and some tests check that it stays empty.
 */
#include "../../AppModel/tests/AppModelTestSupport.h"

#include <DocumentView/DocumentInfoModel.h>

#include <HistoryKit/HistoryRecorder.h>
#include <HistoryKit/HistoryStore.h>
#include <PlatformKit/MainLoop.h>

#include <unicode/datefmt.h>
#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace ostrel {
namespace {

using namespace testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(DocumentInfoTextTest, ReadingTimeInMinutesAndHours)
{
    struct Case {
        int words;
        const char* expected;
    };
    // The cases follow from 238 words a minute, rounded up: 239 words take 2 min. 14,042 is 59
    // times 238, and 14,280 is exactly 60 minutes, shown without a minute part. 14,400 / 238 =
    // 60.5 becomes 61 minutes, or 1 hr 1 min; 1,000,000 gives 4,202 minutes, and hours are not
    // turned into days.
    const Case cases[] = {
        { 0, "0 min" }, { 1, "1 min" }, { 238, "1 min" }, { 239, "2 min" }, { 14'042, "59 min" },
        { 14'280, "1 hr" }, { 14'400, "1 hr 1 min" }, { 30'000, "2 hr 7 min" }, { 1'000'000, "70 hr 2 min" },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.words);
        EXPECT_EQ(DocumentInfoText::readingTime(item.words), item.expected);
    }
}

TEST(DocumentInfoTextTest, CountsAreGroupedAndPendingOnesShowAnEllipsis)
{
    EXPECT_EQ(DocumentInfoText::versionCount(1, "en_US"), "1 version");
    EXPECT_EQ(DocumentInfoText::versionCount(0, "en_US"), "0 versions");
    EXPECT_EQ(DocumentInfoText::versionCount(1204, "en_US"), "1,204 versions");
    EXPECT_EQ(DocumentInfoText::versionCount(1204, "de_DE"), "1.204 versions");

    const std::optional<TextStatistics> stats = TextStatistics(14'400, 81'234, 3);
    EXPECT_EQ(DocumentInfoText::statistic(stats, &TextStatistics::words, "en_US"), "14,400");
    EXPECT_EQ(DocumentInfoText::statistic(stats, &TextStatistics::characters, "de_DE"), "81.234");
    EXPECT_EQ(DocumentInfoText::readTime(stats), "1 hr 1 min");
    EXPECT_EQ(DocumentInfoText::statistic(std::nullopt, &TextStatistics::words), "…");
    EXPECT_EQ(DocumentInfoText::readTime(std::nullopt), "…");
}

TEST(DocumentInfoTextTest, DatesInTheLocalesOwnShortForm)
{
    const Date date = Date(std::chrono::seconds(1'767'225'600 + 13 * 3600 + 5 * 60)); // 2026-01-01 13:05 UTC
    for (const char* locale : { "en_US", "de_DE" }) {
        SCOPED_TRACE(locale);
        // The expected text is made by ICU itself instead of being written out, since details such
        // as the space before PM differ between its releases.
        std::unique_ptr<icu::DateFormat> format(
            icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale(locale)));
        format->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
        icu::UnicodeString text;
        format->format(1'767'225'600.0 * 1000 + (13 * 3600 + 5 * 60) * 1000.0, text);
        std::string expected;
        text.toUTF8String(expected);
        EXPECT_EQ(DocumentInfoText::date(date, locale, "UTC"), expected);
    }
    EXPECT_NE(DocumentInfoText::date(date, "en_US", "UTC").find("Jan 1, 2026"), std::string::npos);
    EXPECT_NE(DocumentInfoText::date(date, "de_DE", "UTC").find("01.01.2026"), std::string::npos);
    EXPECT_EQ(DocumentInfoText::date(std::nullopt), "Unknown");
}

TEST(DocumentInfoTextTest, FileDatesComeFromTheFileSystem)
{
    TemporaryFolder folder;
    auto path = folder / "notes.md";
    std::ofstream(path) << "x";
    auto dates = FileDates::read(path);
    ASSERT_TRUE(dates.modified);
    EXPECT_LT(std::chrono::abs(*dates.modified - std::chrono::system_clock::now()), std::chrono::minutes(1));
    // The birth time is known exactly when statx reports one for this file system.
    struct statx status {};
    // statx returns 0 even where no birth time exists; the mask says whether the field was filled
    // in.
    ASSERT_EQ(statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &status), 0);
    EXPECT_EQ(dates.created.has_value(), (status.stx_mask & STATX_BTIME) != 0);
    EXPECT_EQ(FileDates::read(folder / "missing.md"), FileDates {});
}

class DocumentInfoModelTest : public ::testing::Test {
protected:
    DocumentInfoModelTest()
    {
        std::ofstream(file) << text;
        location.pointerID = Uuid::random();
        location.url = file;
        location.scopeURL = services.folder.path();
        location.displayName = "notes";
    }

    std::unique_ptr<DocumentInfoModel> make(bool offersHistory, HistoryRecorder* recorder)
    {
        DocumentInfoModel::Inputs inputs;
        inputs.location = location;
        // The input works in two steps. The outer call counts a read and copies the current text;
        // the function it returns hands that copy over and notes its thread. A text changed in
        // between therefore does not alter a count already begun. Both refer to the fixture, so a
        // model must not outlive it.
        inputs.text = [this] {
            ++textReads;
            return [this, text = text] {
                std::lock_guard lock(mutex);
                madeOn.push_back(std::this_thread::get_id());
                return text;
            };
        };
        inputs.offersHistory = offersHistory;
        return std::make_unique<DocumentInfoModel>(std::move(inputs), recorder, services.pool);
    }

    ModelServices services;
    fs::path file = services.folder / "notes.md";
    std::string text = "# Notes\n\nOne two three.\n\nFour five.\n";
    int textReads = 0;
    // The threads the texts counted were made on.
    std::mutex mutex;
    std::vector<std::thread::id> madeOn;
    FileLocation location;
};

TEST_F(DocumentInfoModelTest, OpeningWorksOutTheCountsTheDatesAndTheVersions)
{
    auto history = std::make_shared<HistoryStore>(services.folder / "History");
    HistoryRecorder recorder(history, services.clock);
    recorder.recordSave(location.pointerID, text, file, HistoryRecorder::SaveKind::explicitSave);

    auto info = make(/*offersHistory=*/true, &recorder);
    info->open();
    // Opening does not wait for the count: the value is still empty here and is filled while the
    // clock runs.
    EXPECT_FALSE(info->stats.get());
    ASSERT_TRUE(services.clock.runUntil([&] { return info->stats.get() && info->dates.get() && info->versionCount.get(); }, 0s));
    EXPECT_EQ(*info->stats.get(), TextStatistics(text));
    EXPECT_TRUE(info->dates.get()->modified);
    // The save queued just before the popover opened is counted.
    EXPECT_EQ(info->versionCount.get(), 1);

    // A new revision counts the new text; the old numbers stay until then.
    text += "\nSix seven eight.\n";
    info->setRevision(1);
    EXPECT_TRUE(info->stats.get());
    // The old count is still there to be dereferenced while waiting; the added line brings three
    // more words, so the new count can be told from it.
    ASSERT_TRUE(services.clock.runUntil([&] { return info->stats.get()->words == TextStatistics(text).words; }, 0s));
    EXPECT_EQ(textReads, 2);
    {
        // A long text is neither copied nor converted on the main loop to be counted.
        std::lock_guard lock(mutex);
        ASSERT_EQ(madeOn.size(), 2u);
        EXPECT_NE(madeOn[0], std::this_thread::get_id());
        EXPECT_NE(madeOn[1], std::this_thread::get_id());
    }
    // The model was given a plain pointer to the recorder, so it goes first; the flush then comes
    // while the fixture's folder still exists.
    info.reset();
    recorder.flush(60s);
}

TEST_F(DocumentInfoModelTest, WithoutHistoryOrForGitHubTheseAreLeftOut)
{
    auto info = make(/*offersHistory=*/false, nullptr);
    info->open();
    ASSERT_TRUE(services.clock.runUntil([&] { return info->stats.get() && info->dates.get(); }, 0s));
    EXPECT_FALSE(info->versionCount.get());

    RepoFile remote;
    remote.owner = "octo";
    remote.repo = "notes";
    remote.path = "README.md";
    // The first model has its own copy of the location, so this affects just the one made next.
    location.remote = remote;
    auto gitHub = make(/*offersHistory=*/true, nullptr);
    EXPECT_TRUE(gitHub->isGitHub());
    gitHub->open();
    ASSERT_TRUE(services.clock.runUntil([&] { return gitHub->stats.get().has_value(); }, 0s));
    // Gives late results a chance to arrive before the next lines check that there are none.
    MainLoop::runPending();
    EXPECT_FALSE(gitHub->dates.get());
    EXPECT_FALSE(gitHub->versionCount.get());
}

TEST_F(DocumentInfoModelTest, AnUnreadableFileHasUnknownDates)
{
    location.url = services.folder / "gone.md";
    auto info = make(false, nullptr);
    info->open();
    ASSERT_TRUE(services.clock.runUntil([&] { return info->dates.get().has_value(); }, 0s));
    // A value holding empty dates means that reading was tried and found nothing, unlike the empty
    // value before it.
    EXPECT_EQ(*info->dates.get(), FileDates {});
    EXPECT_EQ(DocumentInfoText::date(info->dates.get()->created), "Unknown");
}

TEST_F(DocumentInfoModelTest, ClosingDropsWhatIsStillBeingWorkedOut)
{
    auto info = make(false, nullptr);
    info->open();
    info->close();
    // The condition is never met, so this runs out its 200 ms and leaves a dropped result time to
    // show up if it still came.
    services.clock.runUntil([] { return false; }, 0s, 200ms);
    EXPECT_FALSE(info->stats.get());
    EXPECT_FALSE(info->dates.get());
}

}
}
