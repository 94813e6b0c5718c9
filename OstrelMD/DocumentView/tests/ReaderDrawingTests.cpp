#include <DocumentView/ReaderDrawing.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

ReaderDocument documentOf(std::string identity, std::size_t size, char fill = 'x')
{
    return ReaderDocument { std::string(size, fill), std::move(identity), std::filesystem::path("/notes/a.md") };
}

constexpr std::size_t longSize = ReaderDrawing::longDocument;

TEST(ReaderDrawing, ALongNewDocumentIsWaitedForUntilItsStartIsOnScreen)
{
    struct Case {
        const char* name;
        ReaderEvent event;
    };
    const Case cases[] = {
        { "its first screen", ReaderEvent { ReaderEvent::FirstScreen { 1 } } },
        { "the whole rendered", ReaderEvent { ReaderEvent::Rendered { 1 } } },
        { "a render done, however it went", ReaderEvent { ReaderEvent::Outline {} } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ReaderDrawing drawing;
        drawing.present(documentOf("a", longSize));
        EXPECT_TRUE(drawing.waiting.get());
        // Other reports say nothing of the drawing.
        drawing.handle(ReaderEvent { ReaderEvent::Anchor { { 3, 0.5 } } });
        EXPECT_TRUE(drawing.waiting.get());
        drawing.handle(test.event);
        EXPECT_FALSE(drawing.waiting.get());
    }
}

TEST(ReaderDrawing, ShortDocumentsAndNewVersionsOfTheShownOneWaitForNothing)
{
    ReaderDrawing drawing;
    drawing.present(documentOf("a", longSize - 1));
    EXPECT_FALSE(drawing.waiting.get());
    // An edit or a change on disk of the document shown is drawn over it.
    drawing.present(documentOf("a", 2 * longSize));
    EXPECT_FALSE(drawing.waiting.get());
    drawing.present(documentOf("b", longSize));
    EXPECT_TRUE(drawing.waiting.get());
}

TEST(ReaderDrawing, OnlyAFailureOfTheNewestPresentationEndsTheWait)
{
    ReaderDrawing drawing;
    const int first = drawing.present(documentOf("a", longSize));
    const int second = drawing.present(documentOf("b", longSize));
    drawing.presentationEnded(first, /*failed=*/true);
    EXPECT_TRUE(drawing.waiting.get());
    drawing.presentationEnded(second, /*failed=*/true);
    EXPECT_FALSE(drawing.waiting.get());
}

// A long document is chosen while the reader still draws another: that one's reports say nothing
// of the newest, whose start is not on screen yet.
TEST(ReaderDrawing, ReportsOfAnEarlierPresentationStillUnderWayAreThatOnes)
{
    ReaderDrawing drawing;
    const int first = drawing.present(documentOf("a", longSize));
    const int second = drawing.present(documentOf("b", longSize));
    drawing.handle(ReaderEvent { ReaderEvent::Outline {} });
    EXPECT_TRUE(drawing.waiting.get());
    drawing.presentationEnded(first, /*failed=*/false);
    drawing.handle(ReaderEvent { ReaderEvent::FirstScreen { 2 } });
    EXPECT_FALSE(drawing.waiting.get());
    drawing.presentationEnded(second, /*failed=*/false);
}

TEST(ReaderDrawing, KnowsTheDocumentItPresentedWithoutKeepingItsText)
{
    ReaderDrawing drawing;
    auto a = documentOf("a", 100);
    EXPECT_FALSE(drawing.isPresented(a));
    drawing.present(a);
    EXPECT_TRUE(drawing.isPresented(a));
    EXPECT_FALSE(drawing.isPresented(documentOf("a", 100, 'y')));
    EXPECT_FALSE(drawing.isPresented(documentOf("a", 101)));
    EXPECT_FALSE(drawing.isPresented(documentOf("b", 100)));
    drawing.reset();
    EXPECT_FALSE(drawing.isPresented(a));
    EXPECT_FALSE(drawing.waiting.get());
}

TEST(ReaderDrawing, AFailedPageIsToldUntilItIsTriedAgainOrBecomesReady)
{
    ReaderDrawing drawing;
    const ReaderEvent failed { ReaderEvent::PageFailed {} };
    drawing.presentationEnded(drawing.present(documentOf("a", 10)), /*failed=*/false);
    drawing.handle(failed);
    EXPECT_TRUE(drawing.pageFailed.get());
    // The failure stands for a new version, and goes while the pane shows nothing, until the
    // reader, given the document again, says it failed.
    drawing.presentationEnded(drawing.present(documentOf("a", 10, 'y')), /*failed=*/false);
    EXPECT_TRUE(drawing.pageFailed.get());
    drawing.reset();
    EXPECT_FALSE(drawing.pageFailed.get());
    const int again = drawing.present(documentOf("a", 10, 'y'));
    drawing.presentationEnded(again, /*failed=*/false);
    drawing.pageFailedAfter(again, /*failed=*/true);
    EXPECT_TRUE(drawing.pageFailed.get());
    EXPECT_FALSE(drawing.waiting.get());
    drawing.retried();
    EXPECT_FALSE(drawing.pageFailed.get());
    drawing.handle(failed);
    drawing.handle(ReaderEvent { ReaderEvent::Ready {} });
    EXPECT_FALSE(drawing.pageFailed.get());
    // A long document the page fails for is waited for no more: the loading cover would hide the failure.
    ReaderDrawing failing;
    failing.present(documentOf("b", longSize));
    ASSERT_TRUE(failing.waiting.get());
    failing.handle(failed);
    EXPECT_FALSE(failing.waiting.get());
    EXPECT_TRUE(failing.pageFailed.get());
}

// The pane went empty (Back to a list) and the same long document is chosen again: the reader
// still holds it and draws nothing anew, so nothing is waited for. Another one is.
TEST(ReaderDrawing, TheDocumentTheReaderStillHoldsIsNotWaitedForAgain)
{
    ReaderDrawing drawing;
    auto a = documentOf("a", longSize);
    drawing.present(a);
    drawing.handle(ReaderEvent { ReaderEvent::FirstScreen { 1 } });
    drawing.reset();
    EXPECT_FALSE(drawing.isPresented(a)) << "the pane presents it again";
    drawing.present(a);
    EXPECT_FALSE(drawing.waiting.get());
    drawing.reset();
    drawing.present(documentOf("b", longSize));
    EXPECT_TRUE(drawing.waiting.get());
}

// The pane's reader comes on screen after the document is loaded: a long new document is waited
// for from then, so the page the reader still shows never stands under it.
TEST(ReaderDrawing, ADocumentExpectedBeforeTheReaderIsOnScreenIsWaitedForFromThen)
{
    ReaderDrawing drawing;
    drawing.presentationEnded(drawing.present(documentOf("a", 10)), /*failed=*/false);
    drawing.reset();
    drawing.expect(documentOf("a", longSize));
    EXPECT_FALSE(drawing.waiting.get()) << "a version of the document the reader holds";
    drawing.expect(documentOf("b", longSize - 1));
    EXPECT_FALSE(drawing.waiting.get());
    auto b = documentOf("b", longSize);
    drawing.expect(b);
    EXPECT_TRUE(drawing.waiting.get());
    EXPECT_FALSE(drawing.isPresented(b));
    drawing.present(b);
    EXPECT_TRUE(drawing.waiting.get());
    drawing.handle(ReaderEvent { ReaderEvent::FirstScreen { 1 } });
    EXPECT_FALSE(drawing.waiting.get());
}

// One document's failure never shows under another: the next one is waited for from the moment
// it goes to the reader, long or short, until it is drawn or the reader says that it failed too
// (it says so once, and does not again for a document it refuses at once).
TEST(ReaderDrawing, AnotherDocumentAfterAFailedPageIsWaitedForUntilItIsDrawnOrFailsToo)
{
    const ReaderEvent failed { ReaderEvent::PageFailed {} };
    struct Case {
        const char* name;
        // Whether the reader's page has failed once the presentation ended.
        bool failedAfter;
        std::optional<ReaderEvent> report;
        bool waiting;
        bool pageFailed;
    };
    const Case cases[] = {
        { "drawn in a page loaded again", false, ReaderEvent { ReaderEvent::FirstScreen { 2 } }, false, false },
        { "still loading", false, std::nullopt, true, false },
        { "refused at once", true, std::nullopt, false, true },
        { "failed after a while", false, failed, false, true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ReaderDrawing drawing;
        drawing.presentationEnded(drawing.present(documentOf("a", longSize)), /*failed=*/false);
        drawing.handle(failed);
        const int next = drawing.present(documentOf("b", 10));
        EXPECT_FALSE(drawing.pageFailed.get());
        EXPECT_TRUE(drawing.waiting.get());
        drawing.presentationEnded(next, /*failed=*/false);
        drawing.pageFailedAfter(next, test.failedAfter);
        if (test.report)
            drawing.handle(*test.report);
        EXPECT_EQ(drawing.waiting.get(), test.waiting);
        EXPECT_EQ(drawing.pageFailed.get(), test.pageFailed);
    }
    // Chosen after Back, with no failure shown meanwhile, it is waited for as well.
    ReaderDrawing afterBack;
    afterBack.presentationEnded(afterBack.present(documentOf("a", 10)), /*failed=*/false);
    afterBack.handle(failed);
    afterBack.reset();
    EXPECT_FALSE(afterBack.pageFailed.get());
    afterBack.present(documentOf("b", 10));
    EXPECT_TRUE(afterBack.waiting.get());
    afterBack.handle(ReaderEvent { ReaderEvent::Ready {} });
    afterBack.handle(ReaderEvent { ReaderEvent::FirstScreen { 2 } });
    EXPECT_FALSE(afterBack.waiting.get());
    afterBack.reset();
    afterBack.present(documentOf("c", 10));
    EXPECT_FALSE(afterBack.waiting.get()) << "a short document once the page is ready again";

    // Expected before the reader is on screen, it is waited for too, and then as it goes to it.
    ReaderDrawing drawing;
    drawing.handle(failed);
    drawing.expect(documentOf("b", 10));
    EXPECT_FALSE(drawing.pageFailed.get());
    EXPECT_TRUE(drawing.waiting.get());
    drawing.present(documentOf("b", 10));
    EXPECT_TRUE(drawing.waiting.get());
}

// The failed document's page is loaded again for a new version (its file changed): that version
// is waited for, and a failure of it is told again.
TEST(ReaderDrawing, ANewVersionOfAFailedDocumentIsWaitedForWhileThePageLoadsAgain)
{
    ReaderDrawing drawing;
    drawing.presentationEnded(drawing.present(documentOf("a", 10)), /*failed=*/false);
    drawing.handle(ReaderEvent { ReaderEvent::PageFailed {} });
    const int again = drawing.present(documentOf("a", 20));
    drawing.presentationEnded(again, /*failed=*/false);
    drawing.pageFailedAfter(again, /*failed=*/false);
    EXPECT_FALSE(drawing.pageFailed.get());
    EXPECT_TRUE(drawing.waiting.get());
    drawing.handle(ReaderEvent { ReaderEvent::PageFailed {} });
    EXPECT_TRUE(drawing.pageFailed.get());
    EXPECT_FALSE(drawing.waiting.get());
    // An earlier presentation's end says nothing of the page now.
    const int first = drawing.present(documentOf("a", 30));
    const int second = drawing.present(documentOf("a", 40));
    drawing.pageFailedAfter(first, /*failed=*/false);
    EXPECT_TRUE(drawing.pageFailed.get());
    drawing.pageFailedAfter(second, /*failed=*/false);
    EXPECT_FALSE(drawing.pageFailed.get());
}

}
}
