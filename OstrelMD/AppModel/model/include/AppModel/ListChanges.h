#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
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

    // Rows of equal keys match, in order where a key repeats. The rows equal at both ends are
    // matched by one look each; only those between are hashed.
    template<class Key, class Hash = std::hash<Key>>
    static ListChanges between(const std::vector<Key>& before, const std::vector<Key>& after)
    {
        std::vector<std::optional<std::size_t>> matches(after.size());
        const std::size_t shorter = std::min(before.size(), after.size());
        std::size_t head = 0;
        while (head < shorter && before[head] == after[head]) {
            matches[head] = head;
            ++head;
        }
        std::size_t tail = 0;
        while (head + tail < shorter && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
            matches[after.size() - 1 - tail] = before.size() - 1 - tail;
            ++tail;
        }
        // Each key's first old row between the ends, and each old row's next of the same key. The
        // table holds the keys where they are.
        auto hash = [](const Key* key) { return Hash()(*key); };
        auto equal = [](const Key* left, const Key* right) { return *left == *right; };
        std::unordered_map<const Key*, std::size_t, decltype(hash), decltype(equal)> first(0, hash, equal);
        first.reserve(before.size() - head - tail);
        std::vector<std::size_t> next(before.size(), noRow);
        for (std::size_t index = before.size() - tail; index-- > head;) {
            auto [found, inserted] = first.try_emplace(&before[index], index);
            if (!inserted) {
                next[index] = found->second;
                found->second = index;
            }
        }
        for (std::size_t index = head; index + tail < after.size(); ++index) {
            auto found = first.find(&after[index]);
            if (found == first.end())
                continue;
            matches[index] = found->second;
            if (next[found->second] == noRow)
                first.erase(found);
            else
                found->second = next[found->second];
        }
        return fromMatches(before.size(), matches);
    }

private:
    static constexpr std::size_t noRow = static_cast<std::size_t>(-1);
};

}
