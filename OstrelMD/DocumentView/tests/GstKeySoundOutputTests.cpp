/*
 * Plays key sounds through a real GStreamer pipeline that ends in a counting fakesink, so the
 * tests can measure what arrives without an audio device. The output under test asks a maker
 * function for its sink; the sink's handoff signal then tallies samples on the streaming thread
 * while the test thread polls the atomic totals. Because the pipeline runs in real time, the tests
 * wait for conditions with a time limit instead of advancing a virtual clock. They cover whole
 * playback, teardown in mid-sound, volume, format mismatch and a missing sink.
 */
#include <DocumentView/GstKeySoundOutput.h>
#include <DocumentView/TypewriterSounds.h>

#include <PlatformKit/Settings.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryFolder;

// A sink that plays in real time to no device and counts the samples that reached it.
class CountingSink {
public:
    CountingSink()
    {
        gst_init(nullptr, nullptr);
        m_sink = gst_element_factory_make("fakesink", nullptr);
        // Turns the floating reference of a new element into one this object owns, released in the
        // destructor.
        gst_object_ref_sink(m_sink);
        // With sync on, fakesink holds each buffer until its time on the pipeline clock, which
        // gives real-time pace. It emits handoff only when signal-handoffs is on.
        g_object_set(m_sink, "sync", TRUE, "signal-handoffs", TRUE, nullptr);
        g_signal_connect(m_sink, "handoff", G_CALLBACK(handoff), this);
    }
    ~CountingSink()
    {
        // Disconnecting comes first because another holder may keep the element alive after the
        // unref, and its handler would then use a destroyed object.
        g_signal_handlers_disconnect_by_data(m_sink, this);
        gst_object_unref(m_sink);
    }
    CountingSink(const CountingSink&) = delete;
    CountingSink& operator=(const CountingSink&) = delete;

    GstKeySoundOutput::MakeSink maker()
    {
        // Each call hands out an extra reference to the same element. The caller can release its
        // own while this object's reference keeps the element readable, which the teardown test
        // relies on.
        return [this] { return GST_ELEMENT(gst_object_ref(m_sink)); };
    }
    GstElement* element() const { return m_sink; }

    // Written by the handoff callback and read by the test thread, hence atomic. The totals count
    // individual 16-bit values, of which "sounding" takes the non-zero ones, so silence between
    // sounds does not disturb it.
    std::atomic<std::uint64_t> samples { 0 };
    std::atomic<std::uint64_t> sounding { 0 };
    std::atomic<int> loudest { 0 };

private:
    static void handoff(GstElement*, GstBuffer* buffer, GstPad*, gpointer data)
    {
        auto* self = static_cast<CountingSink*>(data);
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
            return;
        const auto* values = reinterpret_cast<const std::int16_t*>(map.data);
        const std::size_t count = map.size / sizeof(std::int16_t);
        std::uint64_t sounding = 0;
        int loudest = self->loudest.load();
        for (std::size_t index = 0; index < count; ++index) {
            sounding += values[index] != 0;
            // Widening to int first matters for -32768, whose magnitude does not fit in 16 bits.
            loudest = std::max(loudest, std::abs(int(values[index])));
        }
        gst_buffer_unmap(buffer, &map);
        self->samples += count;
        self->sounding += sounding;
        self->loudest = loudest;
    }

    GstElement* m_sink = nullptr;
};

// Polls in real time, every 5 ms, and returns false once the limit has passed. The condition is
// tested before the clock, so it runs at least once even with a zero limit.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A constant level of 1000 makes every sample non-zero, so the sounding total equals the frames
// played. At 8000 frames a second, 80,000 frames last ten seconds and 400 last 50 ms.
std::shared_ptr<const KeySoundClip> tone(std::size_t frames)
{
    KeySoundClip clip { 8000, 1, std::vector<std::int16_t>(frames, 1000) };
    return std::make_shared<const KeySoundClip>(std::move(clip));
}

#ifdef OSTRELMD_BUILT_SOUNDS
// The shipped recordings, through the key-sound pool, reach the audio sink whole.
TEST(GstKeySoundOutputTest, TheBuiltRecordingsPlayThroughTheSink)
{
    CountingSink sink;
    TemporaryFolder folder;
    VirtualClock clock;
    Settings settings { clock, folder / "settings.ini" };
    auto output = std::make_unique<GstKeySoundOutput>(TypewriterSounds::voiceCount, sink.maker());
    // Ownership moves into the sounds object below; this raw pointer stays usable only while that
    // object lives.
    auto* gst = output.get();
    TypewriterSounds sounds(OSTRELMD_BUILT_SOUNDS, std::move(output), settings);
    ASSERT_TRUE(sounds.hasPlayers());
    EXPECT_FALSE(gst->isRunning());

    settings.setBool("desk.sounds", true);
    // Full volume keeps the samples unscaled, so the peak at the sink can be compared with the
    // recording's own.
    settings.setDouble("desk.volume", 1.0);
    sounds.playIfEnabled(KeySound::returnKey);
    ASSERT_TRUE(gst->isRunning());
    const auto& recording = *sounds.buffers(TypewriterSounds::Set::soft).at(KeySound::returnKey).front();
    std::uint64_t sounding = 0;
    int loudest = 0;
    for (auto sample : recording.samples) {
        sounding += sample != 0;
        loudest = std::max(loudest, std::abs(int(sample)));
    }
    // No playing voice means the clip has been taken up, but its last buffers may still be on
    // their way to the sink, so the sounding total is awaited separately.
    ASSERT_TRUE(waitFor([&] { return gst->playingVoices() == 0; }));
    // Every sample of the recording came through unchanged, once.
    ASSERT_TRUE(waitFor([&] { return sink.sounding.load() >= sounding; }));
    // The wait above ends at "at least"; this pause gives a repeated sound time to arrive and
    // break the exact comparison.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sink.sounding.load(), sounding);
    EXPECT_EQ(sink.loudest.load(), loudest);
}
#endif

TEST(GstKeySoundOutputTest, NothingPlaysOnceTheOutputIsGone)
{
    // Declared before the output so that it is destroyed after it: the streaming thread writes
    // into this object while the output plays.
    CountingSink sink;
    auto output = std::make_unique<GstKeySoundOutput>(TypewriterSounds::voiceCount, sink.maker());
    ASSERT_TRUE(output->start({ 8000, 1 }));
    // Starting again with the same format while running succeeds too.
    EXPECT_TRUE(output->start({ 8000, 1 }));
    // Ten seconds of sound: the output goes while it plays.
    output->play(0, tone(80'000));
    // 800 samples are a tenth of a second, which proves that sound is flowing and leaves most of
    // the clip unplayed.
    ASSERT_TRUE(waitFor([&] { return sink.sounding.load() > 800; }));
    EXPECT_EQ(output->playingVoices(), 1);
    output.reset();
    const auto heard = sink.samples.load();
    std::this_thread::sleep_for(100ms);
    // An unchanged total shows that no buffer reaches the sink once the destructor has returned.
    EXPECT_EQ(sink.samples.load(), heard);
    EXPECT_LT(heard, 80'000u);
    GstState state = GST_STATE_VOID_PENDING;
    // A zero timeout reads the current state without waiting, so the element must already be shut
    // down.
    gst_element_get_state(sink.element(), &state, nullptr, 0);
    EXPECT_EQ(state, GST_STATE_NULL);
}

TEST(GstKeySoundOutputTest, TheVolumeAndTheFormatReachTheMixedSound)
{
    CountingSink sink;
    GstKeySoundOutput output(2, sink.maker());
    output.setVolume(0.5);
    ASSERT_TRUE(output.start({ 8000, 1 }));
    // Another format than the started one plays nothing.
    output.play(1, std::make_shared<const KeySoundClip>(KeySoundClip { 44100, 1, std::vector<std::int16_t>(400, 1000) }));
    EXPECT_EQ(output.playingVoices(), 0);
    output.play(1, tone(400));
    ASSERT_TRUE(waitFor([&] { return output.playingVoices() == 0 && sink.sounding.load() >= 400; }));
    // The tone's level of 1000 at volume 0.5 gives 500. The volume was set before the start, so it
    // must survive it.
    EXPECT_EQ(sink.loudest.load(), 500);
}

TEST(GstKeySoundOutputTest, AnOutputWithoutASinkDoesNotStart)
{
    GstKeySoundOutput output(6, [] { return static_cast<GstElement*>(nullptr); });
    EXPECT_FALSE(output.start({ 8000, 1 }));
    EXPECT_FALSE(output.isRunning());
    EXPECT_FALSE(output.start({ 0, 1 }));
    // Sounds before a start are dropped.
    output.play(0, tone(10));
    EXPECT_EQ(output.playingVoices(), 0);
}

}
}
