/*
 * Checks when a window's published values notify their observers, what a typed read returns, and
 * how equality decides whether a republished value counts as a change. The notification tests
 * count listener calls against a fresh FocusedValues, so the expected numbers hold only for the
 * exact publishes and withdrawals before them. The last two tests cover the key names and the
 * equality of history commands.
 */
#include <Focus/FocusedAction.h>
#include <Focus/FocusedValues.h>
#include <Focus/HistoryCommand.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace ostrel;

TEST(FocusedValues, AKeyIsAbsentUntilPublishedAndAfterWithdrawn)
{
    FocusedValues values;
    int notifications = 0;
    auto subscription = values.observe([&] { ++notifications; });
    EXPECT_FALSE(values.contains(FocusedKey::openFile));
    EXPECT_EQ(values.get<FocusedCallback>(FocusedKey::openFile), nullptr);

    int opened = 0;
    // The type is spelled out so that the lambda is stored as a FocusedCallback. Left to
    // deduction, the closure's own type would be stored and get<FocusedCallback>() would return
    // null.
    values.publish<FocusedCallback>(FocusedKey::openFile, [&] { ++opened; });
    ASSERT_NE(values.get<FocusedCallback>(FocusedKey::openFile), nullptr);
    (*values.get<FocusedCallback>(FocusedKey::openFile))();
    EXPECT_EQ(opened, 1);

    values.withdraw(FocusedKey::openFile);
    values.withdraw(FocusedKey::openFile);
    EXPECT_FALSE(values.contains(FocusedKey::openFile));
    // One notification comes from publish() and one from the first withdraw().
    EXPECT_EQ(notifications, 2) << "withdrawing an absent key notifies no one";
}

TEST(FocusedValues, AskingForAnotherTypeGivesNothing)
{
    FocusedValues values;
    values.publish(FocusedKey::moveInLibrary, std::function<void(int)>([](int) { }));
    EXPECT_EQ(values.get<FocusedCallback>(FocusedKey::moveInLibrary), nullptr);
    EXPECT_NE(values.get<std::function<void(int)>>(FocusedKey::moveInLibrary), nullptr);
}

TEST(FocusedValues, AnEqualActionRepublishedNotifiesNoOne)
{
    FocusedValues values;
    int notifications = 0;
    auto subscription = values.observe([&] { ++notifications; });
    auto document = Uuid::random();
    std::set<int> ran;

    values.publish(FocusedKey::newProject, FocusedAction<> { std::string("newProject"), [&] { ran.insert(1); } });
    // The id matches the stored one, so publish() returns before storing and the new closure is
    // dropped.
    values.publish(FocusedKey::newProject, FocusedAction<> { std::string("newProject"), [&] { ran.insert(2); } });
    values.publish(FocusedKey::saveDocument, FocusedAction<> { document, [] { } });
    values.publish(FocusedKey::saveDocument, FocusedAction<> { document, [] { } });
    EXPECT_EQ(notifications, 2);
    values.publish(FocusedKey::saveDocument, FocusedAction<> { Uuid::random(), [] { } });
    EXPECT_EQ(notifications, 3) << "another document's save action is a change";

    values.get<FocusedAction<>>(FocusedKey::newProject)->run();
    EXPECT_EQ(ran, (std::set<int> { 1 })) << "the first of two equal actions stays published";
}

TEST(FocusedValues, ObserversMayChangeTheValuesAndLeave)
{
    FocusedValues values;
    int calls = 0;
    // Declared before observe() is called so that the listener can refer to it.
    Subscription subscription;
    subscription = values.observe([&] {
        ++calls;
        // The subscription goes before the withdrawal, because withdraw() notifies again and would
        // otherwise count a second call.
        subscription.reset();
        values.withdraw(FocusedKey::history);
    });
    values.publish<FocusedCallback>(FocusedKey::history, [] { });
    values.refresh();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(values.contains(FocusedKey::history));
}

TEST(FocusedKey, EveryKeyHasItsOwnName)
{
    std::set<std::string_view> names;
    for (auto key : allFocusedKeys)
        names.insert(focusedKeyName(key));
    // The set drops duplicates, so equal sizes mean that no two keys share a name. A single
    // "unknown" would still count as distinct, hence the separate check.
    EXPECT_EQ(names.size(), allFocusedKeys.size());
    EXPECT_FALSE(names.contains("unknown"));
}

TEST(HistoryCommand, TwoCommandsWithTheSameStatesAreEqualWhateverTheirActions)
{
    HistoryCommand one { true, false, nullptr };
    HistoryCommand two { true, false, [](NavigationStep) { } };
    EXPECT_EQ(one, two);
}
