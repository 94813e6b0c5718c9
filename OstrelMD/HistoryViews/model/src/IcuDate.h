#pragma once

#include <PlatformKit/Clock.h>

#include <unicode/utypes.h>

#include <chrono>

namespace ostrel {

// The date as ICU's calendars and formatters take it: milliseconds since the epoch.
inline UDate udateOf(Date date)
{
    return std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
}

}
