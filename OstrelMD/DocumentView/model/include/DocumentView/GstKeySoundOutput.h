#pragma once

#include <DocumentView/KeySoundMixer.h>
#include <DocumentView/KeySoundOutput.h>

#include <gst/gst.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ostrel {

// Key sounds through GStreamer. Started, it runs one pipeline (appsrc ! audioconvert !
// audioresample ! sink) that pulls 10 ms blocks of the mixed voices from its streaming thread
// until the output is destroyed; nothing plays after that. Main thread, but for that pull.
class GstKeySoundOutput final : public KeySoundOutput {
public:
    // Makes the sink element (a new floating reference); none gives the desktop's audio output.
    using MakeSink = std::function<GstElement*()>;

    explicit GstKeySoundOutput(int voices, MakeSink makeSink = {});
    ~GstKeySoundOutput() override;
    GstKeySoundOutput(const GstKeySoundOutput&) = delete;
    GstKeySoundOutput& operator=(const GstKeySoundOutput&) = delete;

    // The output for the desk and the settings' samples: the pool's voices on the desktop's audio.
    static std::unique_ptr<KeySoundOutput> makeDesktop();

    bool start(KeySoundFormat format) override;
    void setVolume(double volume) override;
    void play(int voice, std::shared_ptr<const KeySoundClip> clip) override;

    bool isRunning() const { return m_pipeline != nullptr; }
    int playingVoices() const;

private:
    static void needData(GstElement* source, guint length, gpointer self);
    void feed(GstElement* source);
    void stop();

    int m_voices;
    MakeSink m_makeSink;
    GstElement* m_pipeline = nullptr;
    double m_volume = 1;
    // Shared with the streaming thread.
    mutable std::mutex m_mutex;
    std::optional<KeySoundMixer> m_mixer;
    // The streaming thread's own.
    std::uint64_t m_framesFed = 0;
};

}
