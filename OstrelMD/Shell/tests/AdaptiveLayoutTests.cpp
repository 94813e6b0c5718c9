#include <Shell/AdaptiveLayout.h>

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

TEST(AdaptiveLayout, ColumnsGiveWayAsTheWindowNarrows)
{
    struct Case {
        int width;
        bool sidebarFolded;
        bool outlineFits;
        bool compact;
    } cases[] = {
        { 1200, false, true, false },
        { 1040, false, true, false },
        { 1039, false, false, false },
        { 800, false, false, false },
        { 799, true, false, false },
        { 600, true, false, false },
        { 480, true, false, false },
        { 479, true, false, true },
        { 360, true, false, true },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.width);
        EXPECT_EQ(AdaptiveLayout::forWidth(entry.width),
            (AdaptiveLayout { entry.sidebarFolded, entry.outlineFits, entry.compact, entry.compact }));
    }
}

// Split's two halves, a wide banner or a larger text can need more than the widths the columns
// give way at: they give way wherever the columns would otherwise run past the window, its frame
// counted.
TEST(AdaptiveLayout, ColumnsGiveWayWhereWhatTheyHoldNeedsMore)
{
    // Split as a window of the usual text size fills it: a sidebar of 336 px, halves of 278 px
    // each, a banner of 375 px, the outline's column of 241 px, and a frame of 10 px.
    const ColumnNeeds split { 10, 336, 556, 241, 556 };
    // Read: the document asks for little, the banner for most.
    const ColumnNeeds read { 10, 336, 375, 241, 0 };
    // A larger text: the sidebar and the banner alone need more than the usual fold.
    const ColumnNeeds large { 10, 480, 500, 300, 0 };
    struct Case {
        const char* what;
        ColumnNeeds needs;
        int width;
        AdaptiveLayout layout;
    } cases[] = {
        { "split, room for the outline beside the halves", split, 1143, { false, true, false, false } },
        { "split, the outline goes first", split, 1142, { false, false, false, false } },
        { "split, room for the sidebar beside the halves", split, 902, { false, false, false, false } },
        { "split, the sidebar folds", split, 901, { true, false, false, false } },
        { "split, folded at the usual fold", split, 800, { true, false, false, false } },
        { "split, room for the halves side by side", split, 566, { true, false, false, false } },
        { "split, the halves stand one above the other", split, 565, { true, false, false, true } },
        { "split, compact", split, 479, { true, false, true, true } },
        { "read, the usual outline", read, 1040, { false, true, false, false } },
        { "read, the usual fold", read, 800, { false, false, false, false } },
        { "read, folded", read, 799, { true, false, false, false } },
        { "read, no halves to stack", read, 500, { true, false, false, false } },
        { "larger text, room for both", large, 1290, { false, true, false, false } },
        { "larger text, the outline goes", large, 1289, { false, false, false, false } },
        { "larger text, the sidebar folds", large, 989, { true, false, false, false } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        EXPECT_EQ(AdaptiveLayout::forWidth(entry.width, entry.needs), entry.layout);
    }
}

TEST(AdaptiveLayout, ACompactHeaderKeepsOnlyCloseOfTheWindowsButtons)
{
    struct Case {
        const char* layout;
        const char* compact;
    } cases[] = {
        { "menu:minimize,maximize,close", "menu:close" },
        { ":close", ":close" },
        { "close,minimize,maximize:", "close:" },
        { "icon,minimize:maximize,close", "icon:close" },
        { "minimize,maximize", "" },
        { "appmenu:minimize,spacer,close", "appmenu:spacer,close" },
        { "", "" },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(AdaptiveLayout::compactDecorationLayout(entry.layout), entry.compact) << entry.layout;
}

}
