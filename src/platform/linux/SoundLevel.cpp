/*
 * Measures a microphone's level through PulseAudio's threaded main loop, without the sound itself
 * reaching this program. The constructor starts the loop and a context connection; once the
 * context is ready, its state callback, on the loop's thread, opens a peak-detecting record stream
 * whose reads pass each measurement's loudest value to notePeak. Any failure along the way goes to
 * setError and leaves the meter silent. The destructor locks the loop, detaches callbacks, then
 * stops and frees it.
 */
#include "platform/SoundLevel.h"

#include "BuildInfo.h"

#include <algorithm>
#include <cmath>
#include <pulse/pulseaudio.h>

namespace brelo::platform {

namespace {

// The server's peak detection: it sends one float a measurement, the loudest sample of its
// stretch, at this rate; nothing of the sound itself crosses to us.
constexpr std::uint32_t MeasurementsPerSecond = 25;

class PulseLevelMeter : public SoundLevelMeterBase {
public:
    explicit PulseLevelMeter(std::string device) : m_device(std::move(device)) {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop) {
            setError("cannot start the sound server's main loop");
            return;
        }
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), build::ProductName);
        if (!m_context) {
            setError("cannot create a sound server connection");
            return;
        }
        // The callback is set before connecting so the move to the ready state cannot be missed.
        pa_context_set_state_callback(m_context, onContextState, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_threaded_mainloop_start(m_loop) < 0) {
            setError("cannot connect to the sound server");
            return;
        }
        // Set only when both the connection and the loop started; the destructor locks and stops
        // the loop only then.
        m_running = true;
    }

    ~PulseLevelMeter() override {
        // The lock keeps the loop's thread out of callbacks while the stream and context are torn
        // down; clearing callbacks first stops late events reaching a half-destroyed object.
        if (m_loop && m_running)
            pa_threaded_mainloop_lock(m_loop);
        if (m_stream) {
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
        }
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop && m_running) {
            pa_threaded_mainloop_unlock(m_loop);
            pa_threaded_mainloop_stop(m_loop);
        }
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
    }

private:
    // On the main loop's thread.
    static void onContextState(pa_context* context, void* self) {
        auto* meter = static_cast<PulseLevelMeter*>(self);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            meter->connectStream();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            meter->setError("the sound server is not there");
            break;
        default:
            break;
        }
    }

    void connectStream() {
        // The rate is the measurement rate: with peak detection the server sends one mono float
        // per measurement, 25 a second.
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, MeasurementsPerSecond, 1};
        m_stream = pa_stream_new(m_context, "Microphone level", &spec, nullptr);
        if (!m_stream) {
            setError("cannot measure the microphone");
            return;
        }
        pa_stream_set_read_callback(m_stream, onRead, this);
        pa_stream_set_state_callback(m_stream, onStreamState, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        // One float per fragment asks for each measurement as it comes rather than in batches; a
        // maxlength of -1 leaves the server's default.
        attr.fragsize = sizeof(float);
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_PEAK_DETECT | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        // An empty device name passes null, so the server's default source is measured.
        if (pa_stream_connect_record(m_stream, m_device.empty() ? nullptr : m_device.c_str(), &attr,
                                     flags) < 0)
            setError("cannot measure the microphone");
    }

    static void onStreamState(pa_stream* stream, void* self) {
        if (pa_stream_get_state(stream) == PA_STREAM_FAILED)
            static_cast<PulseLevelMeter*>(self)->setError("the microphone has gone");
    }

    static void onRead(pa_stream* stream, size_t, void* self) {
        auto* meter = static_cast<PulseLevelMeter*>(self);
        const void* data = nullptr;
        size_t bytes = 0;
        // Drains all queued fragments; a fragment may hold several floats, so the loudest absolute
        // value of them is taken. Null data with a size is a hole, noted as silence and still
        // dropped.
        while (pa_stream_readable_size(stream) > 0) {
            if (pa_stream_peek(stream, &data, &bytes) < 0)
                return;
            // Nothing ready yet: the loop ends without a drop, which must follow only a peek that
            // returned data.
            if (bytes == 0)
                break;
            float loudest = 0;
            if (data) {
                const auto* samples = static_cast<const float*>(data);
                for (size_t i = 0; i < bytes / sizeof(float); ++i)
                    loudest = std::max(loudest, std::fabs(samples[i]));
            }
            meter->notePeak(loudest);
            pa_stream_drop(stream);
        }
    }

    std::string m_device;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_running = false;
};

} // namespace

std::unique_ptr<SoundLevelMeter> createSoundLevelMeter(const std::string& device) {
    return std::make_unique<PulseLevelMeter>(device);
}

} // namespace brelo::platform
