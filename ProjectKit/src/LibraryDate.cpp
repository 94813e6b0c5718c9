/*
 * Converts between microsecond dates and the seconds kept in the database: 1,500,000 microseconds
 * is 1.5.
 */
#include <ProjectKit/LibraryDate.h>

#include <cmath>

namespace ostrel {

double secondsSinceEpoch(LibraryDate date)
{
    return static_cast<double>(date.time_since_epoch().count()) / 1e6;
}

LibraryDate libraryDateFromSeconds(double seconds)
{
    // NaN and infinities have no integer value and become the epoch.
    if (!std::isfinite(seconds))
        seconds = 0;
    return LibraryDate(std::chrono::microseconds(static_cast<std::int64_t>(std::llround(seconds * 1e6))));
}

LibraryDate libraryNow()
{
    // Cut to whole microseconds, the precision of LibraryDate.
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

}
