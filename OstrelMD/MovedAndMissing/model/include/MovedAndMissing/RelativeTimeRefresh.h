#pragma once

#include <chrono>
#include <optional>
#include <vector>

namespace ostrel {

// How soon relative times shown for `times` ("12 seconds ago") may read differently: each second
// while one is less than a minute old, every 10 seconds while it is less than an hour old, then
// each minute. Empty without times.
std::optional<std::chrono::seconds> relativeTimeRefreshInterval(const std::vector<std::chrono::system_clock::time_point>& times,
    std::chrono::system_clock::time_point now);

}
