#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel {

// How a recording's samples are laid out: interleaved 16-bit samples at this rate.
struct KeySoundFormat {
    int sampleRate = 0;
    int channels = 0;

    friend bool operator==(const KeySoundFormat&, const KeySoundFormat&) = default;
};

// One decoded recording: interleaved 16-bit samples.
struct KeySoundClip {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;

    std::size_t frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
    KeySoundFormat format() const { return { sampleRate, channels }; }

    // Reads a RIFF/WAVE file of 16-bit PCM, at most maxBytes long. None for anything else. Any thread.
    static std::optional<KeySoundClip> readWave(const std::filesystem::path& path);
    static constexpr std::uintmax_t maxBytes = 4 * 1024 * 1024;
};

// Where key sounds are heard: a fixed number of voices, each playing one clip at a time. The
// application's output plays through the desktop's audio; tests use a recording sink. Main thread.
class KeySoundOutput {
public:
    virtual ~KeySoundOutput() = default;
    // Starts the output for clips of `format`; false when it cannot run now (tried again on the
    // next sound). Clips of another format play nothing.
    virtual bool start(KeySoundFormat format) = 0;
    // 0 to 1, for every voice.
    virtual void setVolume(double volume) = 0;
    // Stops whatever `voice` still plays and plays `clip` on it from its start.
    virtual void play(int voice, std::shared_ptr<const KeySoundClip> clip) = 0;
};

// An output that plays nothing and records what reached it.
class RecordingKeySoundOutput final : public KeySoundOutput {
public:
    struct Played {
        int voice;
        double volume;
        std::size_t frames;
    };

    bool start(KeySoundFormat startedFormat) override
    {
        ++starts;
        format = startedFormat;
        return startSucceeds;
    }
    void setVolume(double value) override { volume = value; }
    void play(int voice, std::shared_ptr<const KeySoundClip> clip) override { played.push_back({ voice, volume, clip->frames() }); }

    bool startSucceeds = true;
    int starts = 0;
    KeySoundFormat format;
    double volume = 1;
    std::vector<Played> played;
};

}
