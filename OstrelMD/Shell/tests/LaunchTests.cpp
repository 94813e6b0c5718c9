/*
 * Plays the first seconds of a run on a virtual clock: the splash, the decision about a launch
 * panel, and what closing that panel sets off. Windows built by the fixture share one environment,
 * so what the first window does to the launch flags is seen by later ones. The decision falls one
 * second after a window appears and the splash ends at 2.7 seconds. A panel decided in between is
 * kept in `waiting` and shown when the splash goes. A panel is recorded through `markShown` when
 * it closes, not when it appears.
 */
#include <Shell/LaunchFlow.h>
#include <Shell/ReaderWindowModel.h>
#include <Shell/SplashOverlayModel.h>

#include <PlatformKit/VirtualClock.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

// Stands in for the rule that picks a panel: tests set `answer`, then read `decisions` and
// `marked` to see whether the flow asked and what it recorded.
class FakeLaunchSheets final : public LaunchSheetDecider {
public:
    std::optional<LaunchSheet> sheetToShow(bool openedFromOutside) override
    {
        // Counted before the outside check, so a decision that ends in no panel still shows up in
        // the count.
        ++decisions;
        return openedFromOutside ? std::nullopt : answer;
    }
    void markShown(LaunchSheet sheet) override { marked.push_back(sheet); }

    std::optional<LaunchSheet> answer = LaunchSheet::welcome;
    int decisions = 0;
    std::vector<LaunchSheet> marked;
};

struct LaunchFixture : ::testing::Test {
    std::unique_ptr<ReaderWindowModel> makeWindow() { return std::make_unique<ReaderWindowModel>(environment, std::nullopt); }

    VirtualClock clock;
    LaunchFlags flags;
    FakeLaunchSheets sheets;
    bool outside = false;
    // Declared last because members are initialised in order and this one is built from those
    // above. The two callbacks read and set `outside`, which links a file opened from outside to
    // the later decision.
    ReaderWindowEnvironment environment { clock, flags, sheets, [this] { return outside; }, [this] { outside = true; } };
};

// The presenter's side of closing a panel: it clears `showing`, then reports.
void closePanel(ReaderWindowModel& window)
{
    // Changes `showing` alone in a copy of the state and writes it back. The other field has to
    // survive until `closed` runs, since it tells which panel is to be recorded.
    auto state = window.launch().launchSheet().get();
    state.showing.reset();
    window.launch().launchSheet().set(state);
    window.launch().closed();
}

}

TEST_F(LaunchFixture, TheSplashCoversTheFirstWindowFor2Point7Seconds)
{
    auto first = makeWindow();
    auto second = makeWindow();
    EXPECT_TRUE(first->splash().isVisible());
    EXPECT_FALSE(second->splash().isVisible()) << "only the first window of the run shows the splash";
    first->appeared();
    second->appeared();
    // 2699 ms is the last moment the splash is up. One more millisecond makes 2700 and ends it.
    clock.advance(2699ms);
    EXPECT_TRUE(first->splash().isVisible());
    clock.advance(1ms);
    EXPECT_FALSE(first->splash().isVisible());
}

TEST_F(LaunchFixture, ClosingTheSplashEarlyLeavesTheTimerNothingToDo)
{
    auto window = makeWindow();
    int changes = 0;
    auto subscription = window->splash().visible().observe([&](const bool&) { ++changes; });
    window->appeared();
    clock.advance(500ms);
    window->splash().dismiss();
    EXPECT_FALSE(window->splash().isVisible());
    // Runs to 5.5 seconds, well past the 2.7 at which the timer would have ended the splash.
    // Neither that nor a second dismissal may notify again, so the count stays at 1.
    clock.advance(5s);
    window->splash().dismiss();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(LaunchFixture, TheFadeFollowsTheAnimationSetting)
{
    EXPECT_EQ(SplashOverlayModel::fade(/*animationsEnabled=*/true), 300ms);
    EXPECT_EQ(SplashOverlayModel::fade(/*animationsEnabled=*/false), Duration::zero());
}

TEST_F(LaunchFixture, AWelcomeDecidedUnderTheSplashWaitsForItsEnd)
{
    auto window = makeWindow();
    window->appeared();
    // Stops a millisecond short of the one-second decision, so the next advance shows exactly when
    // it is taken.
    clock.advance(999ms);
    EXPECT_EQ(sheets.decisions, 0);
    clock.advance(1ms);
    EXPECT_EQ(sheets.decisions, 1);
    EXPECT_EQ(window->launch().waiting(), LaunchSheet::welcome);
    EXPECT_EQ(window->launch().launchSheet().get(), LaunchSheetsState {});

    // 1000 ms have passed already, so 1700 more reach the splash's end at 2700 and the waiting
    // panel moves into the shown state.
    clock.advance(1700ms);
    EXPECT_FALSE(window->splash().isVisible());
    EXPECT_EQ(window->launch().launchSheet().get(), (LaunchSheetsState { LaunchSheet::welcome, LaunchSheet::welcome }));
    EXPECT_EQ(window->launch().waiting(), std::nullopt);
}

TEST_F(LaunchFixture, APanelDecidedAfterTheSplashShowsAtOnce)
{
    auto window = makeWindow();
    window->appeared();
    window->splash().dismiss();
    // Set after the window appeared but before the second is up: the decider is asked when the
    // time comes, not in advance.
    sheets.answer = LaunchSheet::whatsNew;
    clock.advance(1s);
    EXPECT_EQ(window->launch().launchSheet().get(), (LaunchSheetsState { LaunchSheet::whatsNew, LaunchSheet::whatsNew }));
}

TEST_F(LaunchFixture, AFileOpenedFromOutsideKeepsEveryPanelAway)
{
    auto window = makeWindow();
    window->appeared();
    window->openFromOutside({ "file:///tmp/a.md" });
    EXPECT_TRUE(outside);
    clock.advance(5s);
    // The decision is still taken, but the fake answers with no panel because `openFromOutside`
    // has set `outside`.
    EXPECT_EQ(sheets.decisions, 1);
    EXPECT_EQ(window->launch().launchSheet().get(), LaunchSheetsState {});
    EXPECT_EQ(window->received().get(), (std::vector<std::string> { "file:///tmp/a.md" }));
}

TEST_F(LaunchFixture, AFileArrivingWhileAPanelWaitsDropsItUnrecorded)
{
    auto window = makeWindow();
    window->appeared();
    clock.advance(1s);
    ASSERT_EQ(window->launch().waiting(), LaunchSheet::welcome);
    window->openFromOutside({ "file:///tmp/a.md" });
    clock.advance(5s);
    EXPECT_EQ(window->launch().launchSheet().get(), LaunchSheetsState {});
    // With the waiting panel dropped there is nothing to record, so a report of closing leaves
    // `marked` empty.
    window->launch().closed();
    EXPECT_TRUE(sheets.marked.empty());
}

TEST_F(LaunchFixture, TheWelcomeChoiceIsCarriedOutWhenThePanelCloses)
{
    struct Case {
        std::optional<WelcomeChoice> choice;
        std::optional<ImporterMode> importer;
    };
    const Case cases[] = {
        { WelcomeChoice::openFile, ImporterMode::files },
        { WelcomeChoice::addFolder, ImporterMode::folder },
        { WelcomeChoice::start, std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.choice ? static_cast<int>(*testCase.choice) : -1);
        // Fresh flags make the next window count as the first of a run. Without them the launch
        // flow would run for the first case alone.
        flags = LaunchFlags {};
        sheets.marked.clear();
        auto window = makeWindow();
        window->appeared();
        window->splash().dismiss();
        clock.advance(1s);
        // Choosing just stores the choice. The importer is set when the panel closes, and the
        // choice is cleared then.
        if (testCase.choice)
            window->launch().choose(*testCase.choice);
        closePanel(*window);
        EXPECT_EQ(window->importer().get(), testCase.importer);
        EXPECT_EQ(sheets.marked, (std::vector<LaunchSheet> { LaunchSheet::welcome }));
        EXPECT_EQ(window->launch().welcomeChoice(), std::nullopt);
        EXPECT_EQ(window->launch().launchSheet().get(), LaunchSheetsState {});
    }
}

TEST_F(LaunchFixture, ClosingWhatsNewRecordsItAndLeavesTheChoiceAlone)
{
    sheets.answer = LaunchSheet::whatsNew;
    auto window = makeWindow();
    window->appeared();
    window->splash().dismiss();
    clock.advance(1s);
    window->launch().choose(WelcomeChoice::openFile);
    closePanel(*window);
    EXPECT_EQ(sheets.marked, (std::vector<LaunchSheet> { LaunchSheet::whatsNew }));
    // A choice belongs to the welcome panel, so closing this one neither carries it out nor clears
    // it.
    EXPECT_EQ(window->launch().welcomeChoice(), WelcomeChoice::openFile);
    EXPECT_EQ(window->importer().get(), std::nullopt);

    closePanel(*window);
    EXPECT_EQ(sheets.marked.size(), 1u) << "a second report without a recorded panel does nothing";
}

TEST_F(LaunchFixture, ASecondWindowOpenedUnderTheSplashShowsNeitherSplashNorPanel)
{
    auto first = makeWindow();
    first->appeared();
    // The clock has not moved since the first window appeared, so its splash is still up here.
    auto second = makeWindow();
    second->appeared();
    clock.advance(5s);
    EXPECT_EQ(sheets.decisions, 1);
    EXPECT_FALSE(second->splash().isVisible());
    EXPECT_EQ(second->launch().launchSheet().get(), LaunchSheetsState {});
    EXPECT_EQ(first->launch().launchSheet().get().showing, LaunchSheet::welcome);
}

TEST_F(LaunchFixture, AWindowClosedDuringTheWaitStillDecidesButShowsNothing)
{
    auto window = makeWindow();
    window->appeared();
    clock.advance(500ms);
    window.reset();
    // Destroying the window takes the decision at once, at 500 ms, without waiting for the full
    // second. The advance that follows checks that it is not taken again.
    EXPECT_EQ(sheets.decisions, 1);
    clock.advance(5s);
    EXPECT_EQ(sheets.decisions, 1);
    EXPECT_TRUE(sheets.marked.empty());

    auto later = makeWindow();
    later->appeared();
    clock.advance(5s);
    EXPECT_FALSE(later->splash().isVisible());
    EXPECT_EQ(sheets.decisions, 1) << "the launch flow runs once per run";
}
