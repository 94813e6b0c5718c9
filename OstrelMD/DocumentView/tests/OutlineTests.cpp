#include "ReaderToolsTestSupport.h"

#include <DocumentView/OutlineRows.h>

#include <RenderKit/ReaderEvent.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace testing;

TEST(OutlineRowsTest, RowsAreIndentedBelowTheShallowestHeading)
{
    const std::vector<RenderedHeading> headings {
        { 2, "Usage", "usage", 1 },
        { 3, "", "h-1", 4 },
        { 4, "Flags", "flags", 9 },
        { 2, "Notes", "notes", 20 },
    };
    const std::vector<OutlineRow> expected {
        { "usage", "Usage", 2, 0, "Usage, heading level 2" },
        { "h-1", "Untitled", 3, 12, "Untitled, heading level 3" },
        { "flags", "Flags", 4, 24, "Flags, heading level 4" },
        { "notes", "Notes", 2, 0, "Notes, heading level 2" },
    };
    EXPECT_EQ(outlineRows(headings), expected);
    // Of the first ones only, indented as among all.
    const std::vector<OutlineRow> first { { "h-1", "Untitled", 3, 12, "Untitled, heading level 3" } };
    EXPECT_EQ(outlineRows(std::vector<RenderedHeading>(headings.begin() + 1, headings.end()), 1), first);
    EXPECT_TRUE(outlineRows({}).empty());
}

TEST(OutlineRowsTest, ChoosingAHeadingTellsTheHostBeforeTheReaderHasScrolled)
{
    SearchingReader reader;
    ReaderSession session(reader);
    const std::vector<RenderedHeading> headings { { 1, "Top", "top", 0 }, { 2, "Usage", "usage", 7 } };
    session.handle(ReaderEvent { ReaderEvent::Outline { headings } });
    ASSERT_EQ(session.currentHeadingID.get(), "top");

    std::vector<std::string> seen;
    chooseHeading(session, std::string("usage"), [&] {
        seen.push_back("select");
        seen.push_back(std::to_string(reader.scrolls.size()));
    });
    EXPECT_EQ(seen, (std::vector<std::string> { "select", "1" }));
    EXPECT_EQ(session.currentHeadingID.get(), "usage");
    ASSERT_EQ(reader.scrolls.size(), 1u);
    EXPECT_EQ(reader.scrolls[0].line, 7);

    // No row chosen, or a heading that is not in the outline: nothing moves.
    int selects = 0;
    chooseHeading(session, std::nullopt, [&] { ++selects; });
    EXPECT_EQ(selects, 0);
    chooseHeading(session, std::string("gone"), [&] { ++selects; });
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(reader.scrolls.size(), 1u);
    EXPECT_EQ(session.currentHeadingID.get(), "usage");
}

}
}
