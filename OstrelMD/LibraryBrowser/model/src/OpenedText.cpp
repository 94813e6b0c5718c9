/*
 * Words the time a file was opened relative to now, through ICU and in the default locale.
 * openedText picks a unit and a rounded count, and longestOpenedTexts runs sample distances
 * through it in both directions. A missing date or an ICU failure gives an empty string.
 */
#include <LibraryBrowser/OpenedText.h>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>

namespace ostrel {

std::string openedText(const std::optional<Date>& opened, Date now)
{
    if (!opened)
        return {};
    // Negative for the past, which is the sign ICU expects for phrases such as "2 days ago".
    double seconds = std::chrono::duration<double>(*opened - now).count();
    struct Step {
        double size;
        URelativeDateTimeUnit unit;
    };
    // The largest unit the distance reaches, written by name where the language has one
    // ("yesterday", "last week").
    static constexpr Step steps[] = { { 365.0 * 86400, UDAT_REL_UNIT_YEAR }, { 30.0 * 86400, UDAT_REL_UNIT_MONTH },
        { 7.0 * 86400, UDAT_REL_UNIT_WEEK }, { 86400, UDAT_REL_UNIT_DAY }, { 3600, UDAT_REL_UNIT_HOUR },
        { 60, UDAT_REL_UNIT_MINUTE } };
    double offset = std::round(seconds);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const auto& step : steps) {
        if (std::abs(seconds) >= step.size) {
            // The unit is chosen before rounding: 36 hours ago is -1.5 days, which rounds away
            // from zero to -2 days, while 59.6 minutes ago stays in minutes and becomes -60.
            offset = std::round(seconds / step.size);
            unit = step.unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale::getDefault(), nullptr, UDAT_STYLE_LONG,
        UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString text;
    // A distance of -0.3 seconds rounds to negative zero, which is replaced here so that its sign
    // does not reach the formatter.
    formatter.format(offset == 0 ? 0.0 : offset, unit, text, status);
    if (U_FAILURE(status))
        return {};
    std::string result;
    text.toUTF8String(result);
    return result;
}

std::vector<std::string> longestOpenedTexts()
{
    // Just below each next unit, before and after now; two digits of years stand for any.
    static constexpr double distances[] = { 59, 59 * 60, 23 * 3600, 6 * 86400, 4 * 7 * 86400, 11 * 30 * 86400,
        99 * 365.0 * 86400 };
    Date now = std::chrono::system_clock::now();
    std::vector<std::string> texts;
    for (double distance : distances) {
        auto offset = std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(distance));
        texts.push_back(openedText(now - offset, now));
        texts.push_back(openedText(now + offset, now));
    }
    return texts;
}

}
