/*
 * Translates the retention choice to and from raw text, to display titles, and to the date before
 * which versions count as too old.
 */
#include <HistoryKit/HistoryKeep.h>

namespace ostrel {

std::string_view rawValue(HistoryKeep keep)
{
    switch (keep) {
    case HistoryKeep::forever:
        return "forever";
    case HistoryKeep::year:
        return "year";
    case HistoryKeep::ninetyDays:
        return "ninetyDays";
    }
    return "forever";
}

// Matching is exact and case-sensitive; text that fits no choice, including an empty string, gives
// nullopt.
std::optional<HistoryKeep> historyKeepFromRawValue(std::string_view text)
{
    for (auto keep : allHistoryKeeps) {
        if (rawValue(keep) == text)
            return keep;
    }
    return std::nullopt;
}

std::string_view title(HistoryKeep keep)
{
    switch (keep) {
    case HistoryKeep::forever:
        return "Forever";
    case HistoryKeep::year:
        return "1 Year";
    case HistoryKeep::ninetyDays:
        return "90 Days";
    }
    return "Forever";
}

std::optional<Date> cutoff(HistoryKeep keep, Date reference)
{
    switch (keep) {
    case HistoryKeep::forever:
        return std::nullopt;
    case HistoryKeep::year:
        // 31536000 seconds are 365 days of 86400 seconds, so a leap day is not counted.
        return reference - std::chrono::seconds(31536000);
    case HistoryKeep::ninetyDays:
        return reference - std::chrono::seconds(7776000);
    }
    return std::nullopt;
}

}
