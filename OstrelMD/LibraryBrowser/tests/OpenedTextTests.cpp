/*
 * Checks how an opening time is worded relative to now, which texts count as the longest, and how
 * a card's subtitle joins a place with that wording. The expected texts are English, and ICU's
 * default locale is shared by the whole process, so each test switches it to en_US and puts the
 * former one back at the end. Times are measured from a fixed now, which keeps the results
 * independent of the clock.
 */
#include <LibraryBrowser/CardSubtitle.h>
#include <LibraryBrowser/OpenedText.h>

#include <unicode/locid.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace ostrel {
namespace {

using namespace std::chrono_literals;

TEST(OpenedTextTest, WrittenRelativeToNowByName)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale previous = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    auto now = Date(std::chrono::hours(24 * 20000));
    struct Case {
        std::optional<Date> opened;
        const char* text;
    };
    // Whole elapsed units count, rounded down: 30 hours hold one full day and give "yesterday", 50
    // hours hold two, and 400 days hold one year.
    const Case cases[] = {
        { std::nullopt, "" },
        { now, "now" },
        { now - 30s, "30 seconds ago" },
        { now - 3h, "3 hours ago" },
        { now - 30h, "yesterday" },
        { now - 50h, "2 days ago" },
        { now - std::chrono::hours(24 * 400), "last year" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(openedText(test.opened, now), test.text);
    }
    icu::Locale::setDefault(previous, status);
}

TEST(OpenedTextTest, TheLongestTextsOfEachUnitAreTheOnesAColumnMustFit)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale previous = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    auto texts = longestOpenedTexts();
    // These are the highest counts before the next unit takes over, such as 59 seconds or 11
    // months, with 99 as the largest for years. Future forms are needed too, since "in 59 seconds"
    // differs in width from "59 seconds ago". The order of the list does not matter.
    for (const char* text : { "59 seconds ago", "in 59 seconds", "59 minutes ago", "23 hours ago", "6 days ago",
             "4 weeks ago", "11 months ago", "99 years ago", "in 99 years" }) {
        SCOPED_TRACE(text);
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end());
    }
    icu::Locale::setDefault(previous, status);
}

TEST(OpenedTextTest, CardSubtitleJoinsPlaceAndOpeningLeavingOutEmptyOnes)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale previous = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    auto now = libraryDateFromSeconds(1'700'000'000);
    struct Case {
        const char* place;
        const char* location;
        std::optional<LibraryDate> opened;
        const char* subtitle;
    };
    // The place wins over the location, which steps in when the place is empty. The dot appears
    // when both sides have text.
    const Case cases[] = {
        { "Essays", "Notes", now - 3h, "Essays \u00B7 3 hours ago" },
        { "", "Notes", now - 3h, "Notes \u00B7 3 hours ago" },
        { "", "Notes", std::nullopt, "Notes" },
        { "", "", now - 3h, "3 hours ago" },
        { "", "", std::nullopt, "" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.subtitle);
        LibraryDocument document;
        document.place = test.place;
        document.location = test.location;
        document.openedAt = test.opened;
        EXPECT_EQ(cardSubtitle(document, Date(now)), test.subtitle);
    }
    icu::Locale::setDefault(previous, status);
}

}
}
