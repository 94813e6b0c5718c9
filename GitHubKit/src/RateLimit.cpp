/*
 * Turns a response's three rate-limit headers into a RateLimit, or into nothing. A header that is
 * absent or does not parse from end to end empties the whole result, so a caller cannot get a
 * half-filled limit. The two counts go through a strict integer parser and the reset time through
 * a floating-point one, whose range check protects the clock conversion that follows it.
 */
#include <GitHubKit/RateLimit.h>

#include <cctype>
#include <charconv>
#include <cmath>

namespace ostrel {

namespace {

// The latest reset a nanosecond time point can hold: 2261-12-31 23:59:59 UTC.
constexpr double latestReset = 9214646399.0;

// Only the header's own name is folded, so lowercaseName has to arrive in lower case. With a
// repeated header the first one wins. The result points into headers.
const std::string* findHeader(const HeaderFields& headers, std::string_view lowercaseName)
{
    for (const auto& [name, value] : headers) {
        if (name.size() != lowercaseName.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(name[i])) == lowercaseName[i];
        if (same)
            return &value;
    }
    return nullptr;
}

std::optional<std::int64_t> parseInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A digit must follow the optional sign, which refuses "", "-" and "+-5".
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    // Parse the magnitude as unsigned so that the most negative value fits.
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // Leftover characters count as failure too: "60x" stops at the x and gives nothing.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    constexpr std::uint64_t maxPositive = static_cast<std::uint64_t>(INT64_MAX);
    if (!negative && magnitude > maxPositive)
        return std::nullopt;
    if (negative && magnitude > maxPositive + 1)
        return std::nullopt;
    // The magnitude 9223372036854775808 has no positive std::int64_t, so it cannot be cast and
    // negated like the others.
    if (negative)
        return magnitude == maxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

std::optional<double> parseSeconds(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+')
        return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // An infinite, undefined or far-off reset would overflow the clock's range; such a header is
    // as good as missing.
    if (!std::isfinite(value) || value < 0 || value > latestReset)
        return std::nullopt;
    return value;
}

}

std::optional<RateLimit> RateLimit::fromHeaders(const HeaderFields& headers)
{
    const std::string* limitText = findHeader(headers, "x-ratelimit-limit");
    const std::string* remainingText = findHeader(headers, "x-ratelimit-remaining");
    const std::string* resetText = findHeader(headers, "x-ratelimit-reset");
    if (!limitText || !remainingText || !resetText)
        return std::nullopt;
    auto limit = parseInteger(*limitText);
    auto remaining = parseInteger(*remainingText);
    auto seconds = parseSeconds(*resetText);
    if (!limit || !remaining || !seconds)
        return std::nullopt;
    // With parseSeconds capping the value at 9214646399, this is at most about 9.21e18
    // nanoseconds, just under the 9.22e18 a signed 64-bit count holds.
    auto sinceEpoch = std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(*seconds));
    return RateLimit { *limit, *remaining, Date(sinceEpoch) };
}

}
