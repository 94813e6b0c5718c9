/*
 * Turns the state of a running search, and the matches it finds, into lines for a person to read.
 * Numbers and dates go through ICU in the default locale and are converted to UTF-8 on the way
 * out. Lines that may not apply come back as an optional, so the caller can leave them out.
 */
#include <MovedAndMissing/SearchProgressText.h>

#include <MovedAndMissing/HomePaths.h>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace ostrel {

namespace {

std::string utf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

}

std::string SearchProgressText::formatted(std::int64_t number)
{
    // ICU calls do nothing when handed a status that already holds a failure, so it has to start
    // at U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
    // Without a usable formatter the count is still shown, as plain digits without grouping.
    if (U_FAILURE(status) || !format)
        return std::to_string(number);
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(number), text);
    return utf8(text);
}

std::string SearchProgressText::heading(std::string_view name)
{
    if (name.empty())
        return "Searching…";
    return "Searching “" + std::string(name) + "”…";
}

std::string SearchProgressText::counts(const SearchProgress& progress)
{
    std::string line = progress.checked == 1 ? "1 file checked" : formatted(progress.checked) + " files checked";
    line += ", ";
    // With no targets, found stands alone as a count. Otherwise 1200 checked, 2 found and 5
    // targets read "1,200 files checked, 2 of 5 missing files matched" in an English locale.
    if (progress.targets < 1) {
        line += progress.found == 1 ? "1 possible match" : formatted(progress.found) + " possible matches";
        return line;
    }
    line += formatted(progress.found) + " of " + formatted(progress.targets) + " ";
    line += progress.targets == 1 ? "missing file" : "missing files";
    line += " matched";
    return line;
}

std::string SearchProgressText::current(const SearchProgress& progress, std::string_view home)
{
    return abbreviatedPath(progress.current, home);
}

std::optional<std::string> SearchProgressText::waiting(const SearchProgress& progress,
    std::chrono::steady_clock::time_point now)
{
    // A wait of exactly two seconds still gives no line.
    if (!progress.openingSince || now - *progress.openingSince <= std::chrono::seconds(2))
        return std::nullopt;
    return "Waiting to open this folder. The system may be asking for permission in another window.";
}

std::optional<std::string> SearchProgressText::modified(const SearchMatch& match)
{
    if (!match.modified)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort));
    if (!format)
        return std::nullopt;
    icu::UnicodeString text;
    // UDate counts milliseconds, hence the factor of 1000.
    format->format(static_cast<UDate>(secondsSinceEpoch(*match.modified) * 1000.0), text, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return "Modified " + utf8(text);
}

}
