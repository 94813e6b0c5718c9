/*
 * Checks how an outline list is built from headings, how a choice in it reaches the reader, and
 * how the list scrolls to keep the marked row visible. Rows come from a pure function of the
 * headings, so they are compared whole. A choice goes through a ReaderSession that must have been
 * told the outline first, with a fake reader recording the scrolls. The scrolling is plain
 * arithmetic on positions and heights, with a virtual clock for the time-based hold, so no widgets
 * are needed.
 */
#include "ReaderToolsTestSupport.h"

#include <DocumentView/OutlineFollow.h>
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
    // The indent is 12 for each level below the shallowest heading: with level 2 shallowest, level
    // 4 gets (4 - 2) * 12 = 24.
    const std::vector<OutlineRow> expected {
        { "usage", "Usage", 2, 0, "Usage, heading level 2" },
        { "h-1", "Untitled", 3, 12, "Untitled, heading level 3" },
        { "flags", "Flags", 4, 24, "Flags, heading level 4" },
        { "notes", "Notes", 2, 0, "Notes, heading level 2" },
    };
    EXPECT_EQ(outlineRows(headings), expected);
    // Of the first ones only, indented as among all.
    const std::vector<OutlineRow> first { { "h-1", "Untitled", 3, 12, "Untitled, heading level 3" } };
    // Only "h-1" is listed, yet its indent is 12, not 0, because the unlisted "Notes" at level 2
    // still counts as shallowest.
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
    // The count taken inside the callback is 1, so the scroll has already been requested when the
    // host hears.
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
    // Unlike no choice at all, an unknown id still calls the host.
    chooseHeading(session, std::string("gone"), [&] { ++selects; });
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(reader.scrolls.size(), 1u);
    EXPECT_EQ(session.currentHeadingID.get(), "usage");
}


// The list shows 0-300 of a 2000 high outline, rows 30 high unless said.
TEST(OutlineFollowTest, TheMarkedRowComesIntoViewUnlessAPersonScrollsTheList)
{
    VirtualClock clock;
    OutlineFollow follow(clock);
    struct Case {
        const char* what;
        double top;
        double rowTop;
        double rowHeight;
        std::optional<double> to;
    };
    // Centring gives 1200 + 30 / 2 - 300 / 2 = 1065, and the result is clamped to 0 through 2000 -
    // 300 = 1700. A row cut at the bottom moves the list just enough: 290 + 30 - 300 = 20.
    const Case cases[] = {
        { "shown whole: the list stays", 0, 120, 30, std::nullopt },
        { "at the bottom edge, whole", 0, 270, 30, std::nullopt },
        { "far below: to the middle", 0, 1200, 30, 1065 },
        { "far above: to the middle", 1500, 300, 30, 165 },
        { "cut at the bottom edge: only comes in", 0, 290, 30, 20 },
        { "cut at the top edge: only comes in", 400, 390, 30, 390 },
        { "near the start: the list goes no higher than its top", 900, 20, 30, 0 },
        { "near the end: no lower than its end", 0, 1980, 20, 1700 },
        { "taller than the page: from its start", 0, 900, 400, 900 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(follow.follow(test.top, 300, test.rowTop, test.rowHeight, 2000), test.to);
    }
    // Not laid out yet: nothing to go by.
    EXPECT_EQ(follow.follow(0, 0, 1200, 30, 2000), std::nullopt);
    EXPECT_EQ(follow.follow(0, 300, 1200, 0, 2000), std::nullopt);

    // A person scrolled the list: it is theirs for a while, then follows the marking again.
    follow.personScrolled();
    // The hold ends exactly at personHold: one millisecond short still blocks.
    clock.advance(OutlineFollow::personHold - std::chrono::milliseconds(1));
    EXPECT_EQ(follow.follow(0, 300, 1200, 30, 2000), std::nullopt);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(follow.follow(0, 300, 1200, 30, 2000), 1065);
}

}
}
