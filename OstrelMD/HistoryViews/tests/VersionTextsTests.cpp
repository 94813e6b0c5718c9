/*
 * Pins down the exact wording of the history's texts: day headings, row titles and details,
 * default names for copies, and byte counts. Expected strings depend on language and time zone, so
 * tests that compare dates or times first call useEnglishUtc() and pass a fixed "now" where one is
 * needed. The small builders below make dates and versions for the tables of cases.
 */
#include "HistoryViewsFixture.h"

#include <HistoryViews/HistorySettingsModel.h>
#include <HistoryViews/VersionCopy.h>
#include <HistoryViews/VersionDates.h>
#include <HistoryViews/VersionDay.h>
#include <HistoryViews/VersionRow.h>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>

namespace ostrel::testing {
namespace {

// The default hour is noon, which keeps a date well away from midnight when only the day matters.
Date utc(int year, int month, int day, int hour = 12, int minute = 0)
{
    std::chrono::sys_days days = std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day);
    return Date(days) + std::chrono::hours(hour) + std::chrono::minutes(minute);
}

std::unique_ptr<icu::Calendar> utcCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icu::TimeZone::createTimeZone("UTC"), icu::Locale("en_US"), status));
    EXPECT_TRUE(U_SUCCESS(status));
    return calendar;
}

// The ids are random, so versions stay distinct even at equal dates. The fixed file name is what
// the test of default copy names expects to find.
FileVersion versionAt(Date date, VersionSource source = VersionSource::saved)
{
    FileVersion version;
    version.id = Uuid::random();
    version.date = date;
    version.source = source;
    version.fileName = "Notes.md";
    return version;
}

TEST(VersionDayTest, Headings)
{
    useEnglishUtc();
    auto calendar = utcCalendar();
    struct Case {
        Date date;
        Date now;
        std::string title;
    };
    // Headings go by calendar day and not by elapsed hours: the first pair is almost 24 hours
    // apart yet "Today", the second is two minutes apart yet "Yesterday". The next two cross the
    // end of a month and of a year. The year is added only when it differs from that of "now".
    const Case cases[] = {
        { utc(2026, 3, 4, 0, 1), utc(2026, 3, 4, 23, 59), "Today" },
        { utc(2026, 3, 3, 23, 59), utc(2026, 3, 4, 0, 1), "Yesterday" },
        { utc(2026, 2, 28, 8), utc(2026, 3, 1, 9), "Yesterday" },
        { utc(2025, 12, 31, 8), utc(2026, 1, 1, 9), "Yesterday" },
        { utc(2026, 3, 2), utc(2026, 3, 4), "Monday, March 2" },
        { utc(2025, 3, 4), utc(2026, 3, 4), "Tuesday, March 4, 2025" },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.title);
        EXPECT_EQ(VersionDay::titleFor(item.date, item.now, *calendar), item.title);
    }
}

TEST(VersionDayTest, GroupsFollowTheListOrder)
{
    useEnglishUtc();
    auto calendar = utcCalendar();
    auto now = utc(2026, 3, 4, 18);
    // The last entry is out of order on purpose. Groups are runs of neighbours with the same day,
    // so it opens a second "Today" instead of joining the first, and five versions give four
    // groups.
    std::vector<FileVersion> versions { versionAt(utc(2026, 3, 4, 15)), versionAt(utc(2026, 3, 4, 9)),
        versionAt(utc(2026, 3, 3, 9)), versionAt(utc(2025, 6, 1)), versionAt(utc(2026, 3, 4, 1)) };
    auto days = VersionDay::group(versions, now, *calendar);
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ(days[0].title, "Today");
    EXPECT_EQ(days[0].versions.size(), 2u);
    EXPECT_EQ(days[1].title, "Yesterday");
    EXPECT_EQ(days[2].title, "Sunday, June 1, 2025");
    EXPECT_EQ(days[3].title, "Today");
    EXPECT_EQ(days[3].versions.front().id, versions[4].id);
}

TEST(VersionRowTest, TitlesDetailsAndSymbols)
{
    useEnglishUtc();
    auto date = utc(2026, 3, 4, 15, 7);
    auto time = versionTimeText(date);
    auto source = versionAt(utc(2026, 3, 2, 9, 30));

    auto edited = versionAt(date, VersionSource::edited);
    auto named = versionAt(date, VersionSource::saved);
    named.name = "Submitted draft";
    auto restoredListed = versionAt(date, VersionSource::restored);
    restoredListed.restoredFrom = source.id;
    // Still carries the id of its source, but its row is given no source version, so the detail
    // has no date to name and reads just "Restored".
    auto restoredPruned = restoredListed;

    struct Case {
        VersionRow row;
        std::string title;
        std::string detail;
    };
    const Case cases[] = {
        { { edited, std::nullopt }, time, "Edited in Ostrel MD" },
        { { named, std::nullopt }, "Submitted draft", time + ", Saved" },
        { { restoredListed, source }, time, "Restored from " + versionDateTimeText(source.date) },
        { { restoredPruned, std::nullopt }, time, "Restored" },
        { { versionAt(date, VersionSource::kept), std::nullopt }, time, "Kept before a change" },
        { { versionAt(date, VersionSource::changedOutside), std::nullopt }, time, "Changed outside Ostrel MD" },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.detail);
        EXPECT_EQ(item.row.title(), item.title);
        EXPECT_EQ(item.row.detail(), item.detail);
    }
    EXPECT_EQ(VersionRow::symbol(VersionSource::edited), VersionRow::symbol(VersionSource::saved));
    EXPECT_NE(VersionRow::label(VersionSource::edited), VersionRow::label(VersionSource::saved));
    // The expected titles above come from this same function, so its output is checked once
    // against a literal time. Searching for "3:07" leaves the spacing around it open.
    EXPECT_TRUE(versionTimeText(date).find("3:07") != std::string::npos);
}

TEST(VersionCopyTest, DefaultNamesAreFileNamesInEveryLocale)
{
    auto version = versionAt(utc(2026, 3, 4, 15, 7));
    for (const char* locale : { "en_US", "en_ZA", "ja_JP", "de_DE", "fa_IR" }) {
        SCOPED_TRACE(locale);
        UErrorCode status = U_ZERO_ERROR;
        // This changes the default for the whole process, which is why useEnglishUtc() is called
        // again after the loop.
        icu::Locale::setDefault(icu::Locale(locale), status);
        auto name = VersionCopy::defaultName(version);
        EXPECT_EQ(name.rfind("Notes ", 0), 0u);
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_EQ(name.find(':'), std::string::npos);
        // Looks for a zero byte inside the string, which would cut the name short wherever it is
        // passed on as a C string.
        EXPECT_EQ(name.find('\0'), std::string::npos);
    }
    useEnglishUtc();
    // 15:07 is written as "3.07", because a colon may not appear in the name.
    EXPECT_NE(VersionCopy::defaultName(version).find("3.07"), std::string::npos);
}

TEST(ByteCountTest, DecimalUnits)
{
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // Units step by 1000, and the unit is chosen after rounding: 999,499 bytes give 999 KB, while
    // 999,500 would round to 1000 KB and so become 1 MB. Kilobytes show no decimals, so 1499 is 1
    // KB. Larger units show one and drop a zero: 1,260,000 is 1.3 MB, but 1,000,000 is 1 MB.
    const Case cases[] = {
        { 0, "Zero KB" },
        { 1, "1 byte" },
        { 999, "999 bytes" },
        { 1000, "1 KB" },
        { 1499, "1 KB" },
        { 999'499, "999 KB" },
        { 999'500, "1 MB" },
        { 1'000'000, "1 MB" },
        { 1'260'000, "1.3 MB" },
        { 1'000'000'000, "1 GB" },
        { 2'340'000'000, "2.3 GB" },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.bytes);
        EXPECT_EQ(HistorySettingsModel::byteCountText(item.bytes), item.text);
    }
}

}
}
