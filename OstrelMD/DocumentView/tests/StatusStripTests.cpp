/*
 * Checks the texts that StatusStripText::make builds from an optional word count, a save state and
 * a locale: the grouped count with its singular or plural, the wording of the save state, the
 * warning flag, and the accessible label that joins count and state.
 */
#include <DocumentView/StatusStripText.h>

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <gtest/gtest.h>

#include <memory>

namespace ostrel {
namespace {

// What ICU itself makes of a number in a locale, for comparing against.
std::string icuInteger(std::int64_t number, const char* locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale(locale), status));
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(number), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

TEST(StatusStripTest, TheWordCountIsGroupedByTheLocale)
{
    struct Case {
        int count;
        const char* locale;
        const char* expected;
    };
    const Case cases[] = {
        { 0, "en_US", "0 words" },
        { 1, "en_US", "1 word" },
        { 1234, "en_US", "1,234 words" },
        { 1234, "de_DE", "1.234 words" },
        { 1234567, "de_DE", "1.234.567 words" },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(std::string(item.locale) + " " + std::to_string(item.count));
        auto text = StatusStripText::make(item.count, SaveState::saved(), item.locale);
        EXPECT_EQ(text.words, item.expected);
        // The literal above pins the exact text, while this holds the grouping to the ICU in use.
        // Only 1 takes the singular; 0 reads "0 words".
        EXPECT_EQ(text.words, icuInteger(item.count, item.locale) + (item.count == 1 ? " word" : " words"));
    }
}

// While the first count of a long text runs, the strip tells no count rather than "0 words".
TEST(StatusStripTest, NoCountYetShowsNoWords)
{
    // No count differs from a count of 0, which gives "0 words". The label then drops the comma
    // along with the count.
    auto text = StatusStripText::make(std::nullopt, SaveState::saved(), "en_US");
    EXPECT_EQ(text.words, "");
    EXPECT_EQ(text.saveState, "Saved");
    EXPECT_EQ(text.accessibleLabel(), "Saved");
}

TEST(StatusStripTest, OnlyAConflictIsAWarning)
{
    struct Case {
        SaveState state;
        const char* text;
        bool warns;
    };
    // A conflict reads and warns the same with or without a value in it. A failed save also starts
    // with "Not saved" but does not warn.
    const Case cases[] = {
        { SaveState::saved(), "Saved", false },
        { SaveState::edited(), "Edited", false },
        { SaveState::saving(), "Saving…", false },
        { SaveState::failed(), "Not saved", false },
        { SaveState::conflict(std::nullopt), "Not saved. The file changed on disk.", true },
        { SaveState::conflict("theirs"), "Not saved. The file changed on disk.", true },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.text);
        auto text = StatusStripText::make(3, item.state, "en_US");
        EXPECT_EQ(text.saveState, item.text);
        EXPECT_EQ(text.warns, item.warns);
        // The label puts the count before the state, as in "3 words, Saved" for the first row.
        EXPECT_EQ(text.accessibleLabel(), std::string("3 words, ") + item.text);
    }
}

}
}
