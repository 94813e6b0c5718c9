/*
 * Checks where bucketStart places the first instant of a calendar day or week, and which versions
 * planRetention drops by age and by size budget. The planRetention tests go through plan(), which
 * turns short labelled Version rows into RetentionEntry values with random ids and turns the
 * removed ids back into labels, so that an expectation can be written as a set of names. No disk
 * is touched: blob sizes are a map and the current time is a parameter. The calendars come from
 * calendarFor, and their zone and locale decide where buckets begin.
 */
#include <HistoryKit/HistoryRetention.h>

#include <gtest/gtest.h>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <memory>
#include <set>

namespace ostrel {
namespace {

// Takes whole seconds since the Unix epoch, so the expected instants do not depend on the time
// zone of the machine that runs the tests.
Date at(std::int64_t unixSeconds)
{
    return Date(std::chrono::seconds(unixSeconds));
}

// The zone decides when a day begins and the locale decides which weekday begins a week, so the
// two can be mixed, as in a Berlin zone with en_US weeks.
std::unique_ptr<icu::Calendar> calendarFor(const char* zone, const char* locale)
{
    UErrorCode status = U_ZERO_ERROR;
    // createInstance adopts the raw time zone pointer, so it must not be deleted here. ICU answers
    // an unknown zone name with a zone at GMT and no error, so a misspelt name shows up as wrong
    // bucket starts and not as a bad status.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), icu::Locale(locale), status));
    EXPECT_TRUE(U_SUCCESS(status));
    return calendar;
}

// The distance from expectedStart to date shows the clock changes. Noon on the 23-hour Berlin day
// is 1774778400 - 1774738800 = 39600 seconds, or 11 hours, after its start; 23:30 on the 25-hour
// day is 88200 seconds, or 24.5 hours, after. Arithmetic with fixed 86400-second days would miss
// both.
TEST(BucketStart, FollowsTimeZoneDaylightSavingAndFirstWeekday)
{
    struct Case {
        const char* what;
        const char* zone;
        const char* locale;
        std::int64_t date;
        BucketUnit unit;
        std::int64_t expectedStart;
    };
    const Case cases[] = {
        // Spring forward in Berlin: the day started at 00:00 CET although noon is CEST.
        { "Berlin 23-hour day", "Europe/Berlin", "de_DE", 1774778400, BucketUnit::day, 1774738800 },
        // Fall back in Berlin: 23:30 on a 25-hour day still belongs to it.
        { "Berlin 25-hour day, late", "Europe/Berlin", "de_DE", 1792967400, BucketUnit::day, 1792879200 },
        { "Berlin 25-hour day, early", "Europe/Berlin", "de_DE", 1792881000, BucketUnit::day, 1792879200 },
        { "Berlin next midnight", "Europe/Berlin", "de_DE", 1792969200, BucketUnit::day, 1792969200 },
        // Weeks start on Monday in Germany and on Sunday in the United States.
        { "Berlin week from Sunday", "Europe/Berlin", "de_DE", 1774778400, BucketUnit::weekOfYear, 1774220400 },
        { "Berlin week across fall back", "Europe/Berlin", "de_DE", 1792926000, BucketUnit::weekOfYear, 1792360800 },
        { "Berlin Monday starts a week", "Europe/Berlin", "de_DE", 1774850400, BucketUnit::weekOfYear, 1774821600 },
        { "Berlin zone, US weeks", "Europe/Berlin", "en_US", 1774778400, BucketUnit::weekOfYear, 1774738800 },
        { "New York spring forward", "America/New_York", "en_US", 1772985600, BucketUnit::day, 1772946000 },
        { "New York Saturday night", "America/New_York", "en_US", 1772945940, BucketUnit::weekOfYear, 1772341200 },
        { "New York Sunday after", "America/New_York", "en_US", 1772985600, BucketUnit::weekOfYear, 1772946000 },
        // Sao Paulo skipped midnight in 2018: the day began at 01:00.
        { "Sao Paulo day without midnight", "America/Sao_Paulo", "pt_BR", 1541340000, BucketUnit::day, 1541300400 },
    };
    // The New York Saturday case lies 60 seconds before the Sunday that opens the next week, so
    // its week starts a full seven days before that Sunday.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        auto calendar = calendarFor(test.zone, test.locale);
        EXPECT_EQ(bucketStart(at(test.date), test.unit, *calendar), at(test.expectedStart));
    }
}

// A small synthetic history: versions named by a letter, each with its own blob of `size` bytes
// unless it shares the hash given.
struct Version {
    const char* label;
    // Picks one of the four document ids made by plan(), so it must be 0 to 3.
    int pointer;
    // Orders the versions of one document; the highest is the newest, whatever the dates say.
    std::int64_t sequence;
    std::int64_t date;
    // Null makes the label serve as the hash, which gives the version a blob of its own as long as
    // labels differ.
    const char* hash = nullptr;
    bool named = false;
};

// The result of a plan in labels. The set ignores the order of removal, while the vector keeps
// duplicates, so a hash reported dead twice would fail the comparison.
struct Outcome {
    std::set<std::string> removed;
    std::vector<std::string> dead;
    std::int64_t total;
};

// Runs planRetention on the rows given. Each distinct hash weighs blobSize once, however many
// versions use it: four versions of which two share a hash start at 300 bytes when blobSize is
// 100.
Outcome plan(const std::vector<Version>& versions, std::int64_t blobSize, HistoryKeep keep, std::int64_t budget,
    std::int64_t now, const icu::Calendar& calendar)
{
    std::vector<Uuid> pointers;
    for (int index = 0; index < 4; ++index)
        pointers.push_back(Uuid::random());
    std::vector<RetentionEntry> entries;
    std::map<Uuid, std::string> labels;
    std::unordered_map<std::string, std::int64_t> sizes;
    for (const auto& version : versions) {
        RetentionEntry entry { Uuid::random(), pointers[static_cast<size_t>(version.pointer)], version.sequence,
            at(version.date), version.hash ? version.hash : version.label, version.named };
        // Ids are random in each run, so this map is the way back from result.removed to the
        // labels.
        labels[entry.id] = version.label;
        sizes[entry.contentHash] = blobSize;
        entries.push_back(entry);
    }
    // Hands the entries over oldest first, and rows of equal date stay in the order written. A
    // version with the highest sequence but an old date is therefore not the last entry of the
    // input.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    auto result = planRetention(entries, sizes, keep, budget, at(now), calendar);
    Outcome outcome { {}, result.deadHashes, result.totalAfter };
    for (const auto& id : result.removed)
        outcome.removed.insert(labels[id]);
    return outcome;
}

constexpr std::int64_t day = 86400;
constexpr std::int64_t now = 1792926000; // Sunday 25 October 2026, noon in Berlin

TEST(PlanRetention, AgePass)
{
    auto utc = calendarFor("UTC", "en_GB");
    // Far above the few dozen bytes stored by these cases, so that removals come from age alone.
    constexpr std::int64_t big = 1'000'000'000'000;
    struct Case {
        const char* what;
        HistoryKeep keep;
        std::vector<Version> versions;
        std::set<std::string> removed;
    };
    // The cutoff is now minus the days kept, and a version goes only if it is strictly older: 365
    // days stays, 365 days and one second goes. Named versions and the highest sequence of each
    // document are exempt.
    const Case cases[] = {
        { "forever keeps everything", HistoryKeep::forever,
            { { "a", 0, 1, now - 4000 * day }, { "b", 0, 2, now - 3000 * day }, { "c", 0, 3, now } }, {} },
        { "year: exactly at the cutoff stays, a second older goes", HistoryKeep::year,
            { { "old", 0, 1, now - 365 * day - 1 }, { "edge", 0, 2, now - 365 * day }, { "new", 0, 3, now } },
            { "old" } },
        { "ninety days", HistoryKeep::ninetyDays,
            { { "a", 0, 1, now - 91 * day }, { "b", 0, 2, now - 90 * day }, { "c", 0, 3, now - 89 * day } },
            { "a" } },
        { "a document's only version stays however old", HistoryKeep::ninetyDays,
            { { "only", 0, 1, now - 900 * day }, { "x", 1, 1, now - 900 * day }, { "y", 1, 2, now } }, { "x" } },
        { "named versions stay", HistoryKeep::year,
            { { "named", 0, 1, now - 800 * day, nullptr, true }, { "plain", 0, 2, now - 700 * day }, { "new", 0, 3, now } },
            { "plain" } },
        // The newest is by sequence, not date: a restored clock may have written an older date.
        { "newest by sequence", HistoryKeep::ninetyDays,
            { { "late-date", 0, 1, now }, { "newest", 0, 2, now - 500 * day } }, {} },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(plan(test.versions, 10, test.keep, big, now, *utc).removed, test.removed);
    }
}

TEST(PlanRetention, SharedBlobDiesOnceWithItsLastVersion)
{
    auto utc = calendarFor("UTC", "en_GB");
    auto outcome = plan({ { "a", 0, 1, now - 400 * day, "H" }, { "b", 1, 1, now - 400 * day, "H" },
                            { "c", 0, 2, now }, { "d", 1, 2, now } },
        100, HistoryKeep::year, 1'000'000, now, *utc);
    // Both users of H are 400 days old and past the 365-day cutoff, so the blob dies but is listed
    // once. What remains is c and d at 100 bytes each.
    EXPECT_EQ(outcome.removed, (std::set<std::string> { "a", "b" }));
    EXPECT_EQ(outcome.dead, std::vector<std::string> { "H" });
    EXPECT_EQ(outcome.total, 200);

    auto partial = plan({ { "a", 0, 1, now - 400 * day, "H" }, { "b", 1, 1, now - 10 * day, "H" },
                            { "c", 0, 2, now }, { "d", 1, 2, now } },
        100, HistoryKeep::year, 1'000'000, now, *utc);
    // b is 10 days old and still needs H, so removing a frees nothing and the total stays at three
    // blobs, or 300 bytes.
    EXPECT_EQ(partial.removed, (std::set<std::string> { "a" }));
    EXPECT_TRUE(partial.dead.empty());
    EXPECT_EQ(partial.total, 300);
}

TEST(PlanRetention, BudgetPasses)
{
    auto berlin = calendarFor("Europe/Berlin", "de_DE");
    const std::int64_t monday = 1774220400; // 23 March 2026, 00:00 CET
    const std::int64_t hour = 3600;
    struct Case {
        const char* what;
        // Thinning starts when the total is above this value, not when it equals it.
        std::int64_t budget;
        std::vector<Version> versions;
        std::set<std::string> removed;
    };
    // Blobs are 10 bytes each.
    const Case cases[] = {
        { "at the budget nothing goes", 50,
            { { "a", 0, 1, monday + hour }, { "b", 0, 2, monday + 2 * hour }, { "c", 0, 3, monday + 3 * hour },
                { "d", 0, 4, monday + 4 * hour }, { "e", 0, 5, monday + day } },
            {} },
        { "five in a day keep their latest", 49,
            { { "a", 0, 1, monday + hour }, { "b", 0, 2, monday + 2 * hour }, { "c", 0, 3, monday + 3 * hour },
                { "d", 0, 4, monday + 4 * hour }, { "e", 0, 5, monday + 5 * hour }, { "new", 0, 6, monday + 2 * day } },
            { "a", "b", "c", "d" } },
        { "a bucket holding the newest keeps only it", 45,
            { { "a", 0, 1, monday + hour }, { "b", 0, 2, monday + 2 * hour }, { "c", 0, 3, monday + 3 * hour },
                { "d", 0, 4, monday + 4 * hour }, { "newest", 0, 5, monday + 5 * hour } },
            { "a", "b", "c", "d" } },
        { "a bucket holding a named version keeps only it", 59,
            { { "a", 0, 1, monday + hour }, { "named", 0, 2, monday + 2 * hour, nullptr, true },
                { "c", 0, 3, monday + 3 * hour }, { "d", 0, 4, monday + 4 * hour }, { "e", 0, 5, monday + 5 * hour },
                { "new", 0, 6, monday + 2 * day } },
            { "a", "c", "d", "e" } },
        // Oldest buckets first; the budget is checked between buckets, not inside one.
        { "day pass stops once under budget", 60,
            { { "m1", 0, 1, monday + hour }, { "m2", 0, 2, monday + 2 * hour }, { "m3", 0, 3, monday + 3 * hour },
                { "t1", 0, 4, monday + day + hour }, { "t2", 0, 5, monday + day + 2 * hour },
                { "w1", 0, 6, monday + 2 * day + hour }, { "w2", 0, 7, monday + 2 * day + 2 * hour },
                { "new", 0, 8, monday + 3 * day } },
            { "m1", "m2" } },
        // After the day pass each day keeps one version; weeks thin them further.
        { "week pass after day pass", 20,
            { { "mon", 0, 1, monday + hour }, { "tue", 0, 2, monday + day + hour }, { "sun", 0, 3, monday + 6 * day + hour },
                { "next-mon", 0, 4, monday + 7 * day + hour }, { "next-tue", 0, 5, monday + 8 * day + hour } },
            { "mon", "tue", "next-mon" } },
        // Each document is thinned in its own buckets.
        { "documents are bucketed apart", 40,
            { { "a1", 0, 1, monday + hour }, { "b1", 1, 1, monday + hour }, { "a2", 0, 2, monday + 2 * hour },
                { "b2", 1, 2, monday + 2 * hour }, { "a3", 0, 3, monday + day }, { "b3", 1, 3, monday + day } },
            { "a1", "b1" } },
    };
    // With budget 49, dropping a and b already brings 60 bytes down to 40, yet c and d go too,
    // because a bucket is finished once begun. In the week case the day pass finds one version per
    // day and frees nothing; then the first week shrinks to sun, leaving 30 bytes, and the second
    // to next-tue, leaving 20.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // HistoryKeep::forever rules out removal by age, so the budget alone decides.
        auto outcome = plan(test.versions, 10, HistoryKeep::forever, test.budget, now, *berlin);
        EXPECT_EQ(outcome.removed, test.removed);
        // No two rows share a hash here, so each version kept accounts for its own 10 bytes.
        EXPECT_EQ(outcome.total, 10 * static_cast<std::int64_t>(test.versions.size() - outcome.removed.size()));
    }
}

TEST(PlanRetention, DayAndWeekBucketsFollowTheCalendar)
{
    // 00:30 CEST and 23:30 CET on the 25-hour day of 25 October 2026 are one Berlin day; in UTC they
    // are a Saturday and a Sunday, so with weeks from Sunday not even one week.
    std::vector<Version> fallBack { { "early", 0, 1, 1792881000 }, { "late", 0, 2, 1792967400 },
        { "new", 0, 3, 1792969200 + 30 * day } };
    auto berlin = calendarFor("Europe/Berlin", "en_US");
    auto utc = calendarFor("UTC", "en_US");
    // A budget of 0 can never be met because the newest version stays, so each bucket is thinned
    // by day and then by week. The two October versions share a day and the later one wins.
    EXPECT_EQ(plan(fallBack, 10, HistoryKeep::forever, 0, now, *berlin).removed, std::set<std::string> { "early" });
    // In UTC the two fall at 22:30 on 24 and 25 October, so each is alone in its day and in its
    // week.
    EXPECT_EQ(plan(fallBack, 10, HistoryKeep::forever, 0, now, *utc).removed, std::set<std::string> {});

    // Sunday 29 and Monday 30 March 2026: one week where weeks start on Sunday, two where on Monday.
    std::vector<Version> weekEdge { { "sat", 0, 1, 1774717200 }, { "sun", 0, 2, 1774778400 },
        { "mon", 0, 3, 1774850400 }, { "new", 0, 4, 1774850400 + 30 * day } };
    auto monday = calendarFor("Europe/Berlin", "de_DE");
    auto sunday = calendarFor("Europe/Berlin", "en_US");
    // With weeks from Monday, sat and sun share a week and the later one stays, while mon opens
    // the next week.
    EXPECT_EQ(plan(weekEdge, 10, HistoryKeep::forever, 0, now, *monday).removed, (std::set<std::string> { "sat" }));
    // With weeks from Sunday, sat is alone at the end of its week and sun gives way to mon.
    EXPECT_EQ(plan(weekEdge, 10, HistoryKeep::forever, 0, now, *sunday).removed, (std::set<std::string> { "sun" }));
}

TEST(PlanRetention, FullBudgetOverLongHistory)
{
    // Hourly versions for 60 days of one document: with no room at all, every day and then every
    // week keeps a single version, and the newest survives.
    auto berlin = calendarFor("Europe/Berlin", "de_DE");
    const std::int64_t start = 1772341200; // 1 March 2026
    std::vector<Version> versions;
    std::vector<std::string> labels;
    // The versions hold c_str() pointers into these strings. Without the reservation a growing
    // vector would move the strings and leave those pointers dangling.
    labels.reserve(60 * 24);
    for (int hour = 0; hour < 60 * 24; ++hour) {
        labels.push_back("v" + std::to_string(hour));
        versions.push_back({ labels.back().c_str(), 0, hour + 1, start + hour * 3600 });
    }
    // The rows run from 06:00 on 1 March to 30 April in Berlin, which touches 61 calendar days.
    // The day pass cuts 1440 versions to 61 and the week pass cuts those further.
    auto outcome = plan(versions, 1, HistoryKeep::forever, 0, now, *berlin);
    auto kept = static_cast<std::int64_t>(versions.size() - outcome.removed.size());
    EXPECT_FALSE(outcome.removed.contains(labels.back()));
    // 1 March 2026 is a Sunday: weeks from Monday give 10 buckets over these 60 days (one partial at each end).
    EXPECT_EQ(kept, 10);
    // Blobs weigh 1 byte each, so the bytes left equal the number of versions kept.
    EXPECT_EQ(outcome.total, kept);
}

}
}
