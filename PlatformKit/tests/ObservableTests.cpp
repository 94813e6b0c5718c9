/*
 * Checks a value holder that calls its listeners on writes, with the weight on what listeners may
 * do while they are being called. observe() returns a Subscription that owns the registration:
 * listening ends when it is reset, destroyed or assigned over, so each test keeps it in a
 * variable. Listeners run inside set(), which is why results can be checked right after a write
 * without a main loop.
 */
#include <PlatformKit/Observable.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace ostrel;

TEST(Observable, NotifiesOnChangeOrOnEveryWriteAsAsked)
{
    struct Case {
        NotifyOn notifyOn;
        std::vector<int> expected;
    };
    // The value starts at 0, so in change mode the first write of 0 and the repeated 1 and 2 are
    // silent.
    const Case cases[] = {
        { NotifyOn::change, { 1, 2, 3 } },
        { NotifyOn::everyWrite, { 0, 1, 1, 2, 2, 3 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.notifyOn));
        Observable<int> value(0, c.notifyOn);
        std::vector<int> seen;
        auto subscription = value.observe([&](const int& now) { seen.push_back(now); });
        for (int write : { 0, 1, 1, 2, 2, 3 })
            value.set(write);
        EXPECT_EQ(seen, c.expected);
        EXPECT_EQ(value.get(), 3);
    }
}

TEST(Observable, ValuesWithoutEqualityAreNotifiedOnEveryWrite)
{
    // Has no operator==, so the Observable cannot tell that the same number was written again and
    // notifies even in change mode.
    struct Opaque {
        int number;
    };
    Observable<Opaque> value({ 1 }, NotifyOn::change);
    int notifications = 0;
    auto subscription = value.observe([&](const Opaque&) { ++notifications; });
    value.set({ 1 });
    value.set({ 1 });
    EXPECT_EQ(notifications, 2);
}

TEST(Observable, SubscriptionEndsListeningWhenResetOrDestroyed)
{
    Observable<std::string> title;
    std::vector<std::string> seen;
    {
        auto subscription = title.observe([&](const std::string& now) { seen.push_back(now); });
        title.set("a");
        // The registration passes to moved, which still hears "b" and ends it at the closing
        // brace, before "c" is written.
        auto moved = std::move(subscription);
        EXPECT_FALSE(subscription.isActive());
        title.set("b");
    }
    title.set("c");
    EXPECT_EQ(seen, (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(title.listenerCount(), 0u);

    Subscription reassigned = title.observe([&](const std::string& now) { seen.push_back("first " + now); });
    // The new listener is registered before the assignment ends the old one, so both exist for a
    // moment but only the second hears "d".
    reassigned = title.observe([&](const std::string& now) { seen.push_back("second " + now); });
    title.set("d");
    EXPECT_EQ(seen.back(), "second d");
    EXPECT_EQ(title.listenerCount(), 1u) << "assigning over a subscription ends the old one";
}

TEST(Observable, ListenersMayUnsubscribeThemselvesOrOthersWhileNotified)
{
    Observable<int> value;
    std::vector<std::string> calls;
    // Declared ahead of the listeners because the lambdas refer to them, and the second one needs
    // third before it is assigned.
    Subscription first;
    Subscription second;
    Subscription third;
    first = value.observe([&](const int&) {
        calls.push_back("first");
        // Ends the registration of the listener that is running, so its function must stay alive
        // until the call returns.
        first.reset(); // itself
    });
    second = value.observe([&](const int&) {
        calls.push_back("second");
        // Listeners are called in the order they were added, so third is still waiting in this
        // round and must be skipped.
        third.reset(); // a later one, before it is reached
    });
    third = value.observe([&](const int&) { calls.push_back("third"); });

    value.set(1);
    EXPECT_EQ(calls, (std::vector<std::string> { "first", "second" }));
    calls.clear();
    value.set(2);
    EXPECT_EQ(calls, (std::vector<std::string> { "second" }));
}

TEST(Observable, ListenerAddedDuringNotificationHearsTheNextWrite)
{
    Observable<int> value;
    std::vector<int> late;
    std::optional<Subscription> added;
    auto subscription = value.observe([&](const int&) {
        // Adds one listener only; without the check the second write would register another.
        if (!added)
            added = value.observe([&](const int& now) { late.push_back(now); });
    });
    value.set(1);
    EXPECT_TRUE(late.empty());
    value.set(2);
    EXPECT_EQ(late, (std::vector<int> { 2 }));
}

TEST(Observable, ListenerMayDestroyTheObservable)
{
    auto value = std::make_unique<Observable<std::string>>();
    bool laterCalled = false;
    // The Observable dies inside its own set(), which must not touch its members afterwards or go
    // on to the later listener.
    auto destroyer = value->observe([&](const std::string&) { value.reset(); });
    auto later = value->observe([&](const std::string&) { laterCalled = true; });
    value->set("closing");
    EXPECT_EQ(value, nullptr);
    EXPECT_FALSE(laterCalled);
    // Both subscriptions have outlived the Observable, and resetting them must cope with that.
    destroyer.reset();
    later.reset();
}

TEST(Observable, NestedWriteNotifiesWithTheLatestValue)
{
    Observable<int> value;
    std::vector<int> seen;
    auto clamp = value.observe([&](const int& now) {
        // Writing 15 makes this listener write 10 from within the round. The nested round calls it
        // again, where 10 > 10 is false and the recursion ends. When the outer round goes on to
        // record, it must pass the current 10 and not the outdated 15.
        if (now > 10)
            value.set(10);
    });
    auto record = value.observe([&](const int& now) { seen.push_back(now); });
    value.set(15);
    EXPECT_EQ(value.get(), 10);
    EXPECT_EQ(seen.back(), 10);
}
