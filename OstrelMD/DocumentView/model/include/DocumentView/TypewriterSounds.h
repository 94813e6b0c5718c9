#pragma once

#include <DocumentView/KeySoundOutput.h>

#include <EditorKit/KeySound.h>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class Settings;

// Plays a short typewriter recording per key typed at the Zivodav Eror and for the settings'
// samples. Two sets, "soft" and "crisp", each with five ordinary keys and one space, return and
// delete sound, read once from "typewriter-<set>-<kind>.wav" in the sounds folder. Six voices used
// in turn let fast typing overlap. Every failure is silent. Main thread only.
class TypewriterSounds {
public:
    enum class Set { soft, crisp };
    static constexpr std::array<Set, 2> allSets { Set::soft, Set::crisp };
    static constexpr int voiceCount = 6;
    static constexpr std::string_view fileExtension = ".wav";

    static std::string_view rawValue(Set set);
    // "crisp" is the crisp set; every other value the soft one.
    static Set fromSetting(std::string_view value);
    static std::string_view title(Set set);

    // `output` none: silent. `settings` is read on every playIfEnabled() and must outlive this.
    TypewriterSounds(std::filesystem::path soundsFolder, std::unique_ptr<KeySoundOutput> output, Settings& settings);

    // Plays when "desk.sounds" is on, from the "desk.soundSet" set at "desk.volume".
    void playIfEnabled(KeySound kind);
    // Plays whatever the settings say; the volume is clamped to 0...1.
    void play(KeySound kind, Set set, double volume);

    using Buffers = std::map<KeySound, std::vector<std::shared_ptr<const KeySoundClip>>>;
    // The recordings of a set, loaded on first use and kept (also when there are none).
    const Buffers& buffers(Set set);
    static std::vector<std::pair<KeySound, std::vector<std::string>>> resourceNames(Set set);
    std::shared_ptr<const KeySoundClip> loadBuffer(const std::string& name) const;
    bool ensureStarted();

    // Whether the voice pool exists: it needs a recording of the soft set.
    bool hasPlayers() const { return m_hasPlayers; }
    KeySoundOutput* output() const { return m_output.get(); }
    std::uint64_t played() const { return m_next; }

    // The folder of the shipped recordings: $OSTRELMD_SOUNDS when set, else "sounds" in the
    // program's resource folder (share/ostrelmd of the installed or the build tree).
    static std::filesystem::path defaultFolder();

private:
    std::filesystem::path m_folder;
    std::unique_ptr<KeySoundOutput> m_output;
    Settings& m_settings;
    std::map<Set, Buffers> m_buffers;
    bool m_hasPlayers = false;
    // The voices' format: the soft set's first recording's.
    KeySoundFormat m_format;
    bool m_started = false;
    std::uint64_t m_next = 0;
    std::mt19937 m_random { std::random_device {}() };
};

}
