/*
 * Tests the find bar's model without widgets: when it searches, when it steps, and what its status
 * says. A query set on the bar is kept in the session and searched for once 150 ms pass without
 * another change; the reader records the searches and steps it is asked for, and the result
 * returns through the session to the status. Time moves only when a test ticks the virtual clock,
 * so the edge of the pause can be checked to the millisecond.
 */
#include "ReaderToolsTestSupport.h"

#include <DocumentView/FindBarModel.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace testing;
using namespace std::chrono_literals;

class FindBarTest : public ::testing::Test {
protected:
    // Case is ignored and matches inside words count: "abc" is found three times (ABC, abc, abcd),
    // "alpha" twice (Alpha, alphabet) and "beta" once, as "alphabet" lacks the final a.
    SearchingReader reader { "Alpha beta. ABC abc, and abcd; alphabet." };
    ReaderSession session { reader };
    VirtualClock clock;
    FindBarModel bar { session, clock };
};

TEST_F(FindBarTest, ABurstOfKeysSearchesOnceForTheWholeText)
{
    bar.appear();
    tick(clock, 150ms); // the first search is for the empty query the session holds
    reader.queries.clear();
    bar.setQuery("a");
    tick(clock, 100ms);
    bar.setQuery("ab");
    tick(clock, 149ms);
    bar.setQuery("abc");
    tick(clock, 149ms);
    // By now 100 + 149 + 149 = 398 ms have passed since the first key, but each key began the
    // pause anew, so nothing was searched. One more millisecond completes the last pause.
    EXPECT_TRUE(reader.queries.empty());
    tick(clock, 1ms);
    EXPECT_EQ(reader.queries, (std::vector<std::string> { "abc" }));
    EXPECT_EQ(session.findResult.get().count, 3);
    EXPECT_EQ(bar.status(), "1 of 3");
}

TEST_F(FindBarTest, APauseSearchesForWhatWasTypedSoFar)
{
    bar.appear();
    tick(clock, 150ms);
    reader.queries.clear();
    bar.setQuery("a");
    tick(clock, 150ms);
    bar.setQuery("ab");
    tick(clock, 150ms);
    EXPECT_EQ(reader.queries, (std::vector<std::string> { "a", "ab" }));
}

TEST_F(FindBarTest, ShowingTheBarSearchesForTheQueryLeftInTheSession)
{
    session.findQuery.set("beta");
    bar.appear();
    // Appearing starts the same pause as typing does; it does not search at once.
    EXPECT_TRUE(reader.queries.empty());
    tick(clock, 150ms);
    EXPECT_EQ(reader.queries, (std::vector<std::string> { "beta" }));
    EXPECT_EQ(bar.status(), "1 of 1");

    // Closed with a search pending: the pending search never runs.
    bar.setQuery("alpha");
    bar.disappear();
    tick(clock, 1s);
    EXPECT_EQ(reader.queries.size(), 1u);

    // Reopened: the same text is searched again.
    bar.appear();
    tick(clock, 150ms);
    EXPECT_EQ(reader.queries.back(), "alpha");
    EXPECT_EQ(session.findResult.get().count, 2);
}

TEST_F(FindBarTest, ClearingTheFieldSearchesForNothing)
{
    bar.appear();
    bar.setQuery("abc");
    tick(clock, 150ms);
    bar.setQuery("");
    tick(clock, 150ms);
    EXPECT_EQ(reader.queries.back(), "");
    EXPECT_EQ(bar.status(), "");
    // An empty status would leave a screen reader nothing to say, so here the accessible label
    // differs from the visible text.
    EXPECT_EQ(bar.statusAccessibleLabel(), "No search");
    EXPECT_FALSE(bar.stepsEnabled());
}

TEST_F(FindBarTest, ArrowsNeedAMatchAndStepThroughThem)
{
    struct Case {
        const char* query;
        bool enabled;
        const char* status;
    };
    // The last case must stay "abc": the step after the loop goes on from its "1 of 3".
    const Case cases[] = { { "zebra", false, "No matches" }, { "beta.", true, "1 of 1" }, { "abc", true, "1 of 3" } };
    bar.appear();
    for (const auto& item : cases) {
        SCOPED_TRACE(item.query);
        bar.setQuery(item.query);
        tick(clock, 150ms);
        EXPECT_EQ(bar.stepsEnabled(), item.enabled);
        EXPECT_EQ(bar.status(), item.status);
        EXPECT_EQ(bar.statusAccessibleLabel(), item.status);
    }
    bar.next();
    MainLoop::runPending();
    EXPECT_EQ(bar.status(), "2 of 3");
}

// Return or an arrow straight after typing, before the pause is over, while the last query's
// matches are counted: the text typed is searched at once, and the last query is not stepped.
TEST_F(FindBarTest, AStepBeforeThePauseIsOverSearchesTheTextTypedAtOnce)
{
    for (const bool forward : { true, false }) {
        SCOPED_TRACE(forward ? "next" : "previous");
        bar.appear();
        bar.setQuery("alpha");
        tick(clock, 150ms);
        ASSERT_EQ(bar.status(), "1 of 2");
        // The reader's counters run on through both passes of the loop, so steps are compared with
        // the count before this one.
        const int steps = reader.nextSteps + reader.previousSteps;
        bar.setQuery("abc");
        forward ? bar.next() : bar.previous();
        MainLoop::runPending();
        EXPECT_EQ(bar.status(), "1 of 3");
        EXPECT_EQ(reader.nextSteps + reader.previousSteps, steps);
        const auto searches = reader.queries.size();
        tick(clock, 1s);
        EXPECT_EQ(reader.queries.size(), searches) << "the pause's own search was dropped";
        // Closing the bar lets the second pass begin with a fresh appear(), as the first did.
        bar.disappear();
    }
}

// g++ 12 runs both awaits of a conditional expression: an arrow moved the highlight forth and back.
TEST_F(FindBarTest, EachArrowStepsThePageOnce)
{
    bar.appear();
    bar.setQuery("abc");
    tick(clock, 150ms);
    bar.next();
    MainLoop::runPending();
    EXPECT_EQ(bar.status(), "2 of 3");
    bar.previous();
    bar.previous();
    MainLoop::runPending();
    // From match 2 the first step back gives 1, and the second wraps round to the last match, 3.
    EXPECT_EQ(bar.status(), "3 of 3");
    EXPECT_EQ(reader.nextSteps, 1);
    EXPECT_EQ(reader.previousSteps, 2);
}

TEST_F(FindBarTest, DoneClosesTheBarAndClearsTheHighlightsButKeepsTheQuery)
{
    session.findShown.set(true);
    bar.appear();
    bar.setQuery("alpha");
    tick(clock, 150ms);
    bar.close();
    MainLoop::runPending();
    EXPECT_FALSE(session.findShown.get());
    // The result is cleared although the query stays, so a bar opened again has to search anew
    // before it can step.
    EXPECT_EQ(session.findResult.get(), FindResult::none());
    EXPECT_EQ(reader.clears, 1);
    EXPECT_EQ(session.findQuery.get(), "alpha");
}

TEST_F(FindBarTest, ReturnAfterTypingSearchesAfreshRatherThanStepping)
{
    bar.appear();
    bar.setQuery("abc");
    bar.next(); // before the pause: there is no result to step through yet
    MainLoop::runPending();
    EXPECT_EQ(reader.nextSteps, 0);
    // The single entry also shows that the search for the empty query, scheduled by appear(), was
    // replaced and did not run.
    EXPECT_EQ(reader.queries, (std::vector<std::string> { "abc" }));
    EXPECT_EQ(bar.status(), "1 of 3");
}

}
}
