/*
 * Gives the refresh interval for a set of times, decided by the youngest, or no value for an empty
 * set.
 */
#include <MovedAndMissing/RelativeTimeRefresh.h>

namespace ostrel {

std::optional<std::chrono::seconds> relativeTimeRefreshInterval(const std::vector<std::chrono::system_clock::time_point>& times,
    std::chrono::system_clock::time_point now)
{
    using namespace std::chrono_literals;
    std::optional<std::chrono::seconds> soonest;
    for (const auto& time : times) {
        auto age = now - time;
        // A time in the future has a negative age and gets 1s.
        auto interval = age < 1min ? 1s : age < 1h ? 10s : 60s;
        if (!soonest || interval < *soonest)
            soonest = interval;
    }
    return soonest;
}

}
