/*
 * Pins the strings that stand for the library view styles and sidebar tabs, along with the tab
 * titles. A known style string must parse to its style and come back unchanged, while an unknown
 * one gives nullopt. Matching is exact: "list" is accepted and "List" is refused.
 */
#include <LibraryBrowser/LibraryViewStyle.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(LibraryViewStyle, RawValues)
{
    struct Case {
        const char* raw;
        std::optional<LibraryViewStyle> style;
    } cases[] = {
        { "cards", LibraryViewStyle::cards },
        { "previews", LibraryViewStyle::previews },
        { "list", LibraryViewStyle::list },
        { "List", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.raw);
        EXPECT_EQ(libraryViewStyleFromRawValue(testCase.raw), testCase.style);
        // The refused strings have no style to turn back, so dereferencing is limited to the rows
        // that hold one.
        if (testCase.style) {
            EXPECT_EQ(rawValue(*testCase.style), testCase.raw);
        }
    }
}

TEST(SidebarTab, RawValuesAndTitles)
{
    EXPECT_EQ(sidebarTabFromRawValue("recents"), SidebarTab::recents);
    EXPECT_EQ(sidebarTabFromRawValue("folders"), SidebarTab::folders);
    EXPECT_EQ(sidebarTabFromRawValue("library"), SidebarTab::library);
    EXPECT_EQ(sidebarTabFromRawValue("projects"), std::nullopt);
    EXPECT_EQ(title(SidebarTab::library), "Library");
    EXPECT_EQ(title(SidebarTab::recents), "Recents");
    EXPECT_EQ(title(SidebarTab::folders), "Folders");
}

}
}
