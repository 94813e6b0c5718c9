/*
 * Decides which versions to drop without touching any storage; the caller carries out the returned
 * plan. planRetention first removes what is older than the cutoff, then, while the blobs exceed
 * the budget, thins the rest to one version per pointer and day, and after that per week. Pruning
 * keeps the running total and reference counts that steer these passes. Named versions and the
 * newest of each pointer are exempt, so the total may stay above the budget. Entries must arrive
 * in date order.
 */
#include <HistoryKit/HistoryRetention.h>

#include <unicode/calendar.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_set>

namespace ostrel {

namespace {

UDate toUDate(Date date)
{
    // ICU counts milliseconds as a double: 1500000 nanoseconds become 1.5.
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
    return static_cast<UDate>(nanoseconds) / 1e6;
}

Date fromUDate(UDate milliseconds)
{
    auto nanoseconds = static_cast<std::int64_t>(std::llround(milliseconds * 1e6));
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::nanoseconds(nanoseconds)));
}

// `calendar` is a private copy that this may change freely.
Date startOf(Date date, BucketUnit unit, icu::Calendar& calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(toUDate(date), status);
    if (unit == BucketUnit::weekOfYear) {
        int weekday = calendar.get(UCAL_DAY_OF_WEEK, status);
        // Days to step back to the first day of the week. ICU numbers Sunday 1 and Monday 2, so
        // with weeks starting on Monday a Wednesday gives (4 - 2 + 7) % 7 = 2 and a Sunday (1 - 2
        // + 7) % 7 = 6.
        int back = (weekday - static_cast<int>(calendar.getFirstDayOfWeek(status)) + 7) % 7;
        if (back != 0)
            calendar.add(UCAL_DATE, -back, status);
    }
    calendar.set(UCAL_HOUR_OF_DAY, 0);
    calendar.set(UCAL_MINUTE, 0);
    calendar.set(UCAL_SECOND, 0);
    calendar.set(UCAL_MILLISECOND, 0);
    UDate start = calendar.getTime(status);
    // ICU calls do nothing once status holds a failure, so one test at the end covers the earlier
    // calls. The unchanged date is returned then.
    if (U_FAILURE(status))
        return date;
    return fromUDate(start);
}

struct Bucket {
    Uuid pointer;
    Date start;
    std::vector<const RetentionEntry*> entries;
};

// Running tally of a plan. A blob shared by several versions counts once: with two versions of one
// 10-byte blob the total holds 10, removing the first frees nothing, and removing the second
// subtracts 10 and lists the hash as dead. The size map is held by reference and must outlive this
// object.
class Pruning {
public:
    Pruning(std::span<const RetentionEntry> entries, const std::unordered_map<std::string, std::int64_t>& blobSizes)
        : m_blobSizes(blobSizes)
    {
        std::unordered_map<Uuid, const RetentionEntry*> newest;
        for (const auto& entry : entries) {
            auto& noted = newest[entry.pointerId];
            // The sequence decides which entry is newest, not the date, so a clock that was set
            // back does not change what is protected.
            if (!noted || entry.sequence > noted->sequence)
                noted = &entry;
            if (m_references[entry.contentHash]++ == 0)
                m_plan.totalAfter += sizeOf(entry.contentHash);
        }
        for (const auto& [pointer, entry] : newest)
            m_protected.insert(entry->id);
    }

    bool isProtected(const RetentionEntry& entry) const { return entry.named || m_protected.contains(entry.id); }
    bool isRemoved(const RetentionEntry& entry) const { return m_removed.contains(entry.id); }
    std::int64_t total() const { return m_plan.totalAfter; }

    // Must run once per entry, since a second call would lower the reference count again.
    // planRetention ensures this by collecting candidates anew for each pass and placing each in
    // one bucket.
    void remove(const RetentionEntry& entry)
    {
        m_removed.insert(entry.id);
        m_plan.removed.push_back(entry.id);
        if (--m_references[entry.contentHash] == 0) {
            m_plan.totalAfter -= sizeOf(entry.contentHash);
            m_plan.deadHashes.push_back(entry.contentHash);
        }
    }

    RetentionPlan take() { return std::move(m_plan); }

private:
    std::int64_t sizeOf(const std::string& hash) const
    {
        auto found = m_blobSizes.find(hash);
        // A hash without a known size counts as 0 bytes, both when added and when removed.
        return found == m_blobSizes.end() ? 0 : found->second;
    }

    const std::unordered_map<std::string, std::int64_t>& m_blobSizes;
    std::unordered_set<Uuid> m_protected;
    std::unordered_set<Uuid> m_removed;
    std::unordered_map<std::string, std::int64_t> m_references;
    RetentionPlan m_plan;
};

std::vector<Bucket> bucketsOf(const std::vector<const RetentionEntry*>& entries, BucketUnit unit, icu::Calendar& calendar)
{
    struct Key {
        Uuid pointer;
        Date start;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const
        {
            return std::hash<Uuid>()(key.pointer) * 31 + std::hash<Date::rep>()(key.start.time_since_epoch().count());
        }
    };
    // Maps a key to a position in buckets rather than to a pointer, because push_back may move the
    // elements.
    std::unordered_map<Key, std::size_t, KeyHash> index;
    std::vector<Bucket> buckets;
    // Entries come in date order, so most fall in the interval found for the one before; the
    // interval's end is the start of the unit that contains a date safely past the longest day
    // (25 hours) or week.
    const Duration probe = unit == BucketUnit::day ? Duration(std::chrono::hours(30)) : Duration(std::chrono::hours(180));
    std::optional<Date> intervalStart;
    Date intervalEnd;
    for (const auto* entry : entries) {
        if (!intervalStart || entry->date < *intervalStart || entry->date >= intervalEnd) {
            intervalStart = startOf(entry->date, unit, calendar);
            // From midnight, 30 hours reach into the next day and 180 hours (7.5 days) into the
            // next week; the start of that unit is the end of this one.
            intervalEnd = startOf(*intervalStart + probe, unit, calendar);
            if (intervalEnd <= *intervalStart || entry->date < *intervalStart || entry->date >= intervalEnd) {
                // The calendar could not say; fall back to one lookup for this entry.
                intervalEnd = *intervalStart;
            }
        }
        // After the fallback the interval is empty, so the range test fails and the start is
        // looked up for this entry alone.
        Key key { entry->pointerId, intervalStart && entry->date >= *intervalStart && entry->date < intervalEnd
                ? *intervalStart
                : startOf(entry->date, unit, calendar) };
        auto [found, inserted] = index.try_emplace(key, buckets.size());
        if (inserted)
            buckets.push_back(Bucket { key.pointer, key.start, {} });
        buckets[found->second].entries.push_back(entry);
    }
    // Oldest first, because planRetention stops as soon as the budget is met and thus spares the
    // more recent buckets.
    std::stable_sort(buckets.begin(), buckets.end(), [](const Bucket& a, const Bucket& b) { return a.start < b.start; });
    return buckets;
}

}

Date bucketStart(Date date, BucketUnit unit, const icu::Calendar& calendar)
{
    // startOf changes the calendar it works on, so the caller's is cloned.
    std::unique_ptr<icu::Calendar> copy(calendar.clone());
    if (!copy)
        return date;
    return startOf(date, unit, *copy);
}

RetentionPlan planRetention(std::span<const RetentionEntry> entriesByDate,
    const std::unordered_map<std::string, std::int64_t>& blobSizes, HistoryKeep keep, std::int64_t budget,
    Date now, const icu::Calendar& calendar)
{
    Pruning pruning(entriesByDate, blobSizes);

    std::vector<const RetentionEntry*> remaining;
    remaining.reserve(entriesByDate.size());
    auto oldest = cutoff(keep, now);
    for (const auto& entry : entriesByDate) {
        // An entry dated exactly at the cutoff stays. Without a cutoff no entry is removed for its
        // age.
        if (oldest && entry.date < *oldest && !pruning.isProtected(entry))
            pruning.remove(entry);
        else
            remaining.push_back(&entry);
    }

    std::unique_ptr<icu::Calendar> workingCalendar(calendar.clone());
    // Without a calendar there are no days or weeks to group by, so the plan ends with the
    // removals by age.
    if (!workingCalendar)
        return pruning.take();
    for (auto unit : { BucketUnit::day, BucketUnit::weekOfYear }) {
        if (pruning.total() <= budget)
            break;
        std::vector<const RetentionEntry*> candidates;
        for (const auto* entry : remaining) {
            if (!pruning.isRemoved(*entry))
                candidates.push_back(entry);
        }
        for (auto& bucket : bucketsOf(candidates, unit, *workingCalendar)) {
            if (pruning.total() <= budget)
                break;
            // Entries arrive in date order, so the bucket is sorted already; a stable sort keeps ties.
            std::stable_sort(bucket.entries.begin(), bucket.entries.end(),
                [](const RetentionEntry* a, const RetentionEntry* b) { return a->date < b->date; });
            bool hasKeeper = std::any_of(bucket.entries.begin(), bucket.entries.end(),
                [&](const RetentionEntry* entry) { return pruning.isProtected(*entry); });
            // A protected entry already represents its bucket; otherwise the latest one stays. Of
            // unprotected versions from 9:00, 12:00 and 17:00 the last survives, but if the 9:00
            // one is named, the other two go.
            const RetentionEntry* keeper = hasKeeper ? nullptr : bucket.entries.back();
            for (const auto* entry : bucket.entries) {
                if (!pruning.isProtected(*entry) && entry != keeper)
                    pruning.remove(*entry);
            }
        }
    }
    return pruning.take();
}

}
