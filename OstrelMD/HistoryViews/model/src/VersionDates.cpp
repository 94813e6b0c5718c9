/*
 * Turns a version's date into text through ICU, in the default locale and time zone. The time and
 * date-time forms use ICU's ready-made styles, the day heading a pattern fitted to the locale. A
 * formatter or pattern that can't be had gives an empty string.
 */
#include <HistoryViews/VersionDates.h>

#include "IcuDate.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <memory>

namespace ostrel {

namespace {

std::string format(icu::DateFormat* formatter, Date date)
{
    // ICU's create functions return null on failure, so callers pass the pointer on unchecked.
    if (!formatter)
        return {};
    icu::UnicodeString text;
    formatter->format(udateOf(date), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

}

std::string versionTimeText(Date date)
{
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort));
    return format(formatter.get(), date);
}

std::string versionDateTimeText(Date date)
{
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort));
    return format(formatter.get(), date);
}

std::string versionDayText(Date date, bool withYear)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status))
        return {};
    // The skeleton only names the wanted fields; the generator puts them in the locale's order
    // with its punctuation.
    auto pattern = generator->getBestPattern(withYear ? u"EEEEdMMMMy" : u"EEEEdMMMM", status);
    if (U_FAILURE(status))
        return {};
    icu::SimpleDateFormat formatter(pattern, icu::Locale::getDefault(), status);
    if (U_FAILURE(status))
        return {};
    return format(&formatter, date);
}

}
