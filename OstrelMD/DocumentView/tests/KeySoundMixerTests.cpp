/*
 * Checks the mixer's arithmetic directly, with no audio pipeline or threads. Each test gives short
 * clips to numbered voices, pulls blocks of samples and compares them exactly, so position,
 * summing, scaling and silence all show in the numbers. State carries over between blocks: a voice
 * resumes where the previous block ended and is free once its clip runs out.
 */
#include <DocumentView/KeySoundMixer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ostrel {
namespace {

constexpr KeySoundFormat mono { 8000, 1 };

std::shared_ptr<const KeySoundClip> clip(std::vector<std::int16_t> samples, KeySoundFormat format = mono)
{
    return std::make_shared<const KeySoundClip>(KeySoundClip { format.sampleRate, format.channels, std::move(samples) });
}

// Prefills the block with 99 so that a sample the mixer leaves unwritten shows up; silence has to
// be written as zeros. The count is in samples, not frames, so a stereo frame takes two.
std::vector<std::int16_t> mixed(KeySoundMixer& mixer, std::size_t count)
{
    std::vector<std::int16_t> out(count, 99);
    mixer.mix(out);
    return out;
}

TEST(KeySoundMixerTest, AVoicePlaysItsClipAcrossBlocksThenSilence)
{
    KeySoundMixer mixer(mono, 6);
    EXPECT_EQ(mixed(mixer, 3), (std::vector<std::int16_t> { 0, 0, 0 }));
    mixer.play(2, clip({ 1, 2, 3, 4, 5 }));
    EXPECT_EQ(mixer.playingVoices(), 1);
    EXPECT_EQ(mixed(mixer, 3), (std::vector<std::int16_t> { 1, 2, 3 }));
    // Two samples remain for a block of three, so the rest is filled with silence and the voice is
    // free at once.
    EXPECT_EQ(mixed(mixer, 3), (std::vector<std::int16_t> { 4, 5, 0 }));
    EXPECT_EQ(mixer.playingVoices(), 0);
    EXPECT_EQ(mixed(mixer, 2), (std::vector<std::int16_t> { 0, 0 }));
}

TEST(KeySoundMixerTest, VoicesAddUpAndANewClipReplacesTheOldFromItsStart)
{
    KeySoundMixer mixer(mono, 2);
    mixer.play(0, clip({ 10, 10, 10, 10 }));
    mixer.play(1, clip({ 1, 2, 3, 4 }));
    EXPECT_EQ(mixed(mixer, 2), (std::vector<std::int16_t> { 11, 12 }));
    // Voice 0 is cut off by its next clip; voice 1 goes on.
    mixer.play(0, clip({ 100, 200 }));
    // Voice 1 resumes at its third sample: 100 + 3, then 200 + 4, then silence as both clips have
    // ended.
    EXPECT_EQ(mixed(mixer, 3), (std::vector<std::int16_t> { 103, 204, 0 }));
}

TEST(KeySoundMixerTest, TheVolumeScalesAndTheSumIsHeldToTheSampleRange)
{
    constexpr auto highest = std::numeric_limits<std::int16_t>::max();
    constexpr auto lowest = std::numeric_limits<std::int16_t>::min();
    struct Case {
        double volume;
        std::vector<std::int16_t> expected;
    };
    // Two equal voices add up before the limit applies. 30000 + 30000 is 60000, held to 32767 at
    // full volume, yet 0.25 gives 15000, so the sum is scaled before it is clamped. A volume of
    // 1.5 still yields 2000, not 3000, so volume is capped at 1; negative and NaN volumes are
    // silent.
    const Case cases[] = {
        { 1.0, { highest, lowest, 2000 } },
        { 1.5, { highest, lowest, 2000 } },
        { 0.25, { 15000, -15000, 500 } },
        { 0.0, { 0, 0, 0 } },
        { -0.2, { 0, 0, 0 } },
        { std::nan(""), { 0, 0, 0 } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.volume);
        KeySoundMixer mixer(mono, 2);
        mixer.setVolume(test.volume);
        mixer.play(0, clip({ 30000, -30000, 1000 }));
        mixer.play(1, clip({ 30000, -30000, 1000 }));
        EXPECT_EQ(mixed(mixer, 3), test.expected);
    }
}

TEST(KeySoundMixerTest, AClipOfAnotherFormatOrAVoiceOutsideThePoolPlaysNothing)
{
    // Two voices make 0 and 1 the only valid indices, so 2 and -1 fall just outside on either
    // side.
    KeySoundMixer mixer(mono, 2);
    mixer.play(0, clip({ 5, 5 }, KeySoundFormat { 44100, 1 }));
    mixer.play(1, clip({ 5, 5, 5, 5 }, KeySoundFormat { 8000, 2 }));
    mixer.play(2, clip({ 5, 5 }));
    mixer.play(-1, clip({ 5, 5 }));
    mixer.play(0, nullptr);
    EXPECT_EQ(mixer.playingVoices(), 0);
    EXPECT_EQ(mixed(mixer, 2), (std::vector<std::int16_t> { 0, 0 }));

    // Stereo frames stay whole.
    KeySoundMixer stereo({ 8000, 2 }, 1);
    stereo.play(0, clip({ 1, -1, 2, -2 }, KeySoundFormat { 8000, 2 }));
    EXPECT_EQ(mixed(stereo, 2), (std::vector<std::int16_t> { 1, -1 }));
    EXPECT_EQ(mixed(stereo, 4), (std::vector<std::int16_t> { 2, -2, 0, 0 }));
}

}
}
