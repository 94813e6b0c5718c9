#include <EditorKit/Autosave.h>

#include <PlatformKit/VirtualClock.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

using namespace std::chrono_literals;

class AutosaveTest : public ::testing::Test {
protected:
    std::unique_ptr<Autosave> make(bool enabled = true)
    {
        return std::make_unique<Autosave>(clock, 2s, enabled, [this]() -> Task<void> {
            saveTimes.push_back(clock.now());
            pendingDuringSave = autosave && autosave->isPending();
            co_return;
        });
    }
    VirtualClock clock;
    std::vector<Instant> saveTimes;
    std::unique_ptr<Autosave> autosave;
    bool pendingDuringSave = true;
};

TEST_F(AutosaveTest, EditsOneSecondApartSaveOnceAfterTheLast)
{
    autosave = make();
    auto start = clock.now();
    for (int i = 0; i < 5; ++i) {
        autosave->schedule();
        EXPECT_TRUE(autosave->isPending());
        clock.advance(1s);
    }
    EXPECT_TRUE(saveTimes.empty());
    clock.advance(5s);
    ASSERT_EQ(saveTimes.size(), 1u);
    EXPECT_EQ(saveTimes[0] - start, 6s);
    EXPECT_FALSE(pendingDuringSave);
    EXPECT_FALSE(autosave->isPending());
}

TEST_F(AutosaveTest, DisabledSchedulesNothingAndEnablingDoesNotSave)
{
    autosave = make(false);
    autosave->schedule();
    EXPECT_FALSE(autosave->isPending());
    autosave->setEnabled(true);
    clock.advance(10s);
    EXPECT_TRUE(saveTimes.empty());
    autosave->schedule();
    clock.advance(2s);
    EXPECT_EQ(saveTimes.size(), 1u);
}

TEST_F(AutosaveTest, TurningOffOrCancellingStopsTheWait)
{
    autosave = make();
    autosave->schedule();
    autosave->setEnabled(false);
    EXPECT_FALSE(autosave->isPending());
    autosave->setEnabled(true);
    autosave->schedule();
    autosave->cancel();
    clock.advance(10s);
    EXPECT_TRUE(saveTimes.empty());
}

TEST_F(AutosaveTest, SaveNowSavesOnceAtOnce)
{
    autosave = make();
    autosave->schedule();
    startDetached(autosave->saveNow());
    EXPECT_EQ(saveTimes.size(), 1u);
    EXPECT_FALSE(autosave->isPending());
    clock.advance(10s);
    EXPECT_EQ(saveTimes.size(), 1u);

    autosave->setEnabled(false);
    startDetached(autosave->saveNow());
    EXPECT_EQ(saveTimes.size(), 1u);
}

TEST_F(AutosaveTest, SleepingPastTheDelaySavesOnWaking)
{
    autosave = make();
    autosave->schedule();
    auto start = clock.now();
    // The clock counts time asleep: one jump of an hour is a machine waking up.
    clock.advance(1h);
    ASSERT_EQ(saveTimes.size(), 1u);
    EXPECT_EQ(saveTimes[0] - start, 2s);
}

TEST_F(AutosaveTest, ReleasedAutosaveNeverSaves)
{
    autosave = make();
    autosave->schedule();
    autosave.reset();
    clock.advance(10s);
    EXPECT_TRUE(saveTimes.empty());
}

}
}
