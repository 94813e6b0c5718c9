#pragma once

#include <PlatformKit/Clock.h>

#include <string>
#include <string_view>

namespace ostrel::github {

// A time of day in the user's locale and time zone, short style ("14:05", "2:05 PM").
std::string shortTime(Date date);

}
