#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

namespace ostrel {

// How a shown list becomes a new one with the fewest of its rows made anew. Rows are matched by
// key; of the matched rows the longest run that keeps its order stays (its widgets, selection and
// focus with it), and every other row goes and comes back at its new place. Applied as given,
// first every removal, then every insertion, the old list becomes the new one. A list model can
// instead take one splice of the rows between those that stay at either end, giving the matched
// rows their own items back, so a toolkit that follows items keeps even the moved rows' widgets.
struct ListChanges {
    struct Run {
        std::size_t position = 0;
        std::size_t count = 0;
        friend bool operator==(const Run&, const Run&) = default;
    };

    // Runs of the old list that go, from the last to the first, so each position still holds
    // when its run is removed.
    std::vector<Run> removed;
    // Runs of the new list that come, from the first to the last, inserted at their positions
    // once the removals are done.
    std::vector<Run> inserted;
    // For each row of the new list, the old row that stays as it, if one does.
    std::vector<std::optional<std::size_t>> kept;
    // For each row of the new list, the old row of the same key, whether it stays or moves.
    std::vector<std::optional<std::size_t>> matched;
    // How many rows at the start, and at the end, of both lists stay where they are.
    std::size_t leading = 0;
    std::size_t trailing = 0;

    bool none() const { return removed.empty() && inserted.empty(); }

    // `matches` gives, for each new row, the old row of the same key (each old row at most once).
    static ListChanges fromMatches(std::size_t oldCount, const std::vector<std::optional<std::size_t>>& matches);

    // Rows of equal keys match, in order where a key repeats.
    template<class Key>
    static ListChanges between(const std::vector<Key>& before, const std::vector<Key>& after)
    {
        std::multimap<Key, std::size_t> positions;
        for (std::size_t index = 0; index < before.size(); ++index)
            positions.emplace(before[index], index);
        std::vector<std::optional<std::size_t>> matches(after.size());
        for (std::size_t index = 0; index < after.size(); ++index) {
            auto found = positions.find(after[index]);
            if (found == positions.end())
                continue;
            matches[index] = found->second;
            positions.erase(found);
        }
        return fromMatches(before.size(), matches);
    }
};

}
