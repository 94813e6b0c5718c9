#include <EditorKit/SourceViewport.h>

#include <PlatformKit/VirtualClock.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace std::chrono_literals;

TEST(SourceViewportTest, HorizontalInsetCentresTheColumn)
{
    struct Case {
        double width;
        std::optional<int> columns;
        double digitWidth;
        double inset;
    };
    const Case cases[] = {
        { 1000, std::nullopt, 8, 16 },
        { 1000, 70, 8, 220 }, // (1000 - 560) / 2
        { 1001, 70, 8, 221 }, // 220.5 rounds away from zero
        { 500, 70, 8, 16 }, // narrower than the column
        { 0, 70, 8, 16 },
        { 600, 0, 8, 300 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.width);
        EXPECT_EQ(SourceViewport::horizontalInset(test.width, 16, test.columns, test.digitWidth), test.inset);
    }
}

TEST(SourceViewportTest, VerticalInsetFollowsCentringOrTheCoveringBar)
{
    EXPECT_EQ(SourceViewport::verticalInset(801, true, 56), 401);
    EXPECT_EQ(SourceViewport::verticalInset(20, true, 56), 16);
    EXPECT_EQ(SourceViewport::verticalInset(800, false, 56), 72);
    EXPECT_EQ(SourceViewport::verticalInset(800, false, 0), 16);
}

TEST(SourceViewportTest, CentringScrollIsClampedAndSkipsTinyMoves)
{
    struct Case {
        double caretMiddle, originY, visible, document, current;
        std::optional<double> scroll;
    };
    const Case cases[] = {
        { 1000, 16, 400, 5000, 0, 816 },
        { 100, 16, 400, 5000, 50, 0 }, // near the start: clamped at 0
        { 4900, 16, 400, 5000, 0, 4600 }, // near the end: document minus visible height
        { 1000, 16, 400, 5000, 816.4, std::nullopt }, // within half a point
        { 1000, 16, 400, 5000, 815.4, 816 },
        { 100, 0, 400, 300, 10, 0 }, // shorter than the view
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.caretMiddle);
        EXPECT_EQ(SourceViewport::centringScroll(test.caretMiddle, test.originY, test.visible, test.document, test.current),
            test.scroll);
    }
}

class SourceViewportTimingTest : public ::testing::Test {
protected:
    VirtualClock clock;
    SourceViewport viewport { clock };
    int reports = 0;
    void scroll()
    {
        viewport.boundsChanged([this] { ++reports; });
    }
};

TEST_F(SourceViewportTimingTest, ABurstOfScrollingGivesOneReportAfterTheLastMove)
{
    for (int i = 0; i < 5; ++i) {
        scroll();
        clock.advance(100ms);
    }
    EXPECT_EQ(reports, 0);
    clock.advance(20ms);
    EXPECT_EQ(reports, 1);
    clock.advance(1s);
    EXPECT_EQ(reports, 1);
}

// The view measuring a long text moves with the caret every frame, for minutes at tens of
// megabytes: its place was reported only once it stood still, so Split's reader never followed a
// Ctrl+End made meanwhile.
TEST_F(SourceViewportTimingTest, AViewThatKeepsMovingIsReportedAsItGoesAndOnceItStops)
{
    auto lastReport = clock.now();
    auto move = [&] {
        viewport.boundsChanged([&] {
            ++reports;
            lastReport = clock.now();
        });
    };
    for (int frame = 0; frame < 300; ++frame) {
        move();
        clock.advance(16ms);
        ASSERT_LE(clock.now() - lastReport, SourceViewport::longestReportWait + 16ms) << "frame " << frame;
    }
    EXPECT_GE(reports, 4);
    const int moving = reports;
    clock.advance(SourceViewport::reportDelay);
    EXPECT_EQ(reports, moving + 1);
    clock.advance(5s);
    EXPECT_EQ(reports, moving + 1);
}

TEST_F(SourceViewportTimingTest, NoReportWhileTheEditorScrollsItself)
{
    viewport.didCentre();
    scroll();
    clock.advance(399ms);
    scroll();
    clock.advance(1s);
    EXPECT_EQ(reports, 0);
    scroll();
    clock.advance(120ms);
    EXPECT_EQ(reports, 1);

    // A report already waiting is dropped when a centring scroll happens before it is due.
    scroll();
    clock.advance(50ms);
    viewport.didCentre();
    clock.advance(1s);
    EXPECT_EQ(reports, 1);
}

TEST_F(SourceViewportTimingTest, ScrollToCancelsTheReportAndCorrectsOnce)
{
    scroll();
    int checks = 0;
    int reveals = 0;
    bool offTarget = true;
    viewport.didScrollTo([&] { ++checks; return offTarget; }, [&] { ++reveals; offTarget = false; scroll(); });
    EXPECT_FALSE(viewport.hasPendingReport());
    scroll();
    clock.advance(59ms);
    EXPECT_EQ(checks, 0);
    clock.advance(1ms);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(reveals, 1);
    // The correction's own scrolling starts another quiet period.
    EXPECT_EQ(viewport.quietUntil(), clock.now() + 300ms);
    clock.advance(1s);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(checks, 1);

    viewport.didScrollTo([&] { ++checks; return false; }, [&] { ++reveals; });
    clock.advance(1s);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(reveals, 1);
}

}
}
