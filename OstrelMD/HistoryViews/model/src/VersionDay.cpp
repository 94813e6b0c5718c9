/*
 * Splits a list of versions into days, each with a heading: "Today", "Yesterday" or a written
 * date. Dates are compared as year and day of year in the given calendar, so its time zone decides
 * where a day ends. Neighbours with equal headings share a group, and the input order is kept.
 */
#include <HistoryViews/VersionDay.h>

#include "IcuDate.h"

#include <HistoryViews/VersionDates.h>

#include <unicode/calendar.h>

#include <memory>

namespace ostrel {

namespace {

struct DayOf {
    int year = 0;
    int dayOfYear = 0;
    bool valid = false;
    friend bool operator==(const DayOf&, const DayOf&) = default;
};

DayOf dayOf(icu::Calendar& calendar, UDate date)
{
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(date, status);
    DayOf day;
    day.year = calendar.get(UCAL_EXTENDED_YEAR, status);
    day.dayOfYear = calendar.get(UCAL_DAY_OF_YEAR, status);
    day.valid = U_SUCCESS(status);
    return day;
}

}

std::string VersionDay::titleFor(Date date, Date now, const icu::Calendar& calendar)
{
    // The work is done on a clone, as setTime and add would alter the caller's calendar.
    std::unique_ptr<icu::Calendar> working(calendar.clone());
    if (!working)
        return versionDayText(date, true);
    auto day = dayOf(*working, udateOf(date));
    auto today = dayOf(*working, udateOf(now));
    if (day.valid && day == today)
        return "Today";

    UErrorCode status = U_ZERO_ERROR;
    working->setTime(udateOf(now), status);
    // Stepping back through the calendar handles the turn of the year: from 1 January it reaches
    // day 365 or 366 of the year before.
    working->add(UCAL_DATE, -1, status);
    if (U_SUCCESS(status)) {
        auto yesterday = dayOf(*working, working->getTime(status));
        if (U_SUCCESS(status) && day.valid && day == yesterday)
            return "Yesterday";
    }
    // The year is left out only when both dates were read and fall in the same year.
    return versionDayText(date, !(day.valid && today.valid && day.year == today.year));
}

std::vector<VersionDay> VersionDay::group(const std::vector<FileVersion>& versions, Date now, const icu::Calendar& calendar)
{
    std::vector<VersionDay> days;
    for (const auto& version : versions) {
        auto heading = titleFor(version.date, now, calendar);
        if (days.empty() || days.back().title != heading)
            days.push_back({ std::move(heading), {} });
        days.back().versions.push_back(version);
    }
    return days;
}

}
