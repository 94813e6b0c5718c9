/*
 * Runs the rate-limit header parser on arbitrary values under names in mixed letter case, so name
 * matching is exercised along with number parsing.
 */
#include <GitHubKit/RateLimit.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The input is three header values separated by line breaks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string values[3];
    size_t field = 0;
    for (char c : text) {
        // Only the first two line breaks separate fields: "1\n2\n3\n4" gives "1", "2" and "3\n4".
        if (c == '\n' && field < 2)
            ++field;
        else
            values[field] += c;
    }
    auto limit = ostrel::RateLimit::fromHeaders(
        { { "X-RateLimit-Limit", values[0] }, { "x-ratelimit-remaining", values[1] }, { "X-RATELIMIT-RESET", values[2] } });
    if (limit)
        (void)limit->isLow();
    return 0;
}
