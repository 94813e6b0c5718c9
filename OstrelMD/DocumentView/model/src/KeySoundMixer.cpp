/*
 * Adds the clips of a fixed set of voices into blocks of 16-bit samples. play() starts a clip on a
 * voice, each mix() moves it on by up to a block, and a finished clip leaves its voice free.
 * Nothing is locked here, so use from several threads needs a lock outside.
 */
#include <DocumentView/KeySoundMixer.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel {

KeySoundMixer::KeySoundMixer(KeySoundFormat format, int voices)
    : m_format(format)
    , m_voices(static_cast<std::size_t>(std::max(voices, 0)))
{
}

void KeySoundMixer::setVolume(double volume)
{
    // NaN fails the comparison and becomes 0, as negative values do.
    m_volume = volume > 0 ? std::min(volume, 1.0) : 0.0;
}

void KeySoundMixer::play(int voice, std::shared_ptr<const KeySoundClip> clip)
{
    if (voice < 0 || static_cast<std::size_t>(voice) >= m_voices.size() || !clip || clip->format() != m_format)
        return;
    // A clip still playing on this voice is cut off and replaced.
    m_voices[static_cast<std::size_t>(voice)] = { std::move(clip), 0 };
}

void KeySoundMixer::mix(std::span<std::int16_t> out)
{
    m_sum.assign(out.size(), 0);
    for (auto& voice : m_voices) {
        if (!voice.clip)
            continue;
        const auto& samples = voice.clip->samples;
        const std::size_t count = std::min(out.size(), samples.size() - voice.position);
        for (std::size_t index = 0; index < count; ++index)
            m_sum[index] += samples[voice.position + index];
        voice.position += count;
        if (voice.position >= samples.size())
            voice.clip.reset();
    }
    constexpr double lowest = std::numeric_limits<std::int16_t>::min();
    constexpr double highest = std::numeric_limits<std::int16_t>::max();
    // A sum beyond 16 bits stops at the limit: 40000 at volume 1 becomes 32767.
    for (std::size_t index = 0; index < out.size(); ++index)
        out[index] = static_cast<std::int16_t>(std::clamp(std::round(m_sum[index] * m_volume), lowest, highest));
}

int KeySoundMixer::playingVoices() const
{
    return static_cast<int>(std::count_if(m_voices.begin(), m_voices.end(), [](const Voice& voice) { return voice.clip != nullptr; }));
}

}
