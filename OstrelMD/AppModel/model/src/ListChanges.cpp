/*
 * Turns a matching of new rows to old rows into the removals and insertions that lead from the old
 * list to the new. The rows in the longest run still in old order stay; other matched rows count
 * as removed and inserted, though matched still names their old row.
 */
#include <AppModel/ListChanges.h>

#include <algorithm>

namespace ostrel {

namespace {

// The new rows whose old rows form the longest increasing run of old positions: those keep
// their order, so they can stay while the others move around them.
std::vector<bool> longestOrderedRun(const std::vector<std::optional<std::size_t>>& matches)
{
    // tails[length - 1]: the new row that ends the best run of that length found so far.
    std::vector<std::size_t> tails;
    std::vector<std::optional<std::size_t>> previous(matches.size());
    for (std::size_t index = 0; index < matches.size(); ++index) {
        if (!matches[index])
            continue;
        // Strictly increasing, so no old row is kept twice. For old positions 2, 0, 1 the second
        // row replaces the first as tail, the third extends it, and rows 1 and 2 stay.
        auto place = std::lower_bound(tails.begin(), tails.end(), *matches[index],
            [&](std::size_t tail, std::size_t old) { return *matches[tail] < old; });
        if (place != tails.begin())
            previous[index] = *(place - 1);
        if (place == tails.end())
            tails.push_back(index);
        else
            *place = index;
    }
    std::vector<bool> stays(matches.size(), false);
    std::optional<std::size_t> at = tails.empty() ? std::nullopt : std::optional(tails.back());
    for (; at; at = previous[*at])
        stays[*at] = true;
    return stays;
}

// Positions must come in ascending order: 3, 4, 7 become a run of two at 3 and a run of one at 7.
void addTo(std::vector<ListChanges::Run>& runs, std::size_t position)
{
    if (!runs.empty() && runs.back().position + runs.back().count == position)
        ++runs.back().count;
    else
        runs.push_back({ position, 1 });
}

}

ListChanges ListChanges::fromMatches(std::size_t oldCount, const std::vector<std::optional<std::size_t>>& matches)
{
    ListChanges changes;
    changes.kept.resize(matches.size());
    changes.matched.resize(matches.size());
    auto stays = longestOrderedRun(matches);
    std::vector<bool> oldStays(oldCount, false);
    for (std::size_t index = 0; index < matches.size(); ++index) {
        if (matches[index] && *matches[index] < oldCount)
            changes.matched[index] = matches[index];
        if (stays[index] && *matches[index] < oldCount) {
            changes.kept[index] = matches[index];
            oldStays[*matches[index]] = true;
        } else
            addTo(changes.inserted, index);
    }
    for (std::size_t index = 0; index < oldCount; ++index) {
        if (!oldStays[index])
            addTo(changes.removed, index);
    }
    // Last run first, so removing one leaves the positions of the runs still to come unchanged.
    std::reverse(changes.removed.begin(), changes.removed.end());
    const std::size_t shorter = std::min(oldCount, matches.size());
    while (changes.leading < shorter && changes.kept[changes.leading] == changes.leading)
        ++changes.leading;
    // Counting leading rows in keeps the two ends from overlapping.
    while (changes.leading + changes.trailing < shorter
        && changes.kept[matches.size() - 1 - changes.trailing] == oldCount - 1 - changes.trailing)
        ++changes.trailing;
    return changes;
}

}
