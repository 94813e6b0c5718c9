#pragma once

#include <PlatformKit/Clock.h>

#include <array>
#include <optional>
#include <string_view>

namespace ostrel {

// How long versions are kept. Stored in the settings under `historyKeepDefaultsKey` by raw value;
// a missing or unknown value counts as forever.
enum class HistoryKeep {
    forever,
    year,
    ninetyDays,
};

inline constexpr std::array<HistoryKeep, 3> allHistoryKeeps { HistoryKeep::forever, HistoryKeep::year, HistoryKeep::ninetyDays };
inline constexpr std::string_view historyKeepDefaultsKey = "history.keepVersions";

std::string_view rawValue(HistoryKeep keep);
std::optional<HistoryKeep> historyKeepFromRawValue(std::string_view text);
// "Forever", "1 Year", "90 Days".
std::string_view title(HistoryKeep keep);
// The oldest date whose versions the setting keeps: 365 or 90 days of 86,400 seconds before
// `reference`; empty for forever.
std::optional<Date> cutoff(HistoryKeep keep, Date reference);

}
