#pragma once

#include <PlatformKit/Clock.h>
#include <RenderKit/TextStatistics.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ostrel {

// A file's creation and last content change; either may be unknown.
struct FileDates {
    std::optional<Date> created;
    std::optional<Date> modified;

    // Reads `path` (the birth time where the file system keeps one). A file that cannot be
    // examined gives neither date. Any thread.
    static FileDates read(const std::filesystem::path& path);

    friend bool operator==(const FileDates&, const FileDates&) = default;
};

// The document info popover's texts. An empty `locale` means the process's current locale.
namespace DocumentInfoText {

// "0 min", "12 min", "1 hr", "2 hr 5 min": 238 words a minute, rounded up.
std::string readingTime(int words);
// "1 version", else the grouped count and " versions" ("0 versions", "1,204 versions").
std::string versionCount(std::int64_t count, const std::string& locale = {});
// A tile value: the grouped count, or "…" while the statistics are being worked out.
std::string statistic(const std::optional<TextStatistics>& statistics, int TextStatistics::*field,
    const std::string& locale = {});
std::string readTime(const std::optional<TextStatistics>& statistics);
// An abbreviated date with a short time in the locale's form, "Unknown" for none. `timeZone`
// (an Olson name) is for tests; empty means the user's.
std::string date(const std::optional<Date>& date, const std::string& locale = {}, const std::string& timeZone = {});

}

}
