/*
 * Counts the leading tools that fit, setting "more" aside only if not all do: 100 available, 10
 * fixed, 20 more and four tools of 30 leave 70, enough for two.
 */
#include <DocumentView/FormatBarFit.h>

#include <numeric>

namespace ostrel {

std::size_t FormatBarFit::fittingTools(double available, double fixed, double more, const std::vector<double>& tools)
{
    if (fixed + std::accumulate(tools.begin(), tools.end(), 0.0) <= available)
        return tools.size();
    double room = available - fixed - more;
    std::size_t count = 0;
    for (double width : tools) {
        if (width > room)
            break;
        room -= width;
        ++count;
    }
    return count;
}

}
