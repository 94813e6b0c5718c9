/*
 * Checks which recording a key press plays, on which voice and how loud, using small wave files
 * written into a temporary folder. Each file has its own length, so the frame count that reaches
 * the recording output tells which file was chosen. One test swaps that output for a real mixer to
 * hear the voices summed, and others cover reading wave files and finding the default folder. The
 * last test loads the built recordings and is compiled only when their folder is defined.
 */
#include <DocumentView/TypewriterSounds.h>

#include <DocumentView/KeySoundMixer.h>

#include <PlatformKit/Settings.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// A mono 16-bit wave of `frames` samples.
void writeWave(const fs::path& path, std::uint32_t frames)
{
    // Wave files store numbers with the lowest byte first, so the bytes are written by shifting
    // and do not depend on the machine's own byte order.
    auto put32 = [](std::ofstream& out, std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            out.put(static_cast<char>(value >> shift));
    };
    auto put16 = [](std::ofstream& out, std::uint16_t value) {
        out.put(static_cast<char>(value));
        out.put(static_cast<char>(value >> 8));
    };
    std::ofstream out(path, std::ios::binary);
    out << "RIFF";
    // The size counts everything after this field: 4 bytes for "WAVE", 24 for the format chunk, 8
    // for the data header, then two bytes a sample. With 100 frames that is 236, in a file of 244
    // bytes.
    put32(out, 36 + frames * 2);
    out << "WAVEfmt ";
    put32(out, 16);
    // Format 1 is plain PCM, followed by one channel.
    put16(out, 1);
    put16(out, 1);
    put32(out, 8000);
    // Bytes per second: 8000 samples of 2 bytes each. It has to agree with the rate above and the
    // sample size below.
    put32(out, 16000);
    put16(out, 2);
    put16(out, 16);
    out << "data";
    put32(out, frames * 2);
    // The samples rise by 7 from zero: 0, 7, 14. The mixing test relies on the second one being 7.
    for (std::uint32_t frame = 0; frame < frames; ++frame)
        put16(out, static_cast<std::uint16_t>(frame * 7));
}

class TypewriterSoundsTest : public ::testing::Test {
protected:
    // Writes every recording of `set`, each with its own length so the played one can be told.
    void writeSet(TypewriterSounds::Set set)
    {
        // Lengths count up in the order the names are listed. The soft keys get 100 to 104, space
        // 105, return 106 and delete 107; the crisp set has the same order from 200. Changing that
        // order or the number of key recordings shifts the lengths the tests expect.
        std::uint32_t frames = set == TypewriterSounds::Set::soft ? 100 : 200;
        for (const auto& [kind, names] : TypewriterSounds::resourceNames(set)) {
            for (const auto& name : names)
                writeWave(folder / (name + ".wav"), frames++);
        }
    }
    // Builds a player over whatever files are in the folder at this moment, so recordings must be
    // written first. Each call points `sink` at the new player's output, and the player owns that
    // output.
    std::unique_ptr<TypewriterSounds> make()
    {
        auto output = std::make_unique<RecordingKeySoundOutput>();
        sink = output.get();
        return std::make_unique<TypewriterSounds>(folder.path(), std::move(output), settings);
    }

    TemporaryFolder folder;
    VirtualClock clock;
    // Settings take the clock and a path in the folder, so both are declared before them.
    Settings settings { clock, folder / "settings.ini" };
    RecordingKeySoundOutput* sink = nullptr;
};

TEST_F(TypewriterSoundsTest, ResourceNamesFollowTheSetAndKind)
{
    auto names = TypewriterSounds::resourceNames(TypewriterSounds::Set::crisp);
    // The entries are indexed below, so a wrong size has to stop the test here.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0].first, KeySound::key);
    EXPECT_EQ(names[0].second, (std::vector<std::string> { "typewriter-crisp-key-1", "typewriter-crisp-key-2",
                                   "typewriter-crisp-key-3", "typewriter-crisp-key-4", "typewriter-crisp-key-5" }));
    EXPECT_EQ(names[1].second, (std::vector<std::string> { "typewriter-crisp-space" }));
    EXPECT_EQ(names[2].second, (std::vector<std::string> { "typewriter-crisp-return" }));
    EXPECT_EQ(names[3].second, (std::vector<std::string> { "typewriter-crisp-delete" }));
    EXPECT_EQ(TypewriterSounds::fromSetting("crisp"), TypewriterSounds::Set::crisp);
    // Anything but the exact lower-case "crisp" falls back to the soft set, including an empty
    // value and "Crisp".
    for (const char* other : { "soft", "", "Crisp", "loud" })
        EXPECT_EQ(TypewriterSounds::fromSetting(other), TypewriterSounds::Set::soft) << other;
}

TEST_F(TypewriterSoundsTest, TenKeysAtOnceUseSixVoicesInTurn)
{
    writeSet(TypewriterSounds::Set::soft);
    auto sounds = make();
    ASSERT_TRUE(sounds->hasPlayers());
    for (int key = 0; key < 10; ++key)
        sounds->play(KeySound::key, TypewriterSounds::Set::soft, 0.6);
    ASSERT_EQ(sink->played.size(), 10u);
    std::set<int> voices;
    for (std::size_t index = 0; index < sink->played.size(); ++index) {
        // Voices are handed out in a circle: presses 0 to 5 take voices 0 to 5, and presses 6 to 9
        // take voices 0 to 3 again.
        EXPECT_EQ(sink->played[index].voice, static_cast<int>(index % 6));
        voices.insert(sink->played[index].voice);
        // Some frames of one of the five key recordings reached the output.
        EXPECT_GE(sink->played[index].frames, 100u);
        // The upper bound is the fifth key recording; 105 would mean the space bar's was played.
        EXPECT_LE(sink->played[index].frames, 104u);
    }
    EXPECT_EQ(voices.size(), 6u);
    // Ten presses share one start; the output is not started again for each sound.
    EXPECT_EQ(sink->starts, 1);
}

// Plays into a mixer the test reads, as the desktop's output does.
class MixingOutput final : public KeySoundOutput {
public:
    // Each start builds a new mixer for the given format, dropping an earlier one with whatever it
    // was playing.
    bool start(KeySoundFormat format) override
    {
        mixer.emplace(format, TypewriterSounds::voiceCount);
        return true;
    }
    // This and `play` use the mixer without checking for it, so `start` has to come first.
    void setVolume(double volume) override { mixer->setVolume(volume); }
    void play(int voice, std::shared_ptr<const KeySoundClip> clip) override { mixer->play(voice, std::move(clip)); }

    std::optional<KeySoundMixer> mixer;
};

TEST_F(TypewriterSoundsTest, TenKeysAtOnceSoundAsSixAtMost)
{
    writeSet(TypewriterSounds::Set::soft);
    auto output = std::make_unique<MixingOutput>();
    // The pointer stays good after the move below because `sounds` owns the output until the test
    // ends.
    auto* mixing = output.get();
    TypewriterSounds sounds(folder.path(), std::move(output), settings);
    // Full volume leaves the samples unscaled, so the sum below can be exact.
    for (int key = 0; key < 10; ++key)
        sounds.play(KeySound::key, TypewriterSounds::Set::soft, 1);
    ASSERT_TRUE(mixing->mixer);
    EXPECT_EQ(mixing->mixer->format(), (KeySoundFormat { 8000, 1 }));
    // The last four presses took over voices that were still sounding instead of adding new ones.
    EXPECT_EQ(mixing->mixer->playingVoices(), 6);
    // Each recording's second sample is 7: six of them are heard together.
    std::vector<std::int16_t> block(2);
    // Two mono samples are mixed. The first is silence, since every recording starts at zero; the
    // second is 42, where ten voices together would give 70.
    mixing->mixer->mix(block);
    EXPECT_EQ(block[1], 6 * 7);
}

TEST_F(TypewriterSoundsTest, TheSettingsDecideOnEveryKey)
{
    writeSet(TypewriterSounds::Set::soft);
    writeSet(TypewriterSounds::Set::crisp);
    auto sounds = make();
    // Nothing is stored yet, so sounds are off by default, and a press that makes no sound does
    // not start the output either.
    sounds->playIfEnabled(KeySound::key);
    EXPECT_TRUE(sink->played.empty());
    EXPECT_EQ(sink->starts, 0);

    // The same player is kept throughout: each press reads the settings afresh, so a change needs
    // no rebuilding.
    settings.setBool("desk.sounds", true);
    sounds->playIfEnabled(KeySound::space);
    ASSERT_EQ(sink->played.size(), 1u);
    // No volume is stored yet, so this is the default.
    EXPECT_DOUBLE_EQ(sink->played[0].volume, 0.6);
    EXPECT_EQ(sink->played[0].frames, 105u); // the soft space

    settings.setString("desk.soundSet", "crisp");
    settings.setDouble("desk.volume", 1.5);
    sounds->playIfEnabled(KeySound::space);
    EXPECT_EQ(sink->played.back().frames, 205u); // the crisp space
    // A stored 1.5 is held to the top of the range, 1.0.
    EXPECT_DOUBLE_EQ(sink->played.back().volume, 1.0);

    // An unknown set name plays the soft recordings.
    settings.setString("desk.soundSet", "marble");
    settings.setDouble("desk.volume", -0.2);
    sounds->playIfEnabled(KeySound::deleteKey);
    EXPECT_EQ(sink->played.back().frames, 107u); // the soft delete
    // A negative volume is raised to zero, and the sound is still sent to the output, only silent.
    EXPECT_DOUBLE_EQ(sink->played.back().volume, 0.0);
}

TEST_F(TypewriterSoundsTest, MissingRecordingsAreLeftOut)
{
    // Only the third key of the soft set: every key plays it; the space bar is silent.
    writeWave(folder / "typewriter-soft-key-3.wav", 50);
    writeWave(folder / "typewriter-crisp-space.wav", 60);
    // The files are in place before the player is made. The soft set has one recording here, which
    // is enough to give the player its voices.
    auto sounds = make();
    sounds->play(KeySound::key, TypewriterSounds::Set::soft, 1);
    sounds->play(KeySound::key, TypewriterSounds::Set::soft, 1);
    sounds->play(KeySound::space, TypewriterSounds::Set::soft, 1);
    // Two keys were played, and the soft space added nothing.
    ASSERT_EQ(sink->played.size(), 2u);
    EXPECT_EQ(sink->played[1].frames, 50u);
    // With voices present, the crisp space works although the rest of its set is missing.
    sounds->play(KeySound::space, TypewriterSounds::Set::crisp, 1);
    EXPECT_EQ(sink->played.size(), 3u);

    // No soft recording at all: no voices, so the crisp set is silent too.
    fs::remove(folder / "typewriter-soft-key-3.wav");
    // From here `sink` is the second player's output, so the empty record and zero starts below
    // say nothing about the first player.
    auto silent = make();
    EXPECT_FALSE(silent->hasPlayers());
    silent->play(KeySound::space, TypewriterSounds::Set::crisp, 1);
    EXPECT_TRUE(sink->played.empty());
    EXPECT_EQ(sink->starts, 0);
}

TEST_F(TypewriterSoundsTest, AnOutputThatWillNotStartIsTriedAgain)
{
    writeSet(TypewriterSounds::Set::soft);
    auto sounds = make();
    // The output refuses to start, so this press is dropped. It is not kept for later: after the
    // second press only one sound has been played.
    sink->startSucceeds = false;
    sounds->play(KeySound::key, TypewriterSounds::Set::soft, 1);
    EXPECT_TRUE(sink->played.empty());
    sink->startSucceeds = true;
    sounds->play(KeySound::key, TypewriterSounds::Set::soft, 1);
    // The count includes the failed attempt, which shows that a failure is not remembered as
    // final.
    EXPECT_EQ(sink->starts, 2);
    EXPECT_EQ(sink->played.size(), 1u);
}

TEST_F(TypewriterSoundsTest, OnlySixteenBitWavesAreRead)
{
    writeWave(folder / "good.wav", 10);
    auto good = KeySoundClip::readWave(folder / "good.wav");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->frames(), 10u);
    EXPECT_EQ(good->sampleRate, 8000);
    // The opening marks are right, but the file ends after a chunk name, with no format or data.
    std::ofstream(folder / "text.wav") << "RIFF....WAVEjunk";
    EXPECT_FALSE(KeySoundClip::readWave(folder / "text.wav"));
    // A chunk that claims more bytes than the file holds.
    std::string bytes("RIFF\0\0\0\0WAVEfmt \xFF\xFF\xFF\x7F", 20);
    // The length of 20 is given because the bytes include zeros, which would otherwise end the
    // string early. The file stops right after a chunk size of 2147483647.
    std::ofstream(folder / "short.wav", std::ios::binary) << bytes;
    EXPECT_FALSE(KeySoundClip::readWave(folder / "short.wav"));
    EXPECT_FALSE(KeySoundClip::readWave(folder / "missing.wav"));
}

// The recordings are found in the program's resource folder, the one its pages come from.
TEST_F(TypewriterSoundsTest, TheDefaultFolderIsTheResourcesSoundsFolder)
{
    // Environment variables belong to the whole process, so they are set only for this test and
    // removed at its end. The sounds folder itself is not created: the default path is returned
    // whether or not it exists.
    fs::create_directories(folder / "resources" / "Web");
    ::setenv("OSTRELMD_RESOURCES", (folder / "resources").c_str(), 1);
    ::unsetenv("OSTRELMD_SOUNDS");
    EXPECT_EQ(TypewriterSounds::defaultFolder(), folder / "resources" / "sounds");
    ::setenv("OSTRELMD_SOUNDS", (folder / "mine").c_str(), 1);
    // The sounds variable wins over the resource folder and is taken as it is, with no "sounds"
    // added.
    EXPECT_EQ(TypewriterSounds::defaultFolder(), folder / "mine");
    ::unsetenv("OSTRELMD_SOUNDS");
    ::unsetenv("OSTRELMD_RESOURCES");
}

#ifdef OSTRELMD_BUILT_SOUNDS
TEST(TypewriterRecordingsTest, TheBuiltRecordingsShareOneFormatAndAllLoad)
{
    for (auto set : TypewriterSounds::allSets) {
        for (const auto& [kind, names] : TypewriterSounds::resourceNames(set)) {
            for (const auto& name : names) {
                // Names the recording in a failure message, since the checks below are the same
                // for each file.
                SCOPED_TRACE(name);
                auto clip = KeySoundClip::readWave(fs::path(OSTRELMD_BUILT_SOUNDS) / (name + ".wav"));
                // A recording that does not load ends the whole test, because the clip is used
                // right after.
                ASSERT_TRUE(clip);
                EXPECT_EQ(clip->sampleRate, 44100);
                EXPECT_EQ(clip->channels, 1);
                // At 44100 samples a second, 1000 frames are about 23 milliseconds, so an almost
                // empty file fails.
                EXPECT_GT(clip->frames(), 1000u);
            }
        }
    }
}
#endif

}
}
