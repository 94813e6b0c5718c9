#pragma once

#include <HistoryKit/FileVersion.h>
#include <PlatformKit/Clock.h>

#include <string>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace ostrel {

// One heading of the version list with its versions, in the order they were given.
struct VersionDay {
    std::string title;
    std::vector<FileVersion> versions;

    // Adjacent versions with the same heading share a group; groups follow the given order.
    static std::vector<VersionDay> group(const std::vector<FileVersion>& versions, Date now, const icu::Calendar& calendar);
    // "Today", "Yesterday", else the weekday, day and month (and the year when it is not now's).
    static std::string titleFor(Date date, Date now, const icu::Calendar& calendar);

    friend bool operator==(const VersionDay&, const VersionDay&) = default;
};

}
