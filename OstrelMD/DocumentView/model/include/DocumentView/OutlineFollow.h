#pragma once

#include <PlatformKit/Clock.h>

#include <optional>

namespace ostrel {

// Keeps the outline's marked row, the heading the reader is at, on the outline's screen as the
// reader moves on: where the list scrolls to, given where it stands and where the row is. A person
// scrolling the list themself is left to it for `personHold`, so that the marking does not pull
// the list back from what they look for. Main thread; one per outline panel.
class OutlineFollow {
public:
    static constexpr Duration personHold = std::chrono::seconds(3);

    // `clock` must outlive the object.
    explicit OutlineFollow(Clock& clock)
        : m_clock(clock)
    {
    }

    // The person turned the wheel over the list or dragged its scroll bar.
    void personScrolled() { m_personUntil = m_clock.now() + personHold; }

    // The list's new top for a marked row from `rowTop`, `rowHeight` high, in a list `length` high
    // whose shown part starts at `top` and is `page` high; none while the row shows whole, or a
    // person scrolls the list. A row out of sight comes to the middle, so that the headings on
    // either side show too; one cut at an edge only comes in.
    std::optional<double> follow(double top, double page, double rowTop, double rowHeight, double length) const;

private:
    Clock& m_clock;
    std::optional<Instant> m_personUntil;
};

}
