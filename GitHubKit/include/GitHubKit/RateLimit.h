#pragma once

#include <PlatformKit/Clock.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {

// Response header fields as received: names in any letter case, in arrival order.
using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// The API's request budget as the last response that carried it reported it.
struct RateLimit {
    // Below this many remaining requests the budget counts as low.
    static constexpr std::int64_t lowThreshold = 10;

    std::int64_t limit = 0;
    std::int64_t remaining = 0;
    Date reset;

    bool isLow() const { return remaining < lowThreshold; }

    // Reads "x-ratelimit-limit", "x-ratelimit-remaining" and "x-ratelimit-reset" (names
    // matched without regard to case). Empty when any of them is missing or malformed, and when
    // the reset is not a finite number of seconds that lands in years 1970 to 2261.
    static std::optional<RateLimit> fromHeaders(const HeaderFields& headers);

    friend bool operator==(const RateLimit&, const RateLimit&) = default;
};

}
