#pragma once

#include <PlatformKit/Uuid.h>

#include <functional>
#include <optional>
#include <vector>

namespace ostrel {

// The Back and Forward history of one reader window: the ids it showed (documents and sidebar
// selections), stepped through while skipping ids that can no longer be shown.
struct NavigationHistory {
    enum class Step { back, forward };

    static constexpr std::size_t limit = 100;

    // Oldest first.
    std::vector<Uuid> back;
    std::optional<Uuid> current;
    // The most recent step last.
    std::vector<Uuid> forward;

    // The sidebar id of the library's Home (LibraryScope::homeID()), which an absent selection means.
    static const Uuid& homeID();

    // Records a shown id (none: Home). Returns whether the history changed.
    bool visit(std::optional<Uuid> id);
    // Makes the nearest id in that direction that `canShow` accepts current and returns it;
    // rejected ids, and ids equal to the current one, are dropped on the way.
    std::optional<Uuid> step(Step step, const std::function<bool(const Uuid&)>& canShow);
    // Appends, dropping the oldest ids beyond `limit`.
    static void push(const Uuid& id, std::vector<Uuid>& list);

    bool canGoBack() const { return !back.empty(); }
    bool canGoForward() const { return !forward.empty(); }

    friend bool operator==(const NavigationHistory&, const NavigationHistory&) = default;
};

}
