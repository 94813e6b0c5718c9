/*
 * Plays recorded typewriter sounds for key presses. Recordings are read from WAVE files, one set
 * at a time when first needed, and kept in memory. The constructor loads the soft set to learn the
 * output's format, and the output itself starts at the first sound played. A missing recording,
 * output or failed start leads to silence, not an error.
 */
#include <DocumentView/TypewriterSounds.h>

#include <DocumentView/DeskSettings.h>

#include <PlatformKit/Settings.h>
#include <RenderKit/RenderResources.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace ostrel {

namespace {

// The bytes are read as unsigned, since a signed 0xff would widen to 0xffffffff. Each is made 32
// bits wide before shifting, so the top byte can't overflow an int. Bytes 10 01 00 00 (hex) give
// 0x110, or 272.
std::uint32_t littleEndian32(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

std::uint16_t littleEndian16(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint16_t(b[0] | b[1] << 8);
}

}

// Walks the chunks of a RIFF file and returns the first data chunk that follows a format chunk.
// Just uncompressed 16-bit sound in one or two channels is accepted; anything else, or a damaged
// file, gives no clip.
std::optional<KeySoundClip> KeySoundClip::readWave(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // The RIFF header alone takes 12 bytes. The upper limit is checked before reading, because the
    // whole file goes into memory.
    if (error || size < 12 || size > maxBytes || !std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Checked again on what was really read: a file that can't be opened leaves `bytes` empty.
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    KeySoundClip clip;
    bool format = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t length = littleEndian32(bytes.data() + at + 4);
        const std::size_t body = at + 8;
        // The loop condition keeps `body` within the file, so the subtraction can't wrap, and a
        // chunk that claims more than is left ends the reading.
        if (length > bytes.size() - body)
            return std::nullopt;
        if (id == "fmt " && length >= 16) {
            const auto encoding = littleEndian16(bytes.data() + body);
            clip.channels = littleEndian16(bytes.data() + body + 2);
            clip.sampleRate = static_cast<int>(littleEndian32(bytes.data() + body + 4));
            const auto bits = littleEndian16(bytes.data() + body + 14);
            if (encoding != 1 || bits != 16 || clip.channels < 1 || clip.channels > 2 || clip.sampleRate <= 0)
                return std::nullopt;
            format = true;
        } else if (id == "data" && format) {
            // Two bytes make a sample, so an odd last byte is dropped: 5 bytes give 2 samples.
            // Stereo samples stay interleaved as in the file.
            clip.samples.resize(length / 2);
            for (std::size_t index = 0; index < clip.samples.size(); ++index)
                clip.samples[index] = static_cast<std::int16_t>(littleEndian16(bytes.data() + body + 2 * index));
            // An empty clip counts as none, so a returned clip has at least one sample.
            return clip.samples.empty() ? std::nullopt : std::optional(std::move(clip));
        }
        // Chunks are padded to an even length. A body at 20 with length 5 puts the next chunk at
        // 26.
        at = body + length + (length & 1);
    }
    return std::nullopt;
}

std::string_view TypewriterSounds::rawValue(Set set)
{
    return set == Set::crisp ? "crisp" : "soft";
}

TypewriterSounds::Set TypewriterSounds::fromSetting(std::string_view value)
{
    // Any unknown value, an empty one included, falls back to soft.
    return value == "crisp" ? Set::crisp : Set::soft;
}

std::string_view TypewriterSounds::title(Set set)
{
    return set == Set::crisp ? "Crisp" : "Soft";
}

std::filesystem::path TypewriterSounds::defaultFolder()
{
    // A non-empty environment variable wins over the bundled resources. With neither, the path is
    // empty and `loadBuffer` finds nothing.
    if (const char* folder = std::getenv("OSTRELMD_SOUNDS"); folder && *folder)
        return folder;
    auto resources = RenderResources::folder();
    return resources ? *resources / "sounds" : std::filesystem::path();
}

TypewriterSounds::TypewriterSounds(std::filesystem::path soundsFolder, std::unique_ptr<KeySoundOutput> output, Settings& settings)
    : m_folder(std::move(soundsFolder))
    , m_output(std::move(output))
    , m_settings(settings)
{
    // The voices are made for the soft set's format; without any soft recording there are none.
    for (const auto& [kind, clips] : buffers(Set::soft)) {
        if (!clips.empty()) {
            m_hasPlayers = m_output != nullptr;
            // The first clip found decides the format the output is started with, whichever set is
            // played later.
            m_format = clips.front()->format();
            break;
        }
    }
}

// The key sound has five recordings, from typewriter-soft-key-1 to typewriter-soft-key-5 in the
// soft set; the others have one each.
std::vector<std::pair<KeySound, std::vector<std::string>>> TypewriterSounds::resourceNames(Set set)
{
    const std::string prefix = "typewriter-" + std::string(rawValue(set));
    std::vector<std::string> keys;
    for (int number = 1; number <= 5; ++number)
        keys.push_back(prefix + "-key-" + std::to_string(number));
    return {
        { KeySound::key, keys },
        { KeySound::space, { prefix + "-space" } },
        { KeySound::returnKey, { prefix + "-return" } },
        { KeySound::deleteKey, { prefix + "-delete" } },
    };
}

std::shared_ptr<const KeySoundClip> TypewriterSounds::loadBuffer(const std::string& name) const
{
    if (m_folder.empty())
        return nullptr;
    auto clip = KeySoundClip::readWave(m_folder / (name + std::string(fileExtension)));
    return clip ? std::make_shared<const KeySoundClip>(std::move(*clip)) : nullptr;
}

const TypewriterSounds::Buffers& TypewriterSounds::buffers(Set set)
{
    // A set is read from disk once. Failed loads are remembered too, so a file added later isn't
    // picked up by this object.
    if (auto found = m_buffers.find(set); found != m_buffers.end())
        return found->second;
    Buffers loaded;
    for (const auto& [kind, names] : resourceNames(set)) {
        auto& clips = loaded[kind];
        for (const auto& name : names) {
            if (auto clip = loadBuffer(name))
                clips.push_back(std::move(clip));
        }
    }
    return m_buffers.emplace(set, std::move(loaded)).first->second;
}

bool TypewriterSounds::ensureStarted()
{
    if (m_started)
        return true;
    // A failed start leaves the flag false, so the next sound tries again.
    m_started = m_output && m_output->start(m_format);
    return m_started;
}

void TypewriterSounds::play(KeySound kind, Set set, double volume)
{
    const auto& loaded = buffers(set);
    auto found = loaded.find(kind);
    if (found == loaded.end() || found->second.empty())
        return;
    // The check for an empty list must come first, or size minus one would wrap to a huge range.
    std::uniform_int_distribution<std::size_t> pick(0, found->second.size() - 1);
    const auto& clip = found->second[pick(m_random)];
    if (!m_hasPlayers || !ensureStarted())
        return;
    // Anything at or below 0 (and a value that is no number) is silence.
    m_output->setVolume(volume > 0 ? std::min(volume, 1.0) : 0.0);
    // Voices are used in turn: with a `voiceCount` of 4, a counter of 5 gives voice 1.
    const int voice = static_cast<int>(m_next % voiceCount);
    ++m_next;
    m_output->play(voice, clip);
}

void TypewriterSounds::playIfEnabled(KeySound kind)
{
    // Settings are asked for at each key, with nothing cached here.
    if (!DeskSettings::sounds(m_settings))
        return;
    play(kind, DeskSettings::soundSet(m_settings), DeskSettings::volume(m_settings));
}

}
