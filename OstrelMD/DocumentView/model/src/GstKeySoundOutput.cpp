/*
 * Plays key sounds through a GStreamer pipeline that asks for its samples: the source signals a
 * need, feed() mixes one block and pushes it, and conversion and resampling carry it to the sink.
 * start() builds the pipeline and stop() takes it down; in between, play() and setVolume() only
 * change the mixer. The streaming thread shares that mixer, so it is used under m_mutex.
 * m_pipeline has no such lock, so start() and stop() must not overlap.
 */
#include <DocumentView/GstKeySoundOutput.h>

#include <DocumentView/GStreamerLibrary.h>
#include <DocumentView/TypewriterSounds.h>

#include <gst/app/gstappsrc.h>

#include <span>

namespace ostrel {

namespace {

// A block lasts 10 ms: at 44100 frames a second it holds 441.
constexpr int blocksPerSecond = 100;

// The desktop sink buffers 200 ms ahead by default: keys would sound late. Any audio sink below
// the chosen one gets a short buffer (in microseconds).
void shortenBuffering(GstBin*, GstBin*, GstElement* element, gpointer)
{
    auto* type = G_OBJECT_GET_CLASS(element);
    // g_object_set warns about a property the object lacks, so both are looked up first. The
    // values are cast because variable arguments are not converted to the property's 64-bit type.
    if (g_object_class_find_property(type, "buffer-time") && g_object_class_find_property(type, "latency-time"))
        g_object_set(element, "buffer-time", gint64(50'000), "latency-time", gint64(10'000), nullptr);
}

GstBusSyncReply dropMessage(GstBus*, GstMessage*, gpointer)
{
    // Nobody reads the pipeline's messages; a failing device just stays silent.
    return GST_BUS_DROP;
}

}

GstKeySoundOutput::GstKeySoundOutput(int voices, MakeSink makeSink)
    : m_voices(voices)
    , m_makeSink(std::move(makeSink))
{
}

// The need-data callback holds this object as a bare pointer, so the pipeline must be down before
// the members go.
GstKeySoundOutput::~GstKeySoundOutput()
{
    stop();
}

std::unique_ptr<KeySoundOutput> GstKeySoundOutput::makeDesktop()
{
    return std::make_unique<GstKeySoundOutput>(TypewriterSounds::voiceCount);
}

bool GstKeySoundOutput::start(KeySoundFormat format)
{
    // A running pipeline keeps the format it was started with; another one takes effect only after
    // stop().
    if (m_pipeline)
        return true;
    if (format.sampleRate <= 0 || format.channels < 1)
        return false;
    // Opened now, on the first sound, not with the program.
    if (!GStreamerLibrary::usable())
        return false;
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        g_clear_error(&error);
        return false;
    }
    GstElement* pipeline = gst_pipeline_new("key-sounds");
    GstElement* source = gst_element_factory_make("appsrc", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* sink = m_makeSink ? m_makeSink() : gst_element_factory_make("autoaudiosink", nullptr);
    if (!source || !convert || !resample || !sink) {
        // Nothing owns these elements until they are in the bin. A new element's reference is
        // floating, so it is sunk first and then dropped. Once they are added, releasing the
        // pipeline releases them too.
        for (GstElement* element : { source, convert, resample, sink }) {
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        }
        gst_object_unref(pipeline);
        return false;
    }
    gst_bin_add_many(GST_BIN(pipeline), source, convert, resample, sink, nullptr);
    if (!gst_element_link_many(source, convert, resample, sink, nullptr)) {
        gst_object_unref(pipeline);
        return false;
    }
    // Connected before the state change below, in which autoaudiosink puts its real sink inside
    // itself.
    g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(shortenBuffering), nullptr);
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    gst_bus_set_sync_handler(bus, dropMessage, nullptr, nullptr);
    gst_object_unref(bus);

    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, G_BYTE_ORDER == G_LITTLE_ENDIAN ? "S16LE" : "S16BE",
        "layout", G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT, format.sampleRate, "channels", G_TYPE_INT, format.channels, nullptr);
    // Two bytes a sample, with one frame added to round up: 44100 Hz in stereo gives 442 * 2 * 2 =
    // 1768 bytes.
    const guint64 blockBytes = guint64(format.sampleRate / blocksPerSecond + 1) * guint64(format.channels) * 2;
    // Two blocks queued at most: what is mixed is heard within a few blocks.
    g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "max-bytes", 2 * blockBytes, nullptr);
    gst_caps_unref(caps);
    g_signal_connect(source, "need-data", G_CALLBACK(needData), this);

    {
        // The mixer must stand before the pipeline plays, as need-data can arrive during the state
        // change.
        std::lock_guard lock(m_mutex);
        m_mixer.emplace(format, m_voices);
        m_mixer->setVolume(m_volume);
    }
    m_framesFed = 0;
    // Set before the state change, so that stop() finds the pipeline if that fails.
    m_pipeline = pipeline;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        stop();
        return false;
    }
    return true;
}

void GstKeySoundOutput::stop()
{
    if (!m_pipeline)
        return;
    // Waits for the streaming thread: no block is pulled after this.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
    // Locked only now: feed() takes the same mutex, and holding it while waiting for the streaming
    // thread could deadlock.
    std::lock_guard lock(m_mutex);
    m_mixer.reset();
}

void GstKeySoundOutput::setVolume(double volume)
{
    std::lock_guard lock(m_mutex);
    // Kept outside the mixer too, so a volume set while stopped reaches the next one.
    m_volume = volume;
    if (m_mixer)
        m_mixer->setVolume(volume);
}

void GstKeySoundOutput::play(int voice, std::shared_ptr<const KeySoundClip> clip)
{
    std::lock_guard lock(m_mutex);
    // With no pipeline started the clip is dropped, not saved for later.
    if (m_mixer)
        m_mixer->play(voice, std::move(clip));
}

int GstKeySoundOutput::playingVoices() const
{
    std::lock_guard lock(m_mutex);
    return m_mixer ? m_mixer->playingVoices() : 0;
}

void GstKeySoundOutput::needData(GstElement* source, guint, gpointer self)
{
    static_cast<GstKeySoundOutput*>(self)->feed(source);
}

void GstKeySoundOutput::feed(GstElement* source)
{
    GstBuffer* buffer = nullptr;
    int rate = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_mixer)
            return;
        const auto format = m_mixer->format();
        rate = format.sampleRate;
        // Below 100 frames a second the division gives 0; a block still holds at least one frame.
        const std::size_t frames = std::max(rate / blocksPerSecond, 1);
        const std::size_t samples = frames * static_cast<std::size_t>(format.channels);
        buffer = gst_buffer_new_allocate(nullptr, samples * sizeof(std::int16_t), nullptr);
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
            gst_buffer_unref(buffer);
            return;
        }
        m_mixer->mix(std::span(reinterpret_cast<std::int16_t*>(map.data), samples));
        gst_buffer_unmap(buffer, &map);
        // Times come from the running total of frames, so rounding does not add up from block to
        // block: at 44100 Hz, frame 441 falls at 10,000,000 ns.
        GST_BUFFER_PTS(buffer) = gst_util_uint64_scale(m_framesFed, GST_SECOND, guint64(rate));
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(frames, GST_SECOND, guint64(rate));
        m_framesFed += frames;
    }
    // Pushed outside the lock. The source takes over the buffer, so no unref follows.
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
}

}
