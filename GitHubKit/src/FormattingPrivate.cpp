#include "FormattingPrivate.h"

#include <unicode/ucol.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <memory>
#include <string_view>

namespace ostrel::github {

namespace {

struct DateFormatCloser {
    void operator()(UDateFormat* format) const { udat_close(format); }
};

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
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
    UChar buffer[128];
    int32_t length = udat_format(format.get(), millis, buffer, 128, nullptr, &status);
    if (U_FAILURE(status))
        return {};
    char utf8[512];
    int32_t utf8Length = 0;
    u_strToUTF8(utf8, sizeof utf8, &utf8Length, buffer, length, &status);
    if (U_FAILURE(status))
        return {};
    return std::string(utf8, static_cast<size_t>(utf8Length));
}

int compareLocalizedStandard(std::string_view a, std::string_view b)
{
    // ICU collators are safe to use from several threads once opened.
    static std::unique_ptr<UCollator, CollatorCloser> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        // Under the C locale ICU picks en_US_POSIX, which orders by code point; file browsers
        // there still sort like the root collation.
        std::string_view locale = uloc_getDefault();
        const char* chosen = locale == "en_US_POSIX" ? "" : nullptr;
        std::unique_ptr<UCollator, CollatorCloser> made(ucol_open(chosen, &status));
        if (U_FAILURE(status))
            return std::unique_ptr<UCollator, CollatorCloser>();
        ucol_setStrength(made.get(), UCOL_SECONDARY);
        ucol_setAttribute(made.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        return made;
    }();
    if (!collator)
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result = ucol_strcollUTF8(collator.get(), a.data(), static_cast<int32_t>(a.size()),
        b.data(), static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status))
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    return result == UCOL_LESS ? -1 : (result == UCOL_EQUAL ? 0 : 1);
}

}
