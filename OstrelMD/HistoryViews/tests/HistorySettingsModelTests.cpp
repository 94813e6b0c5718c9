/*
 * Tests the settings model for keeping and clearing history against a real store. The space figure
 * is worked out asynchronously, so the tests run the main loop until it is there or has fallen.
 * Stored versions are then read directly from the store to check what pruning and clearing have
 * left.
 */
#include "HistoryViewsFixture.h"

#include <HistoryViews/HistorySettingsModel.h>

namespace ostrel::testing {
namespace {

class HistorySettingsTest : public HistoryFixture {
protected:
    void waitForFigure()
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(MainLoop::runUntil([&] { return model.used().has_value(); }));
    }

    HistorySettingsModel model { recorder, settings };
};

TEST_F(HistorySettingsTest, KeepChoiceReadsForeverUnlessStored)
{
    EXPECT_EQ(model.keep(), HistoryKeep::forever);
    // "weekly" is no known choice, so the model falls back to forever.
    settings.setString(historyKeepDefaultsKey, "weekly");
    EXPECT_EQ(model.keep(), HistoryKeep::forever);
    model.setKeep(HistoryKeep::ninetyDays);
    EXPECT_EQ(settings.stringValue(historyKeepDefaultsKey, ""), "ninetyDays");
    EXPECT_EQ(model.keep(), HistoryKeep::ninetyDays);
}

TEST_F(HistorySettingsTest, ShorterKeepingPrunesAndLowersTheFigure)
{
    EXPECT_EQ(model.usedText(), "Working it out…");
    // 200 days lies well beyond the ninety that are chosen later, so age alone would let all three
    // old versions go.
    auto old = clock.date() - std::chrono::days(200);
    auto named = store->record(std::string(4000, 'n'), pointer, VersionSource::saved, "Notes.md", "p", old);
    store->name(named->id, "Keep me");
    store->record(std::string(5000, 'a'), pointer, VersionSource::saved, "Notes.md", "p", old + std::chrono::hours(1));
    store->record(std::string(6000, 'b'), pointer, VersionSource::saved, "Notes.md", "p", old + std::chrono::hours(2));
    store->record("newest", pointer, VersionSource::saved, "Notes.md", "p", clock.date());

    model.appear();
    waitForFigure();
    auto before = *model.used();
    model.setKeep(HistoryKeep::ninetyDays);
    // The figure must fall below the earlier one; waiting only for a value could accept the old
    // figure.
    ASSERT_TRUE(MainLoop::runUntil([&] { return model.used() && *model.used() < before; }));
    auto left = store->versions(pointer);
    // The two unnamed old versions are gone. The newest is at index 0, and the named one stays at
    // index 1 despite its age.
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[1].name, "Keep me");
    EXPECT_EQ(model.usedText(), HistorySettingsModel::byteCountText(*model.used()));
}

TEST_F(HistorySettingsTest, ClearingRemovesEveryVersionButCancellingDoesNot)
{
    store->record("one", pointer, VersionSource::saved, "Notes.md", "p", clock.date());
    model.askToClear();
    EXPECT_TRUE(model.confirmingClear());
    model.cancelClear();
    EXPECT_FALSE(model.confirmingClear());
    EXPECT_EQ(store->versions(pointer).size(), 1u);

    model.askToClear();
    model.clear();
    EXPECT_FALSE(model.confirmingClear());
    waitForFigure();
    EXPECT_TRUE(store->versions(pointer).empty());
    // The figure is compared with the store's own count and not with zero, as an empty store may
    // still take up space.
    EXPECT_EQ(*model.used(), store->spaceUsed());
    EXPECT_EQ(model.keep(), HistoryKeep::forever);
}

class HistorySettingsWithoutStoreTest : public HistoryFixture {
protected:
    HistorySettingsWithoutStoreTest()
        : HistoryFixture(false)
    {
    }
};

TEST_F(HistorySettingsWithoutStoreTest, TheFigureStaysUnknown)
{
    HistorySettingsModel model(recorder, settings);
    bool notified = false;
    auto subscription = model.observeChanges([&] { notified = true; });
    model.appear();
    // The wait is for a notification, as the figure itself never arrives without a store.
    ASSERT_TRUE(MainLoop::runUntil([&] { return notified; }));
    EXPECT_EQ(model.usedText(), "Working it out…");
}

}
}
