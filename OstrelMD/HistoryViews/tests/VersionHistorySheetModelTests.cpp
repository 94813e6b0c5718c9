/*
 * Drives the version history sheet's model from loading to restoring, naming and copying, with a
 * fake page in place of the real reader view. The fixture writes the history, makeSheet wires the
 * model to it, and the sheet builds its page through a factory that leaves a raw pointer in the
 * test. Much of the model's work finishes later on the main loop, so the tests wait for a
 * condition before they check a result. Restores go through restoreAction, which either reports a
 * canned message or really writes the file.
 */
#include "HistoryViewsFixture.h"

#include <HistoryViews/VersionHistorySheetModel.h>

namespace ostrel::testing {
namespace {

// Records what the sheet asks of its reader page. A page drawing a document shows it unmarked;
// given a clock, it takes a second to draw.
class FakePage : public VersionPreviewPage {
public:
    // The document is recorded before the wait and the marks are dropped after it. A test can thus
    // see that a drawing has begun, and marks set during the drawing are wiped when it ends.
    Task<void> present(ReaderDocument document) override
    {
        presented.push_back(std::move(document));
        if (drawingClock)
            co_await sleepFor(*drawingClock, std::chrono::seconds(1));
        marks.reset();
    }
    Task<void> clearChanges() override
    {
        ++clears;
        marks.reset();
        co_return;
    }
    Task<void> markChanges(std::vector<LineRange> lines) override
    {
        marks = std::move(lines);
        co_return;
    }

    // When null, present() finishes without suspending. When set, the drawing ends only after this
    // clock has moved on by a second.
    Clock* drawingClock = nullptr;
    std::vector<ReaderDocument> presented;
    int clears = 0;
    // No value means the page is unmarked, which differs from being given an empty list of lines.
    std::optional<std::vector<LineRange>> marks;
};

class SheetTest : public HistoryFixture {
protected:
    // The callbacks capture the fixture, so a sheet must not outlive the test that made it. A
    // sheet made without an editor has nothing to save on opening.
    std::unique_ptr<VersionHistorySheetModel> makeSheet(std::optional<VersionHistorySheetModel::Editor> editor = std::nullopt)
    {
        auto sheet = std::make_unique<VersionHistorySheetModel>(access, settings, location, std::move(editor),
            [this](FileVersion version) { return restoreAction(std::move(version)); },
            [this] {
                // The raw pointer is taken before ownership passes to the sheet, so page is valid
                // only while the sheet keeps that object. The clock is read here, when the page is
                // made, so a test that wants slow drawing sets pageDrawingClock beforehand.
                auto made = std::make_unique<FakePage>();
                made->drawingClock = pageDrawingClock;
                page = made.get();
                return made;
            });
        return sheet;
    }
    void openAndSettle(VersionHistorySheetModel& sheet)
    {
        sheet.open();
        // An empty history never shows a version, so loading alone ends the wait in that case. A
        // failed ASSERT here leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(MainLoop::runUntil([&] { return sheet.loaded() && (sheet.versions().empty() || sheet.shown()); }));
        MainLoop::runPending();
    }
    // Returns no value on success and the message to show otherwise. A canned failure returns
    // before the file is touched, while a thrown error is turned into text here so that it does
    // not escape into the sheet. The attempt is counted in both cases.
    Task<std::optional<std::string>> restoreAction(FileVersion version)
    {
        ++restores;
        if (restoreFailure)
            co_return restoreFailure;
        try {
            co_await operations.restore(std::move(version), location, nullptr);
        } catch (...) {
            co_return restoreFailureMessage(std::current_exception());
        }
        co_return std::nullopt;
    }

    VersionOperations operations { access };
    FakePage* page = nullptr;
    Clock* pageDrawingClock = nullptr;
    int restores = 0;
    std::optional<std::string> restoreFailure;
};

TEST_F(SheetTest, OpeningSelectsAndPreviewsTheNewestWithItsChanges)
{
    save("a\nb\nc\n");
    auto middle = save("a\nB\nc\n");
    auto newest = save("a\nB\nc\nd\n");
    auto sheet = makeSheet();
    openAndSettle(*sheet);

    ASSERT_EQ(sheet->versions().size(), 3u);
    EXPECT_FALSE(sheet->showsMessage());
    EXPECT_EQ(sheet->selection(), newest.id);
    ASSERT_TRUE(sheet->shown());
    EXPECT_EQ(sheet->shown()->text, "a\nB\nc\nd\n");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->presented.back().identity, "history-" + newest.id.toString());
    EXPECT_EQ(page->presented.back().fileURL, file());
    ASSERT_TRUE(MainLoop::runUntil([&] { return page->marks.has_value(); }));
    EXPECT_EQ(*page->marks, (std::vector<LineRange> { { 3, 4 } }));
    EXPECT_TRUE(sheet->isShowingNewest());
    EXPECT_FALSE(sheet->restoreEnabled());
    EXPECT_EQ(sheet->restoreTitle(), "This Is the Current Version");
    EXPECT_EQ(sheet->previousVersion(newest.id)->id, middle.id);
}

TEST_F(SheetTest, TheChangesAreMarkedOnceThePageShowsTheVersion)
{
    save("a\nb\n");
    save("a\nb\nc\n");
    pageDrawingClock = &clock;
    auto sheet = makeSheet();
    sheet->open();
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->loaded() && sheet->shown(); }));
    // Marks sent while the page still draws the version would be lost with the drawing.
    EXPECT_FALSE(MainLoop::runUntil([&] { return page->marks.has_value(); }, 100000, std::chrono::milliseconds(500)));
    // This is exactly the second that FakePage sleeps, so the drawing ends and the marks can
    // follow. The added "c" is the third line, hence { 2, 3 }.
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(MainLoop::runUntil([&] { return page->marks.has_value(); }));
    EXPECT_EQ(*page->marks, (std::vector<LineRange> { { 2, 3 } }));
}

TEST_F(SheetTest, TheOldestVersionShowsNoMarksAndChangesCanBeSwitchedOff)
{
    auto oldest = save("one\n");
    save("two\n");
    auto sheet = makeSheet();
    openAndSettle(*sheet);
    ASSERT_TRUE(MainLoop::runUntil([&] { return page->marks.has_value(); }));

    sheet->setShowChanges(false);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !page->marks.has_value(); }));
    // The default passed here is true, so reading false proves that the choice was stored.
    EXPECT_FALSE(settings.boolValue(VersionHistorySheetModel::showChangesKey, true));
    sheet->setShowChanges(true);
    ASSERT_TRUE(MainLoop::runUntil([&] { return page->marks.has_value(); }));

    sheet->select(oldest.id);
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->shown() && sheet->shown()->version.id == oldest.id; }));
    // Pending work runs first, so that marks arriving late would be caught by the next check.
    MainLoop::runPending();
    EXPECT_FALSE(page->marks.has_value());
    EXPECT_FALSE(sheet->previousVersion(oldest.id));
    EXPECT_TRUE(sheet->restoreEnabled());
    EXPECT_EQ(sheet->restoreTitle(), "Restore This Version");
}

TEST_F(SheetTest, RestoringReloadsAndSelectsTheNewest)
{
    auto oldest = save("one\n");
    save("two\n");
    auto sheet = makeSheet();
    openAndSettle(*sheet);
    sheet->select(oldest.id);
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->restoreEnabled(); }));

    // The first call sets restoring() at once, so the second is ignored and restoreAction runs a
    // single time.
    sheet->restoreShown();
    sheet->restoreShown();
    EXPECT_TRUE(sheet->restoring());
    EXPECT_FALSE(sheet->restoreEnabled());
    ASSERT_TRUE(MainLoop::runUntil([&] { return !sheet->restoring(); }));
    MainLoop::runPending();
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(readText(file()), "one\n");
    // Two saved versions plus the one that the restore recorded at the front.
    ASSERT_EQ(sheet->versions().size(), 3u);
    EXPECT_EQ(sheet->selection(), sheet->versions().front().id);
    EXPECT_EQ(sheet->restoredFromVersion(sheet->versions().front())->id, oldest.id);
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->isShowingNewest(); }));
    EXPECT_EQ(sheet->restoreTitle(), "This Is the Current Version");
}

TEST_F(SheetTest, AFailedRestoreShowsItsMessageAndKeepsTheSelection)
{
    auto oldest = save("one\n");
    save("two\n");
    auto sheet = makeSheet();
    openAndSettle(*sheet);
    sheet->select(oldest.id);
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->restoreEnabled(); }));
    // Makes restoreAction return this text without calling the real restore, so the sheet alone is
    // under test.
    restoreFailure = "The file changed while restoring. Nothing was written. Try again.";

    sheet->restoreShown();
    ASSERT_TRUE(MainLoop::runUntil([&] { return !sheet->restoring(); }));
    EXPECT_EQ(sheet->message(), restoreFailure);
    EXPECT_EQ(sheet->selection(), oldest.id);
    sheet->dismissMessage();
    EXPECT_FALSE(sheet->message());
}

TEST_F(SheetTest, NamingTrimsAndRemoves)
{
    auto oldest = save("one\n");
    save("two\n");
    auto sheet = makeSheet();
    openAndSettle(*sheet);
    sheet->select(oldest.id);
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->shown() && sheet->shown()->version.id == oldest.id; }));

    sheet->beginNaming();
    ASSERT_TRUE(sheet->naming());
    EXPECT_EQ(sheet->nameText(), "");
    sheet->setNameText("  First draft \n");
    sheet->saveName(sheet->nameText());
    EXPECT_FALSE(sheet->naming());
    // Naming mode ends at once, but the shown version gets its name only after the save has gone
    // through, so the test waits for it.
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->shown()->version.name.has_value(); }));
    EXPECT_EQ(sheet->shown()->version.name, "First draft");
    EXPECT_EQ(sheet->selection(), oldest.id);

    sheet->beginNaming();
    EXPECT_EQ(sheet->nameText(), "First draft");
    // Passing no value removes the name, and the store is then read directly to confirm it.
    sheet->saveName(std::nullopt);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !sheet->shown()->version.name.has_value(); }));
    EXPECT_EQ(store->version(oldest.id)->name, std::nullopt);

    sheet->beginNaming();
    sheet->cancelNaming();
    EXPECT_FALSE(sheet->naming());
}

TEST_F(SheetTest, ACopyHoldsTheStoredBytes)
{
    // The text starts with a three-byte UTF-8 byte order mark and uses CRLF line ends. The copied
    // data keeps all of it, while textToCopy() drops the mark and leaves the line ends alone.
    std::string bytes = "\xEF\xBB\xBF# Title\r\nline\r\n";
    save(bytes);
    auto sheet = makeSheet();
    openAndSettle(*sheet);

    sheet->makeCopy();
    ASSERT_TRUE(sheet->copying());
    EXPECT_EQ(sheet->copyName().rfind("Notes ", 0), 0u);
    // Copying begins before the bytes have been read, so copying() has a value first and its data
    // fills in later.
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheet->copying()->data == bytes; }));
    EXPECT_EQ(sheet->textToCopy(), "# Title\r\nline\r\n");
    sheet->finishCopying();
    EXPECT_FALSE(sheet->copying());
}

TEST_F(SheetTest, OpeningSavesTheEditorOfThisDocumentFirst)
{
    int saves = 0;
    // The editor pairs a document's id with a way to save it. The counter is captured by reference
    // and declared before the sheet, so it outlives the callback.
    auto sheet = makeSheet(VersionHistorySheetModel::Editor { pointer, [&]() -> Task<void> {
                                                                ++saves;
                                                                co_return;
                                                            } });
    save("one\n");
    openAndSettle(*sheet);
    EXPECT_EQ(saves, 1);

    int otherSaves = 0;
    // A random id belongs to another document, so opening this sheet must leave that editor
    // unsaved.
    auto other = makeSheet(VersionHistorySheetModel::Editor { Uuid::random(), [&]() -> Task<void> {
                                                                ++otherSaves;
                                                                co_return;
                                                            } });
    openAndSettle(*other);
    EXPECT_EQ(otherSaves, 0);
}

TEST_F(SheetTest, AnEmptyHistoryShowsTheMessage)
{
    auto sheet = makeSheet();
    // Before loading, an empty list does not yet mean an empty history, so no message is shown.
    EXPECT_FALSE(sheet->showsMessage());
    openAndSettle(*sheet);
    EXPECT_TRUE(sheet->showsMessage());
    EXPECT_FALSE(sheet->shown());
}

class SheetWithoutStoreTest : public HistoryFixture {
protected:
    SheetWithoutStoreTest()
        : HistoryFixture(false)
    {
    }
};

TEST_F(SheetWithoutStoreTest, IsUnavailableAtOnce)
{
    // The message is there straight after construction, without open() or a turn of the main loop,
    // so empty callbacks are enough.
    VersionHistorySheetModel sheet(access, settings, location, std::nullopt, {}, {});
    EXPECT_TRUE(sheet.showsMessage());
    EXPECT_FALSE(sheet.hasStore());
}

}
}
