#include "DocumentViewTestSupport.h"

namespace ostrel {
namespace {

using namespace testing;

class ReaderSessionTest : public PaneTest {
protected:
    void runTask(Task<void> task)
    {
        bool done = false;
        startDetached(std::move(task), [&](Outcome<void>) { done = true; });
        ASSERT_TRUE(settle([&] { return done; }));
    }
    void handle(ReaderEvent::Value value)
    {
        session.handle(ReaderEvent { std::move(value) });
        MainLoop::runPending();
    }
};

TEST_F(ReaderSessionTest, TheOutlineKeepsFourLevelsAndTheAnchorPicksTheCurrentHeading)
{
    handle(ReaderEvent::Outline { { { 1, "Top", "top", 2 }, { 5, "Deep", "deep", 3 }, { 2, "Next", "next", 10 },
        { 4, "Four", "four", 20 }, { 6, "Six", "six", 30 } } });
    ASSERT_EQ(session.headings.get().size(), 3u);
    EXPECT_EQ(session.headings.get()[2].id, "four");
    // No heading on line 0.
    EXPECT_EQ(session.currentHeadingID.get(), std::nullopt);

    struct Case {
        int line;
        std::optional<std::string> current;
    };
    const Case cases[] = { { 1, std::nullopt }, { 2, "top" }, { 9, "top" }, { 10, "next" }, { 100, "four" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        handle(ReaderEvent::Anchor { { c.line, 0.5 } });
        EXPECT_EQ(session.currentHeadingID.get(), c.current);
    }

    runTask(session.scrollToHeading("missing"));
    EXPECT_TRUE(reader.scrolls.empty());
    runTask(session.scrollToHeading("next"));
    EXPECT_EQ(session.currentHeadingID.get(), "next");
    ASSERT_EQ(reader.scrolls.size(), 1u);
    EXPECT_EQ(reader.scrolls[0].line, 10);
}

// A page that fails (its process ran out of memory, or it never loaded) tells no outline: the
// document it was given has none to show, rather than one the panel waits for.
TEST_F(ReaderSessionTest, AFailedPageIsAnEmptyOutlineOfItsDocument)
{
    const Uuid shown = Uuid::random();
    session.handle(ReaderEvent { ReaderEvent::Outline { { { 1, "Top", "top", 2 } } } }, shown);
    session.handle(ReaderEvent { ReaderEvent::Anchor { { 5, 0 } } });
    ASSERT_EQ(session.currentHeadingID.get(), "top");

    const Uuid failed = Uuid::random();
    session.handle(ReaderEvent { ReaderEvent::PageFailed {} }, failed);
    EXPECT_TRUE(session.headings.get().empty());
    EXPECT_EQ(session.headingsDocument.get(), failed);
    EXPECT_EQ(session.currentHeadingID.get(), std::nullopt);
}

// An outline made from a long document's text stands in for the page's, keeping the page's four
// levels, until the page tells that document's own; it never replaces one the page told.
TEST_F(ReaderSessionTest, AnOutlineMadeFromTheTextStandsOnlyUntilThePageTellsItsOwn)
{
    const Uuid shown = Uuid::random();
    session.showSourceOutline({ { 1, "Top", "top", 0 }, { 5, "Deep", "deep", 3 }, { 2, "Next", "next", 10 } }, shown);
    EXPECT_EQ(session.headingsDocument.get(), shown);
    EXPECT_EQ(session.headings.get(), (std::vector<RenderedHeading> { { 1, "Top", "top", 0 }, { 2, "Next", "next", 10 } }));
    EXPECT_EQ(session.currentHeadingID.get(), "top");
    handle(ReaderEvent::Anchor { { 12, 0 } });
    EXPECT_EQ(session.currentHeadingID.get(), "next");

    const std::vector<RenderedHeading> told { { 1, "Top", "top", 0 } };
    session.handle(ReaderEvent { ReaderEvent::Outline { told } }, shown);
    EXPECT_EQ(session.headings.get(), told);
    session.showSourceOutline({ { 1, "Other", "other", 0 } }, shown);
    EXPECT_EQ(session.headings.get(), told) << "made late, after the page told its own";

    session.clearOutline();
    session.showSourceOutline({ { 1, "Other", "other", 0 } }, shown);
    EXPECT_EQ(session.headings.get().size(), 1u);
    EXPECT_EQ(session.headings.get()[0].id, "other");
}

// An outline the page told with every heading listed is held as told, shared with the reader that
// keeps it: a long document's was held twice. One with headings left out is a list of its own.
TEST_F(ReaderSessionTest, AnOutlineListedWhollyIsHeldAsTold)
{
    const ReaderEvent whole { ReaderEvent::Outline { std::vector<RenderedHeading> { { 1, "Top", "top", 0 }, { 4, "Four", "four", 3 } } } };
    session.handle(whole);
    EXPECT_EQ(session.headings.get().shared(), std::get<ReaderEvent::Outline>(whole.value).shared);

    const ReaderEvent deep { ReaderEvent::Outline { std::vector<RenderedHeading> { { 1, "Top", "top", 0 }, { 5, "Deep", "deep", 3 } } } };
    session.handle(deep);
    EXPECT_NE(session.headings.get().shared(), std::get<ReaderEvent::Outline>(deep.value).shared);
    EXPECT_EQ(session.headings.get(), (std::vector<RenderedHeading> { { 1, "Top", "top", 0 } }));
}

// The page tells the same list after every render that kept its outline: the session takes it
// without a write, and takes it again once its outline was put away or replaced meanwhile.
TEST_F(ReaderSessionTest, TheSameOutlineToldAgainWritesNothing)
{
    const Uuid shown = Uuid::random();
    const ReaderEvent told { ReaderEvent::Outline { std::vector<RenderedHeading> { { 1, "Top", "top", 0 }, { 2, "Next", "next", 4 } } } };
    int writes = 0;
    auto watching = session.headings.observe([&](const std::vector<RenderedHeading>&) { ++writes; });
    session.handle(told, shown);
    EXPECT_EQ(writes, 1);
    session.handle(ReaderEvent { ReaderEvent::Anchor { { 5, 0 } } }, shown);
    EXPECT_EQ(session.currentHeadingID.get(), "next");
    session.handle(told, shown);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(session.currentHeadingID.get(), "next") << "a render keeps the reader's place";

    struct Case {
        const char* name;
        std::function<void()> meanwhile;
    };
    const Case cases[] = {
        { "the outline put away", [&] { session.clearOutline(); } },
        { "a failed page", [&] { session.handle(ReaderEvent { ReaderEvent::PageFailed {} }, shown); } },
        { "another written", [&] { session.headings.set({ { 1, "Other", "other", 0 } }); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.meanwhile();
        session.handle(told, shown);
        EXPECT_EQ(session.headings.get(), std::get<ReaderEvent::Outline>(told.value).headings());
        EXPECT_EQ(session.headingsDocument.get(), shown);
    }
}

// The page tells its outline after every render, and a render keeps the reader where it stands:
// the heading read there stays current, also one far below the first (an edit at the end of a
// long document marked its first heading). Another document, or one shown anew, starts at its top.
TEST_F(ReaderSessionTest, TheHeadingReadStaysCurrentAcrossTheOutlinesARenderTells)
{
    const Uuid shown = Uuid::random();
    const Uuid other = Uuid::random();
    const std::vector<RenderedHeading> list { { 1, "Big", "big", 0 }, { 2, "Near", "near", 2 }, { 2, "Far", "far", 5000 } };
    auto tell = [&](std::vector<RenderedHeading> headings, const Uuid& document) {
        session.handle(ReaderEvent { ReaderEvent::Outline { std::move(headings) } }, document);
    };
    auto readAt = [&](int line, const Uuid& document) {
        session.handle(ReaderEvent { ReaderEvent::Anchor { { line, 0 } } }, document);
    };
    tell(list, shown);
    ASSERT_EQ(session.currentHeadingID.get(), "big");

    struct Case {
        const char* name;
        std::function<void()> step;
        std::optional<std::string> current;
    };
    auto edited = list;
    edited.back().line += 1;
    edited.push_back({ 2, "Typed", "typed", 6000 });
    const Case cases[] = {
        { "read far down", [&] { readAt(5100, shown); }, "far" },
        { "the same outline told again", [&] { tell(list, shown); }, "far" },
        { "an edit's outline, a line further", [&] { tell(edited, shown); }, "far" },
        { "read at the end", [&] { readAt(6001, shown); }, "typed" },
        { "an outline made from an edit's text", [&] { session.showEditedOutline(edited, shown); }, "typed" },
        { "a heading chosen", [&] { runTask(session.scrollToHeading("near")); }, "near" },
        { "told again after the choice", [&] { tell(edited, shown); }, "near" },
        { "another document's outline", [&] { tell(list, other); }, "big" },
        { "read far in the other", [&] { readAt(5100, other); }, "far" },
        { "the first one's told again", [&] { tell(list, shown); }, "big" },
        { "read far, then put away", [&] { readAt(5100, shown); session.clearOutline(); }, std::nullopt },
        { "shown anew", [&] { tell(list, shown); }, "big" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.step();
        EXPECT_EQ(session.currentHeadingID.get(), c.current);
    }
}

TEST_F(ReaderSessionTest, FindSearchesStepsAndCloses)
{
    EXPECT_EQ(session.findStatus(), "");
    session.findQuery.set("heron");
    reader.findAnswer = FindResult { 0, -1 };
    runTask(session.runFind());
    EXPECT_EQ(session.findStatus(), "No matches");

    // A step with no matches searches afresh, and opens the bar.
    reader.findAnswer = FindResult { 12, 2 };
    runTask(session.findNext());
    EXPECT_TRUE(session.findShown.get());
    EXPECT_EQ(reader.finds.size(), 2u);
    EXPECT_EQ(reader.steps, 0);
    EXPECT_EQ(session.findStatus(), "3 of 12");
    runTask(session.findNext());
    EXPECT_EQ(reader.steps, 1);
    EXPECT_EQ(session.findStatus(), "4 of 12");

    // Escape closes the bar before it touches an updated banner.
    session.banner().set(Banner::updated(3));
    handle(ReaderEvent::Escape {});
    ASSERT_TRUE(settle([&] { return reader.findClears == 1; }));
    EXPECT_FALSE(session.findShown.get());
    EXPECT_EQ(session.findResult.get(), FindResult::none());
    EXPECT_EQ(session.findQuery.get(), "heron");
    EXPECT_EQ(session.banner().get(), Banner::updated(3));
    handle(ReaderEvent::Escape {});
    ASSERT_TRUE(settle([&] { return !session.banner().get(); }));
    EXPECT_EQ(reader.clears, 1);

    // Other banners stay.
    session.banner().set(Banner::moved("/old"));
    handle(ReaderEvent::Escape {});
    idle();
    EXPECT_EQ(session.banner().get(), Banner::moved("/old"));

    session.reset();
    EXPECT_EQ(session.banner().get(), std::nullopt);
    EXPECT_EQ(session.findQuery.get(), "");
    EXPECT_TRUE(session.headings.get().empty());
}

TEST_F(ReaderSessionTest, ABannerNotifiesOnlyWhenItChanges)
{
    int notified = 0;
    auto subscription = session.banner().observe([&](const auto&) { ++notified; });
    session.banner().set(Banner::updated(3));
    session.banner().set(Banner::updated(3));
    EXPECT_EQ(notified, 1);
    session.banner().set(Banner::updated(4));
    EXPECT_EQ(notified, 2);
}

}
}
