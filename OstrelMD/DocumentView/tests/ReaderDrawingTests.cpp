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
    drawing.presentationFailed(first);
    EXPECT_TRUE(drawing.waiting.get());
    drawing.presentationFailed(second);
    EXPECT_FALSE(drawing.waiting.get());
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
    drawing.handle(failed);
    EXPECT_TRUE(drawing.pageFailed.get());
    // The reader's page stays failed whatever the pane shows.
    drawing.present(documentOf("a", 10));
    drawing.reset();
    EXPECT_TRUE(drawing.pageFailed.get());
    drawing.retried();
    EXPECT_FALSE(drawing.pageFailed.get());
    drawing.handle(failed);
    drawing.handle(ReaderEvent { ReaderEvent::Ready {} });
    EXPECT_FALSE(drawing.pageFailed.get());
}

}
}
