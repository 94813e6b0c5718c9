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

// The system clock reads CLOCK_BOOTTIME, but its timers run on a clock that stops while the machine
// sleeps. This one does the same: sleep() moves now() and leaves every timer where it was.
class SuspendingClock final : public Clock {
public:
    Instant now() const override { return m_awake.now() + m_asleep; }
    Date date() const override { return m_awake.date() + std::chrono::duration_cast<Date::duration>(m_asleep); }
    Timer schedule(Duration delay, std::function<void()> action) override
    {
        return m_awake.schedule(delay, std::move(action));
    }

    void advance(Duration duration) { m_awake.advance(duration); }
    void sleep(Duration duration) { m_asleep += duration; }

private:
    VirtualClock m_awake;
    Duration m_asleep { 0 };
};

TEST(AutosaveAsleepTest, TheWaitCountsTimeAsleep)
{
    struct Case {
        const char* name;
        Duration awakeBefore;
        Duration asleep;
        // Awake time after waking with no save yet, then the moment of the save after the start.
        Duration quietAfterWaking;
        Duration savedAfter;
    } cases[] = {
        // An hour asleep halfway through: saved at once on waking, not a second later.
        { "slept past the delay", 1s, 1h, 0s, 1h + 1s },
        { "slept past the delay right after the edit", 0s, 3s, 0s, 3s },
        // A short sleep shortens the awake part of the wait by as much.
        { "slept less than the delay", 500ms, 1s, 400ms, 2s },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SuspendingClock clock;
        std::vector<Instant> saveTimes;
        Autosave autosave(clock, 2s, true, [&]() -> Task<void> {
            saveTimes.push_back(clock.now());
            co_return;
        });
        const auto start = clock.now();
        autosave.schedule();
        clock.advance(c.awakeBefore);
        clock.sleep(c.asleep);
        clock.advance(c.quietAfterWaking);
        EXPECT_TRUE(saveTimes.empty());
        EXPECT_TRUE(autosave.isPending());
        // Soon after waking: within a quarter of a second of awake time.
        clock.advance(250ms);
        ASSERT_EQ(saveTimes.size(), 1u);
        EXPECT_LE(saveTimes[0] - start, c.savedAfter + 250ms);
        EXPECT_GE(saveTimes[0] - start, c.savedAfter);
        EXPECT_FALSE(autosave.isPending());
        clock.advance(10s);
        EXPECT_EQ(saveTimes.size(), 1u);
    }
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
