/*
 * Works out the scroll offset that brings a row into view, or nothing if the outline should stay
 * put.
 */
#include <DocumentView/OutlineFollow.h>

#include <algorithm>

namespace ostrel {

std::optional<double> OutlineFollow::follow(double top, double page, double rowTop, double rowHeight, double length) const
{
    if (page <= 0 || rowHeight <= 0)
        return std::nullopt;
    if (m_personUntil && m_clock.now() < *m_personUntil)
        return std::nullopt;
    const double rowBottom = rowTop + rowHeight;
    const double bottom = top + page;
    if (rowTop >= top && rowBottom <= bottom)
        return std::nullopt;
    double target;
    // A row wholly outside is centred, one cut by an edge moves just enough: top 100, page 200 and
    // a 20-high row at 500 give 410.
    if (rowHeight > page)
        target = rowTop;
    else if (rowBottom <= top || rowTop >= bottom)
        target = rowTop + rowHeight / 2 - page / 2;
    else if (rowTop < top)
        target = rowTop;
    else
        target = rowBottom - page;
    target = std::clamp(target, 0.0, std::max(0.0, length - page));
    if (target == top)
        return std::nullopt;
    return target;
}

}
