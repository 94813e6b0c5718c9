#pragma once

#include <Focus/HistoryCommand.h>

#include <PlatformKit/Uuid.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace ostrel {

// A reader window's back and forward lists of selections. Home is recorded under its fixed
// sidebar id. Lives only as long as its window; never stored.
class WindowHistory {
public:
    // Each list keeps this many ids; the oldest go first.
    static constexpr std::size_t maximumLength = 100;

    // Records a selection (none stands for Home). When it differs from the current one, the old
    // current id goes onto the back list and the forward list is cleared. Whether anything
    // changed.
    bool visit(std::optional<Uuid> selection);
    // Takes ids from the back (or forward) list until `accepts` takes one, dropping the others;
    // the current id goes onto the opposite list and the accepted one becomes current. None,
    // with only the rejected ids gone, when the list runs out.
    std::optional<Uuid> step(NavigationStep direction, const std::function<bool(const Uuid&)>& accepts);

    const std::vector<Uuid>& back() const { return m_back; }
    const std::vector<Uuid>& forward() const { return m_forward; }
    const std::optional<Uuid>& current() const { return m_current; }

private:
    static void push(std::vector<Uuid>& list, const Uuid& id);

    // Newest last.
    std::vector<Uuid> m_back;
    std::vector<Uuid> m_forward;
    std::optional<Uuid> m_current;
};

// Whether Back and Forward can be taken.
struct HistorySteps {
    bool back = false;
    bool forward = false;
    friend bool operator==(const HistorySteps&, const HistorySteps&) = default;
};


}
