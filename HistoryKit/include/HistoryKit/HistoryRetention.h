#pragma once

#include <HistoryKit/HistoryKeep.h>
#include <PlatformKit/Uuid.h>

#include <PlatformKit/Clock.h>

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace ostrel {

// The calendar unit a budget pass thins by.
enum class BucketUnit {
    day,
    weekOfYear,
};

// What pruning needs to know of one version.
struct RetentionEntry {
    Uuid id;
    Uuid pointerId;
    std::int64_t sequence = 0;
    Date date;
    std::string contentHash;
    bool named = false;
};

// The outcome of planning a pruning: the versions to delete (in deletion order), the blobs
// that lose their last version (in the order that happens) and the blob total afterwards.
struct RetentionPlan {
    std::vector<Uuid> removed;
    std::vector<std::string> deadHashes;
    std::int64_t totalAfter = 0;
};

// Start of the calendar day or week (the calendar's time zone and first weekday) that contains
// `date`; `date` itself when the calendar cannot say.
Date bucketStart(Date date, BucketUnit unit, const icu::Calendar& calendar);

// Plans a pruning over every version, given in ascending date order: first the age pass of
// `keep` against `now`, then, while the blobs' total exceeds `budget`, thinning of each
// document's day buckets and then week buckets, oldest first, to their newest version. Named
// versions and each document's newest version are never removed. `blobSizes` gives the size of
// each content hash's blob (missing entries count 0).
RetentionPlan planRetention(std::span<const RetentionEntry> entriesByDate,
    const std::unordered_map<std::string, std::int64_t>& blobSizes, HistoryKeep keep, std::int64_t budget,
    Date now, const icu::Calendar& calendar);

}
