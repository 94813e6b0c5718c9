/*
 * Checks that a slot limiter shared by several coroutines admits no more than its limit, passes
 * freed slots on in the order they were asked for, and drops a waiter that is stopped. Each
 * coroutine notes its id once it is admitted and then waits on its own signal, so `order` records
 * the admissions while the signals decide when a slot comes free. The main loop is run between the
 * steps so that the coroutines settle before anything is counted.
 */
#include "../model/src/SearchSlots.h"

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Task.h>

#include <gtest/gtest.h>

#include <vector>

namespace ostrel {
namespace {

using appmodel::SearchSlots;
using appmodel::TaskSignal;

// Holds a slot until `release` is set.
Task<void> holdSlot(std::shared_ptr<SearchSlots> slots, TaskSignal release, int id, std::vector<int>* order)
{
    auto guard = co_await slots->acquire();
    // Runs only once a slot is held, so ids are listed in the order of admission; `guard` lives
    // across the wait that follows and keeps the slot taken.
    order->push_back(id);
    co_await release.wait();
}

TEST(SearchSlotsTest, AtMostTheLimitRunAndTheRestFollowInOrder)
{
    auto slots = std::make_shared<SearchSlots>(2);
    std::vector<TaskSignal> releases(5);
    std::vector<int> order;
    int finished = 0;
    for (int i = 0; i < 5; ++i)
        startDetached(holdSlot(slots, releases[i], i, &order), [&](Outcome<void>) { ++finished; });
    MainLoop::runPending();
    EXPECT_EQ(order, (std::vector<int> { 0, 1 }));
    EXPECT_EQ(slots->busy(), 2u);
    EXPECT_EQ(slots->waiting(), 3u);

    // One of the two holders lets go, so exactly one waiter enters: id 2, the head of the queue,
    // while 3 and 4 stay behind.
    releases[1].set();
    ASSERT_TRUE(MainLoop::runUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order.back(), 2);
    for (auto& release : releases)
        release.set();
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished == 5; }));
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_EQ(slots->busy(), 0u);
}

TEST(SearchSlotsTest, StoppedWaiterGivesUpItsPlace)
{
    auto slots = std::make_shared<SearchSlots>(1);
    TaskSignal first;
    TaskSignal never;
    TaskSignal third;
    std::vector<int> order;
    std::vector<bool> cancelled(3, false);
    int finished = 0;
    auto done = [&](int id) {
        return [&, id](Outcome<void> outcome) {
            cancelled[id] = outcome.isCancelled();
            ++finished;
        };
    };
    startDetached(holdSlot(slots, first, 0, &order), done(0));
    // Task 0 has the only slot, so this one is still queued when it is stopped and its id never
    // reaches `order`.
    auto stop = startDetached(holdSlot(slots, never, 1, &order), done(1));
    startDetached(holdSlot(slots, third, 2, &order), done(2));
    MainLoop::runPending();
    stop.request_stop();
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished == 1; }));
    EXPECT_TRUE(cancelled[1]);
    EXPECT_EQ(slots->waiting(), 1u);

    first.set();
    third.set();
    ASSERT_TRUE(MainLoop::runUntil([&] { return finished == 3; }));
    EXPECT_EQ(order, (std::vector<int> { 0, 2 }));
    EXPECT_EQ(slots->busy(), 0u);
}

}
}
