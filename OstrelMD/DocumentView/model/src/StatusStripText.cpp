/*
 * Builds the status strip's texts from the word count and the save state, with digits grouped by
 * ICU for the locale. The locale affects the number alone; the words stay English.
 */
#include <DocumentView/StatusStripText.h>

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace ostrel {

std::string formatInteger(std::int64_t number, const std::string& locale)
{
    // ICU reports failure through this status, which must start as success. On failure the number
    // is shown in plain digits.
    UErrorCode status = U_ZERO_ERROR;
    // An empty name selects ICU's default locale. In en_US, 1234567 becomes 1,234,567.
    const icu::Locale icuLocale = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icuLocale, status));
    if (U_FAILURE(status) || !format)
        return std::to_string(number);
    format->setGroupingUsed(true);
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(number), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

StatusStripText StatusStripText::make(std::optional<int> wordCount, const SaveState& state, const std::string& locale)
{
    StatusStripText text;
    // A count not made yet is not shown as none: "0 words" would be wrong about a long text.
    if (wordCount)
        text.words = formatInteger(*wordCount, locale) + (*wordCount == 1 ? " word" : " words");
    text.saveState = std::string(statusLabel(state));
    text.warns = state.kind == SaveState::Kind::conflict;
    return text;
}

}
