/*
 * Checks how a sheet request goes from pending to held by one window and back to empty. A claim
 * records the window, after which only that window is given the item and only its release clears
 * the request. The last test sends requests through an observable property and counts the
 * notifications.
 */
#include <AppModel/AppModel.h>
#include <AppModel/SheetRequest.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using Request = SheetRequest<NewLabelRequest>;

// Fresh random identifiers keep separately made requests from comparing equal by accident.
NewLabelRequest newLabel()
{
    return NewLabelRequest { Uuid::random(), { Uuid::random() } };
}

TEST(SheetRequestTest, ClaimTakesOnlyAPendingRequestForAWindowInUse)
{
    const auto first = Uuid::random();
    const auto second = Uuid::random();
    const auto item = newLabel();
    struct Case {
        const char* name;
        Request before;
        Uuid window;
        bool inUse;
        std::optional<Uuid> takenBy;
    };
    // Held by `first` before the table is built: the last two rows claim it again and must find
    // the holder unchanged.
    Request taken(item);
    taken.claim(first, true);
    const Case cases[] = {
        { "pending, window in use", Request(item), first, true, first },
        { "pending, window not in use", Request(item), first, false, std::nullopt },
        { "empty", Request(), first, true, std::nullopt },
        { "taken by another window", taken, second, true, first },
        { "taken by this window", taken, first, true, first },
    };
    // Copied by value, since the claim modifies the request and the table is const.
    for (auto testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const bool hadItem = testCase.before.item.has_value();
        testCase.before.claim(testCase.window, testCase.inUse);
        EXPECT_EQ(testCase.before.window, testCase.takenBy);
        // Claiming changes the window only; the item stays, or stays absent.
        EXPECT_EQ(testCase.before.item.has_value(), hadItem);
    }
}

TEST(SheetRequestTest, OnlyTheHoldingWindowSeesAndReleasesTheItem)
{
    const auto holder = Uuid::random();
    const auto other = Uuid::random();
    Request request(newLabel());
    EXPECT_FALSE(request.itemFor(holder));
    request.claim(holder, true);
    EXPECT_EQ(request.itemFor(holder), request.item);
    EXPECT_FALSE(request.itemFor(other));

    request.release(other);
    EXPECT_TRUE(request.item);
    request.release(holder);
    EXPECT_EQ(request, Request());
}

TEST(SheetRequestTest, PendingRequestIsNotReleasedByAnyWindow)
{
    Request request(newLabel());
    request.release(Uuid::random());
    EXPECT_TRUE(request.item);
    EXPECT_FALSE(request.window);
}

// Through the model's property: writes that change nothing notify no one.
TEST(SheetRequestTest, WritingAnEqualRequestNotifiesNoOne)
{
    ModelProperty<Request> property;
    int notified = 0;
    auto subscription = property.observe([&](const Request&) { ++notified; });
    Request request(newLabel());
    property.set(request);
    property.set(request);
    // The first write differs from the empty default and notifies; the second is equal and
    // doesn't.
    EXPECT_EQ(notified, 1);
    request.claim(Uuid::random(), true);
    property.set(request);
    // The item is the same as before, so the window must take part in the comparison for this
    // write to count.
    EXPECT_EQ(notified, 2);
}

}
}
