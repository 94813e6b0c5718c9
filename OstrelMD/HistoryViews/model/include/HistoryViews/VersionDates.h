#pragma once

#include <PlatformKit/Clock.h>

#include <string>

namespace ostrel {

// Dates as the history views show them, in ICU's default locale and time zone.

// The time alone, short style ("3:07 PM").
std::string versionTimeText(Date date);
// Abbreviated date and short time ("Mar 4, 2026, 3:07 PM").
std::string versionDateTimeText(Date date);
// Wide weekday, day and wide month, with the year when `withYear`; the locale orders them.
std::string versionDayText(Date date, bool withYear);

}
