/*
 * Turns the distance between two dates into localised words through ICU. Negative amounts lie in
 * the past and positive ones in the future. An ICU error gives an empty string, and a missing date
 * for the last check gives "Never".
 */
#include <Settings/RelativeDate.h>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>

namespace ostrel {

std::string relativeDateText(Date date, Date now, const char* locale)
{
    using namespace std::chrono;
    double seconds = duration_cast<duration<double>>(date - now).count();
    struct Step {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    // The largest unit that the distance reaches.
    constexpr Step steps[] = {
        { 365.0 * 86400, UDAT_REL_UNIT_YEAR },
        { 30.0 * 86400, UDAT_REL_UNIT_MONTH },
        { 7.0 * 86400, UDAT_REL_UNIT_WEEK },
        { 86400, UDAT_REL_UNIT_DAY },
        { 3600, UDAT_REL_UNIT_HOUR },
        { 60, UDAT_REL_UNIT_MINUTE },
    };
    double amount = std::trunc(seconds);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    // Steps run from largest to smallest and the first one reached wins. For 90 minutes ago, -5400
    // / 3600 is -1.5, which truncates to -1 hour. Months and years are fixed at 30 and 365 days.
    for (const auto& step : steps) {
        if (std::fabs(seconds) >= step.seconds) {
            amount = std::trunc(seconds / step.seconds);
            unit = step.unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale chosen = locale ? icu::Locale(locale) : icu::Locale::getDefault();
    icu::RelativeDateTimeFormatter formatter(chosen, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString text;
    // Truncating -0.4 leaves -0.0, which still carries the sign of the past, so zero is passed as
    // plain 0.0.
    formatter.format(amount == 0 ? 0.0 : amount, unit, text, status);
    if (U_FAILURE(status))
        return {};
    std::string result;
    text.toUTF8String(result);
    return result;
}

std::string lastCheckText(const std::optional<Date>& date, Date now, const char* locale)
{
    if (!date)
        return "Never";
    return relativeDateText(*date, now, locale);
}

}
