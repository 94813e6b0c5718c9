/*
 * Reads a file's creation and modification times, and writes a document's figures as short display
 * strings. FileDates::read() asks the kernel and leaves a date empty when it gets none; date()
 * then writes that gap as "Unknown". Absent statistics come out as an ellipsis in the same way, so
 * the callers need no checks of their own.
 */
#include <DocumentView/DocumentInfoText.h>

#include <DocumentView/StatusStripText.h>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace ostrel {

namespace {

Date dateOf(const struct statx_timestamp& stamp)
{
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec)));
}

}

FileDates FileDates::read(const std::filesystem::path& path)
{
    struct statx status {};
    // With no flags, statx follows a symbolic link, so the dates are those of its target. A
    // relative path starts at the working directory.
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_MTIME | STATX_BTIME, &status) != 0)
        return {};
    FileDates dates;
    // Many file systems (and some kernels over them) keep no birth time: the mask says so.
    if (status.stx_mask & STATX_BTIME)
        dates.created = dateOf(status.stx_btime);
    if (status.stx_mask & STATX_MTIME)
        dates.modified = dateOf(status.stx_mtime);
    return dates;
}

namespace DocumentInfoText {

std::string readingTime(int words)
{
    const int minutes = TextStatistics(words, 0, 0).readingMinutes();
    if (minutes < 60)
        return std::to_string(minutes) + " min";
    // 125 minutes become "2 hr 5 min"; 120 leave no rest and become "2 hr".
    const int hours = minutes / 60;
    const int rest = minutes % 60;
    if (rest == 0)
        return std::to_string(hours) + " hr";
    return std::to_string(hours) + " hr " + std::to_string(rest) + " min";
}

std::string versionCount(std::int64_t count, const std::string& locale)
{
    if (count == 1)
        return "1 version";
    return formatInteger(count, locale) + " versions";
}

// The pointer to member picks the count to write, so one function serves the integer fields of
// TextStatistics.
std::string statistic(const std::optional<TextStatistics>& statistics, int TextStatistics::*field, const std::string& locale)
{
    if (!statistics)
        return "…";
    return formatInteger((*statistics).*field, locale);
}

std::string readTime(const std::optional<TextStatistics>& statistics)
{
    return statistics ? readingTime(statistics->words) : std::string("…");
}

std::string date(const std::optional<Date>& date, const std::string& locale, const std::string& timeZone)
{
    if (!date)
        return "Unknown";
    const icu::Locale icuLocale = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, icuLocale));
    if (!format)
        return "Unknown";
    // The format takes ownership of the zone, so nothing frees it here. ICU answers a name it does
    // not know with a zone that behaves as GMT. Without a name the format keeps the default zone.
    if (!timeZone.empty())
        format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    // UDate counts milliseconds, so finer parts of the time are cut off.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(date->time_since_epoch()).count();
    icu::UnicodeString text;
    format->format(static_cast<UDate>(milliseconds), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

}

}
