/*
 * Formats the time of day, without the date, through ICU in the default locale and time zone, then
 * converts ICU's UTF-16 to UTF-8. A failure at any step gives an empty string.
 */
#include "FormattingPrivate.h"

#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <memory>

namespace ostrel::github {

namespace {

struct DateFormatCloser {
    void operator()(UDateFormat* format) const { udat_close(format); }
};

}

std::string shortTime(Date date)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateFormat, DateFormatCloser> format(
        udat_open(UDAT_SHORT, UDAT_NONE, nullptr, nullptr, -1, nullptr, -1, &status));
    if (U_FAILURE(status))
        return {};
    double millis = std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
    // Longer text sets an overflow error, so past the check below the length fits the buffer.
    UChar buffer[128];
    int32_t length = udat_format(format.get(), millis, buffer, 128, nullptr, &status);
    if (U_FAILURE(status))
        return {};
    // A UTF-16 unit takes at most three bytes in UTF-8, so 128 units need no more than 384.
    char utf8[512];
    int32_t utf8Length = 0;
    u_strToUTF8(utf8, sizeof utf8, &utf8Length, buffer, length, &status);
    if (U_FAILURE(status))
        return {};
    return std::string(utf8, static_cast<size_t>(utf8Length));
}

}
