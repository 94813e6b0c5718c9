/*
 * Checks how TableColumnWidths::beside shares a table's width between the names and the Place,
 * Folder and Last Opened columns, in that order. The three have ideal widths adding up to 550 and
 * least widths adding up to 290. What the names leave over decides where between the two the
 * columns stand. When even the least widths would leave the names too little, columns drop to 0
 * from the left.
 */
#include <LibraryBrowser/TableColumnWidths.h>

#include <gtest/gtest.h>

#include <numeric>

namespace ostrel {
namespace {

TEST(TableColumnWidths, TheOtherColumnsGiveWayBeforeTheNamesAreCut)
{
    using Widths = std::array<int, 3>;
    struct Case {
        const char* what;
        int available;
        int nameNeed;
        Widths expected;
    };
    // In the halfway case 620 leaves 420 beside a name of 200, midway between 290 and 550, so each
    // column stands midway too: 130, 170 and 120.
    const Case cases[] = {
        { "not laid out yet", 0, 200, TableColumnWidths::ideal },
        { "wide: the names have more than they need", 1200, 200, TableColumnWidths::ideal },
        { "just wide enough", 750, 200, TableColumnWidths::ideal },
        { "halfway between the ideal and the least widths", 620, 200, { 130, 170, 120 } },
        { "narrow: the least widths", 490, 200, TableColumnWidths::least },
        { "a name wider than the table", 800, 2000, TableColumnWidths::least },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        Widths widths = TableColumnWidths::beside(item.available, item.nameNeed);
        EXPECT_EQ(widths, item.expected);
    }
}

TEST(TableColumnWidths, LastOpenedGivesWayNoFurtherThanItsLongestText)
{
    using Widths = std::array<int, 3>;
    struct Case {
        const char* what;
        int available;
        int openedNeed;
        Widths expected;
    };
    // A text of 150 is wider than both the least width 110 and the ideal 130, so it replaces them.
    // At 650 the columns get 450, and Place and Folder share the remaining 300.
    const Case cases[] = {
        { "a short text: the least width holds", 490, 60, TableColumnWidths::least },
        { "narrow: the column keeps its text's width", 530, 150, { 80, 100, 150 } },
        { "wide: a text wider than the ideal widens the column", 1200, 150, { 180, 240, 150 } },
        { "halfway: the others give way around it", 650, 150, { 130, 170, 150 } },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        EXPECT_EQ(TableColumnWidths::beside(item.available, 200, item.openedNeed), item.expected);
    }
}

TEST(TableColumnWidths, NarrowerStillPlaceThenFolderThenLastOpenedHideBeforeTheNamesGetTooLittle)
{
    using Widths = std::array<int, 3>;
    struct Case {
        const char* what;
        int available;
        int nameNeed;
        Widths expected;
    };
    // At 460 the three least widths would leave the name 170; without Place it gets 250. At 500
    // Folder and Last Opened share 250, a quarter of the way from their least sum 210 to their
    // ideal sum 370.
    const Case cases[] = {
        { "short names keep every column at its least", 390, 100, TableColumnWidths::least },
        { "a long name beside the sidebar: Place hides", 460, 360, { 0, 100, 110 } },
        { "Place hidden, the others give way between their widths", 500, 250, { 0, 135, 115 } },
        { "a long name in a phone-wide table: Folder hides too", 360, 360, { 0, 0, 110 } },
        { "too narrow for the name and a time: the name alone", 250, 360, { 0, 0, 0 } },
        { "a wide table keeps every column for the longest name", 800, 2000, TableColumnWidths::least },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        EXPECT_EQ(TableColumnWidths::beside(item.available, item.nameNeed), item.expected);
    }
}

TEST(TableColumnWidths, GivingWayTheColumnsLeaveTheNamesExactlyTheirRoom)
{
    // From the least widths' sum beside the names to the ideal widths' sum.
    for (int available = 510; available <= 770; available += 7) {
        SCOPED_TRACE(available);
        auto widths = TableColumnWidths::beside(available, 220);
        // Rounding the shares must neither lose nor add a unit: at 517 the columns get 297, and
        // the 7 above their least sum do not divide evenly.
        EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), available - 220);
        for (std::size_t column = 0; column < widths.size(); ++column) {
            EXPECT_GE(widths[column], TableColumnWidths::least[column]);
            EXPECT_LE(widths[column], TableColumnWidths::ideal[column]);
        }
    }
}

}
}
