#pragma once

#include <chrono>

namespace ostrel {

// A point in time as the library stores it: seconds since the Unix epoch, as a number.
using LibraryDate = std::chrono::sys_time<std::chrono::microseconds>;

double secondsSinceEpoch(LibraryDate date);
LibraryDate libraryDateFromSeconds(double seconds);
LibraryDate libraryNow();

}
