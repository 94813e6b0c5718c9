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
        EXPECT_EQ(AdaptiveLayout::forWidth(entry.width), (AdaptiveLayout { entry.sidebarFolded, entry.outlineFits, entry.compact }));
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
