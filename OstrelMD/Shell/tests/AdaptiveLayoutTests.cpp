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
    } cases[] = {
        { 1200, false, true },
        { 1040, false, true },
        { 1039, false, false },
        { 800, false, false },
        { 799, true, false },
        { 600, true, false },
        { 360, true, false },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.width);
        EXPECT_EQ(AdaptiveLayout::forWidth(entry.width), (AdaptiveLayout { entry.sidebarFolded, entry.outlineFits }));
    }
}

}
