#pragma once

#include <DocumentView/KeySoundOutput.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ostrel {

// Mixes the key-sound voices into one stream of one format: each voice plays its clip from the
// start until the clip ends or another clip replaces it; the volume scales everything mixed after
// it is set. Not synchronised: its owner guards it when another thread mixes.
class KeySoundMixer {
public:
    KeySoundMixer(KeySoundFormat format, int voices);

    const KeySoundFormat& format() const { return m_format; }
    // Clamped to 0...1; anything at or below 0, and a value that is no number, is silence.
    void setVolume(double volume);
    double volume() const { return m_volume; }
    // A clip of another format, or a voice outside the pool, changes nothing.
    void play(int voice, std::shared_ptr<const KeySoundClip> clip);
    // Fills `out` (whole frames, interleaved) with the sum of the voices and moves them on; a
    // voice whose clip has ended adds silence.
    void mix(std::span<std::int16_t> out);
    // Voices with part of their clip still to play.
    int playingVoices() const;

private:
    struct Voice {
        std::shared_ptr<const KeySoundClip> clip;
        std::size_t position = 0; // in samples
    };

    KeySoundFormat m_format;
    double m_volume = 1;
    std::vector<Voice> m_voices;
    std::vector<std::int32_t> m_sum;
};

}
