#include <DocumentView/NavigationHistory.h>
#include <FileCommands/OpenFolder.h>
#include <DocumentView/ScrollSync.h>
#include <DocumentView/WindowState.h>

#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <set>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using Step = NavigationHistory::Step;

TEST(NavigationHistoryTest, FollowsATableOfVisitsAndSteps)
{
    const Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random(), d = Uuid::random();
    std::set<Uuid> removed;
    auto canShow = [&](const Uuid& id) { return !removed.contains(id); };
    struct Case {
        const char* name;
        std::function<void(NavigationHistory&)> act;
        std::vector<Uuid> back;
        std::optional<Uuid> current;
        std::vector<Uuid> forward;
    };
    NavigationHistory history;
    const Case steps[] = {
        { "first visit", [&](auto& h) { EXPECT_TRUE(h.visit(a)); }, {}, a, {} },
        { "same id again", [&](auto& h) { EXPECT_FALSE(h.visit(a)); }, {}, a, {} },
        { "two more", [&](auto& h) {
              h.visit(b);
              h.visit(c);
          }, { a, b }, c, {} },
        { "back twice", [&](auto& h) {
              EXPECT_EQ(h.step(Step::back, canShow), b);
              EXPECT_EQ(h.step(Step::back, canShow), a);
          },
            {}, a, { c, b } },
        { "back at the start", [&](auto& h) { EXPECT_EQ(h.step(Step::back, canShow), std::nullopt); }, {}, a, { c, b } },
        { "forward", [&](auto& h) { EXPECT_EQ(h.step(Step::forward, canShow), b); }, { a }, b, { c } },
        { "a new visit empties forward", [&](auto& h) { h.visit(d); }, { a, b }, d, {} },
        { "a removed document is skipped and dropped",
            [&](auto& h) {
                removed.insert(b);
                EXPECT_EQ(h.step(Step::back, canShow), a);
            }, {}, a, { d } },
        { "no id means Home", [&](auto& h) { h.visit(std::nullopt); }, { a }, NavigationHistory::homeID(), {} },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(history);
        EXPECT_EQ(history.back, step.back);
        EXPECT_EQ(history.current, step.current);
        EXPECT_EQ(history.forward, step.forward);
    }
    EXPECT_EQ(NavigationHistory::homeID().toString(), "00000000-0000-4000-8000-00000000F00D");
}

TEST(NavigationHistoryTest, StepsOverIdsEqualToTheCurrentOneAndKeepsAHundred)
{
    const Uuid a = Uuid::random(), b = Uuid::random();
    NavigationHistory history;
    history.back = { b, a, a };
    history.current = a;
    EXPECT_EQ(history.step(Step::back, nullptr), b);
    EXPECT_TRUE(history.back.empty());
    EXPECT_EQ(history.forward, std::vector<Uuid> { a });

    std::vector<Uuid> list;
    std::vector<Uuid> pushed;
    for (int index = 0; index < 101; ++index) {
        pushed.push_back(Uuid::random());
        NavigationHistory::push(pushed.back(), list);
    }
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list.front(), pushed[1]);
    EXPECT_EQ(list.back(), pushed[100]);
}

// A scroll coupling on a clock of its own, recording where it sends each half.
struct ScrollSyncTest : ::testing::Test {
    ScrollSyncTest()
    {
        sync.scrollEditor = [this](std::int64_t line) { editorLines.push_back(line); };
        sync.scrollReader = [this](ReaderAnchor anchor) {
            EXPECT_EQ(anchor.offset, 0);
            readerLines.push_back(anchor.line);
        };
    }

    VirtualClock clock;
    ScrollSync sync { clock };
    std::vector<std::int64_t> editorLines;
    std::vector<int> readerLines;
};

TEST_F(ScrollSyncTest, TheSideThatMovesFirstLeadsForSixTenthsOfASecond)
{
    // Off: nothing moves and no quiet period starts.
    auto quiet = sync.quietEditorUntil();
    sync.readerDidScroll(4);
    sync.editorDidScroll(5);
    EXPECT_TRUE(editorLines.empty() && readerLines.empty());
    EXPECT_EQ(sync.quietEditorUntil(), quiet);

    sync.isEnabled = true;
    sync.readerDidScroll(10);
    EXPECT_EQ(editorLines, std::vector<std::int64_t> { 10 });
    clock.advance(599ms);
    sync.editorDidScroll(11);
    EXPECT_TRUE(readerLines.empty());
    clock.advance(1ms);
    sync.editorDidScroll(12);
    EXPECT_EQ(readerLines, std::vector<int> { 12 });
    // Now the reader's echo is ignored.
    sync.readerDidScroll(12);
    EXPECT_EQ(editorLines.size(), 1u);

    // A report with the other side's callback unset still starts the quiet period.
    clock.advance(1s);
    sync.scrollEditor = nullptr;
    sync.readerDidScroll(20);
    sync.editorDidScroll(21);
    EXPECT_EQ(readerLines.size(), 1u);
}

TEST_F(ScrollSyncTest, AnEditorOpenedBesideTheReaderGoesToItsPlaceAndKeepsItsFirstReportsToItself)
{
    // Off (Edit alone): the editor stays where it opened.
    sync.editorOpened(40);
    EXPECT_TRUE(editorLines.empty());

    sync.isEnabled = true;
    sync.editorOpened(40);
    EXPECT_EQ(editorLines, std::vector<std::int64_t> { 40 });
    // The editor's report from its top, before the scroll reached it, does not pull the reader there.
    sync.editorDidScroll(0);
    EXPECT_TRUE(readerLines.empty());
    // The reader's own report of the same place still leads.
    sync.readerDidScroll(40);
    EXPECT_EQ(editorLines, (std::vector<std::int64_t> { 40, 40 }));
    clock.advance(ScrollSync::quietPeriod);
    sync.editorDidScroll(55);
    EXPECT_EQ(readerLines, std::vector<int> { 55 });
}

TEST_F(ScrollSyncTest, BothSidesGoWhereTheEditorThatGaveWayStoodAndKeepTheirFirstReportsToThemselves)
{
    // Off (Read or Edit alone): nothing moves.
    sync.bothTo(70);
    EXPECT_TRUE(editorLines.empty());
    EXPECT_TRUE(readerLines.empty());

    sync.isEnabled = true;
    sync.bothTo(70);
    EXPECT_EQ(editorLines, std::vector<std::int64_t> { 70 });
    EXPECT_EQ(readerLines, std::vector<int> { 70 });
    // Their reports on the way there move neither.
    sync.editorDidScroll(0);
    sync.readerDidScroll(12);
    EXPECT_EQ(editorLines, std::vector<std::int64_t> { 70 });
    EXPECT_EQ(readerLines, std::vector<int> { 70 });
    clock.advance(ScrollSync::quietPeriod);
    sync.readerDidScroll(80);
    EXPECT_EQ(editorLines, (std::vector<std::int64_t> { 70, 80 }));
}

TEST_F(ScrollSyncTest, TheReaderRedrawingANewVersionMovesNoEditor)
{
    sync.isEnabled = true;

    // Two versions typed one after the other, the first still drawing when the second comes.
    sync.readerRedrawBegan();
    sync.readerRedrawBegan();
    clock.advance(2s);
    sync.readerDidScroll(30);
    sync.readerRedrawEnded();
    sync.readerDidScroll(31);
    sync.readerRedrawEnded();
    // Its last place is reported a moment after the redraw.
    clock.advance(599ms);
    sync.readerDidScroll(32);
    EXPECT_TRUE(editorLines.empty());
    clock.advance(1ms);
    sync.readerDidScroll(33);
    EXPECT_EQ(editorLines, std::vector<std::int64_t> { 33 });

    // A redraw that never ends holds the editor no longer than the longest redraw.
    sync.readerRedrawBegan();
    clock.advance(ScrollSync::longestRedraw - 1ms);
    sync.readerDidScroll(40);
    clock.advance(1ms);
    sync.readerDidScroll(41);
    EXPECT_EQ(editorLines, (std::vector<std::int64_t> { 33, 41 }));
}

TEST_F(ScrollSyncTest, TheReaderFollowsTheEditorOnceItHasDrawn)
{
    sync.isEnabled = true;

    // The editor moves while the reader draws (and then goes back to its own place): once the
    // last drawing under way ends, the reader is moved to the editor's place again.
    sync.readerDrawBegan();
    sync.readerDrawBegan();
    sync.editorDidScroll(300);
    sync.editorDidScroll(320);
    EXPECT_EQ(readerLines, (std::vector<int> { 300, 320 }));
    sync.readerDrawEnded();
    EXPECT_EQ(readerLines, (std::vector<int> { 300, 320 }));
    sync.readerDrawEnded();
    EXPECT_EQ(readerLines, (std::vector<int> { 300, 320, 320 }));
    // Its report of that move is no person's.
    sync.readerDidScroll(320);
    EXPECT_TRUE(editorLines.empty());
    // A drawing the editor did not move during ends where it ends.
    sync.readerDrawBegan();
    sync.readerDrawEnded();
    EXPECT_EQ(readerLines.size(), 3u);

    // A person scrolling the reader while it draws keeps it where they took it.
    clock.advance(ScrollSync::quietPeriod);
    sync.readerDrawBegan();
    sync.editorDidScroll(400);
    clock.advance(ScrollSync::quietPeriod);
    sync.readerDidScroll(10);
    sync.readerDrawEnded();
    EXPECT_EQ(readerLines.back(), 400);
    EXPECT_EQ(readerLines.size(), 4u);

    // A reader that gets there late (a page busy drawing) reports its echo late too: ignored.
    clock.advance(ScrollSync::quietPeriod);
    sync.editorDidScroll(450);
    const auto moves = editorLines.size();
    clock.advance(3s);
    sync.readerScrolled();
    clock.advance(ScrollSync::quietPeriod - 1ms);
    sync.readerDidScroll(440);
    EXPECT_EQ(editorLines.size(), moves);
    clock.advance(1ms);
    sync.readerDidScroll(441);
    EXPECT_EQ(editorLines.back(), 441);
    EXPECT_EQ(readerLines.back(), 450);

    // Another document's editor: the last one's place is not followed.
    clock.advance(ScrollSync::quietPeriod);
    sync.readerDrawBegan();
    sync.editorDidScroll(500);
    sync.editorOpened(0);
    sync.readerDrawEnded();
    EXPECT_EQ(readerLines.back(), 500);
    EXPECT_EQ(readerLines.size(), 6u);
}

TEST_F(ScrollSyncTest, TheReaderDrawingTakesNoEditorThePersonActedIn)
{
    sync.isEnabled = true;

    // Beside the reader drawing another document, the editor reports its top, and the person takes
    // it to the text's end and types there while the reader still draws.
    sync.readerDrawBegan();
    sync.editorDidScroll(0);
    clock.advance(100ms);
    sync.editorActed();
    sync.editorDidScroll(900);
    // The reader's reports of the place its drawing restores leave the editor where the person is.
    clock.advance(ScrollSync::quietPeriod);
    sync.readerDidScroll(0);
    clock.advance(5s);
    sync.editorActed();
    sync.readerDidScroll(0);
    EXPECT_TRUE(editorLines.empty());
    // Drawn, the reader goes there; a person scrolling it afterwards leads again.
    sync.readerDrawEnded();
    EXPECT_EQ(readerLines.back(), 900);
    clock.advance(ScrollSync::quietPeriod);
    sync.readerActed();
    sync.readerDidScroll(450);
    EXPECT_EQ(editorLines, std::vector<std::int64_t> { 450 });

    // Acting in the editor just after it was scrolled along: its next report is the person's.
    sync.editorActed();
    sync.editorDidScroll(470);
    EXPECT_EQ(readerLines.back(), 470);

    // Acting before the reader begins drawing counts too: it may begin only once the editor shows.
    clock.advance(ScrollSync::quietPeriod);
    sync.editorActed();
    sync.readerDrawBegan();
    sync.readerDidScroll(0);
    EXPECT_EQ(editorLines, std::vector<std::int64_t> { 450 });
    sync.readerDrawEnded();
    // Its restored place, reported just after the drawing ended, is still not the person's.
    clock.advance(50ms);
    sync.readerDidScroll(0);
    EXPECT_EQ(editorLines, std::vector<std::int64_t> { 450 });
    clock.advance(ScrollSync::quietPeriod);
    sync.readerActed();
    sync.readerDidScroll(30);
    EXPECT_EQ(editorLines, (std::vector<std::int64_t> { 450, 30 }));
}

TEST_F(ScrollSyncTest, WhatTheReaderReportsLateTakesNoEditorThePersonActedInUntilTheyActInTheReader)
{
    sync.isEnabled = true;

    // The person takes the editor to the text's end: the reader is sent there. A busy page gets
    // there seconds later and reports its own top line there, long after the quiet period.
    sync.editorActed();
    sync.editorDidScroll(5000);
    EXPECT_EQ(readerLines, std::vector<int> { 5000 });
    clock.advance(4s);
    sync.readerScrolled();
    clock.advance(ScrollSync::quietPeriod + 2s);
    sync.readerDidScroll(4980);
    EXPECT_TRUE(editorLines.empty());

    // They type: each key's version is drawn and the page goes back to its place, reporting it
    // after the redraw's hold, and after the longest redraw's.
    for (int key = 0; key < 3; ++key) {
        sync.editorActed();
        sync.readerRedrawBegan();
        clock.advance(ScrollSync::longestRedraw + 1s);
        sync.readerDidScroll(4980);
        sync.readerRedrawEnded();
        clock.advance(ScrollSync::quietPeriod + 3s);
        sync.readerDidScroll(4980);
    }
    EXPECT_TRUE(editorLines.empty());

    // The person acts in the reader (the wheel, a click, a heading chosen): it leads the editor again,
    // and the editor's own reports still lead the reader meanwhile.
    sync.readerActed();
    sync.readerDidScroll(3000);
    EXPECT_EQ(editorLines, std::vector<std::int64_t> { 3000 });
    clock.advance(ScrollSync::quietPeriod);
    sync.editorActed();
    sync.editorDidScroll(3100);
    EXPECT_EQ(readerLines.back(), 3100);
    clock.advance(ScrollSync::quietPeriod + 5s);
    sync.readerDidScroll(3090);
    EXPECT_EQ(editorLines.size(), 1u);

    // Turning to Split beside the reader takes the editor to the reader's place, whoever led.
    sync.editorToReader(1200);
    EXPECT_EQ(editorLines.back(), 1200);

    // Another editor opened: nobody acted in it yet, and the reader leads it again.
    sync.editorActed();
    sync.editorOpened(std::nullopt);
    EXPECT_EQ(editorLines.size(), 2u);
    clock.advance(ScrollSync::quietPeriod);
    sync.readerDidScroll(70);
    EXPECT_EQ(editorLines.back(), 70);
}

TEST(WindowStateTest, ResolvesAModeAmongTheAvailableOnes)
{
    using Mode = WindowState::Mode;
    const std::vector<Mode> all { Mode::read, Mode::edit, Mode::split };
    EXPECT_EQ(WindowState::resolved(Mode::split, all), Mode::split);
    EXPECT_EQ(WindowState::resolved(Mode::read, all), Mode::read);
    // A GitHub document offers Read alone: an editor there could never open.
    EXPECT_EQ(WindowState::resolved(Mode::split, { Mode::read }), Mode::read);
    EXPECT_EQ(WindowState::resolved(Mode::edit, {}), Mode::read);

    EXPECT_EQ(WindowState::modeFromRawValue("split"), Mode::split);
    EXPECT_EQ(WindowState::modeFromRawValue("Read"), std::nullopt);
    EXPECT_EQ(WindowState::modeFromRawValue("SPLIT"), std::nullopt);
    EXPECT_EQ(WindowState::sidebarFromRawValue("hidden"), WindowState::Sidebar::hidden);
    EXPECT_EQ(WindowState::sidebarFromRawValue(""), std::nullopt);
}

TEST(OpenFolderTest, StartsInTheFolderOfTheLatestDocumentNotOnAMount)
{
    testing::TemporaryFolder folder;
    std::filesystem::create_directories(folder / "docs");
    std::filesystem::create_directories(folder / "media" / "Stick");
    std::filesystem::create_directories(folder / "share");
    std::filesystem::create_directories(folder / "mediator");
    const std::vector<std::filesystem::path> mounts { folder / "media", folder / "share" };
    auto path = [&](const std::string& relative) { return (folder / relative).string(); };

    EXPECT_EQ(defaultOpenFolder({ path("media/Stick/a.md"), path("share/b.md"), path("docs/c.md") }, mounts),
        folder / "docs");
    EXPECT_EQ(defaultOpenFolder({ path("gone/a.md"), path("docs/c.md") }, mounts), folder / "docs");
    EXPECT_EQ(defaultOpenFolder({ path("mediator/a.md") }, mounts), folder / "mediator");
    EXPECT_EQ(defaultOpenFolder({}, mounts), std::nullopt);
    EXPECT_EQ(defaultOpenFolder({ "relative/a.md" }, mounts), std::nullopt);
}

}
}
