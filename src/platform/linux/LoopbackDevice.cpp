#include "platform/LoopbackDevice.h"

#include "BuildInfo.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <pulse/pulseaudio.h>
#include <type_traits>
#include <utility>

namespace brelo::platform {

namespace {

// Packets of about a tenth of a second: few wake-ups, and a stop is never far away.
constexpr pa_usec_t ReadFragmentUs = 100 * 1000;
// The silent stream needs only enough ahead of the sink to never run dry.
constexpr pa_usec_t SilenceAheadUs = 200 * 1000;
// A capture waits at most this long for packets before it looks at its end request again.
constexpr pa_usec_t PollUs = 500 * 1000;
// The server answers within milliseconds; one that does not is as good as none.
constexpr std::chrono::milliseconds AnswerTimeout{5000};

std::int64_t wallClockNowUs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return std::int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

// What the server says about the default device: the format it runs at and, for a playback
// device, the source that carries its mix.
struct DeviceQuery {
    bool done = false;
    bool found = false;
    std::string defaultSink;
    std::string defaultSource;
    pa_sample_spec spec{};
    pa_channel_map map{};
    std::string monitor;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* q = static_cast<DeviceQuery*>(userdata);
    if (info) {
        q->defaultSink = info->default_sink_name ? info->default_sink_name : "";
        q->defaultSource = info->default_source_name ? info->default_source_name : "";
    }
    q->done = true;
}

// The answer about one sink or source: called once with it, then once more at the end.
template <typename Info> void onDeviceInfo(pa_context*, const Info* info, int eol, void* userdata) {
    auto* q = static_cast<DeviceQuery*>(userdata);
    if (eol != 0) {
        q->done = true;
        return;
    }
    q->found = true;
    q->spec = info->sample_spec;
    q->map = info->channel_map;
    if constexpr (std::is_same_v<Info, pa_sink_info>)
        q->monitor = info->monitor_source_name ? info->monitor_source_name : "";
}

// Keeps the sink busy with zeros, so that it neither suspends nor idles while we capture.
void onSilenceWanted(pa_stream* stream, size_t bytes, void*) {
    void* buffer = nullptr;
    if (pa_stream_begin_write(stream, &buffer, &bytes) < 0 || !buffer)
        return;
    std::memset(buffer, 0, bytes);
    pa_stream_write(stream, buffer, bytes, nullptr, 0, PA_SEEK_RELATIVE);
}

// The capture through a PulseAudio server (or PipeWire's pulse server) on a main loop that runs
// on the capture thread itself: every call below but wakeUp comes from that thread. Packets
// are read between loop iterations, never from inside the library's callbacks, so that a
// failing write of the caller's can unwind normally.
class PulseLoopback final : public LoopbackDevice {
public:
    PulseLoopback(bool loopback, std::string device)
        : m_loopback(loopback), m_device(std::move(device)), m_loop(pa_mainloop_new()) {}
    ~PulseLoopback() override;

    bool open(WaveFormatEx& format, std::string& error) override;
    bool capture(const PacketSink& sink, std::string& error) override;
    void drain(const PacketSink& sink) override;
    void wakeUp() override { pa_mainloop_wakeup(m_loop); }

private:
    // Connects the capture (and, for a playback device, the silence that keeps it running) to
    // a device in the format of the piece; the server converts when the device differs.
    bool connectStreams(const std::string& device, const std::string& monitor, std::string& error);
    void disconnectStreams();
    // The default playback device now, and its mix; false when there is none.
    bool defaultSink(std::string& sink, std::string& monitor, std::string& error);
    // The capture's stream was ended by the server (its device went away) or the default
    // playback device changed: captures the new default device from now on, if there is one.
    bool followDefault(std::string& error);
    // Runs the loop until done() or a failure of the connection, at most AnswerTimeout.
    bool waitFor(const std::function<bool()>& done, std::string& error, const std::string& what);
    bool iterate(pa_usec_t timeoutUs);
    bool readPackets(const PacketSink& sink);
    std::string serverError() const { return pa_strerror(pa_context_errno(m_context)); }
    bool contextBroken() const { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)); }

    bool m_loopback;
    std::string m_device; // empty: the server's default
    pa_mainloop* m_loop;
    pa_context* m_context = nullptr;
    pa_stream* m_record = nullptr;
    pa_stream* m_silence = nullptr;
    // The latest request for the server's latency figures (null: none asked for yet).
    pa_operation* m_timingUpdate = nullptr;
    pa_sample_spec m_spec{};
    pa_channel_map m_map{};
    std::string m_sink; // the playback device being captured
    bool m_serverChanged = false;
};

// Any change of the server's defaults (another sink chosen, the sink unplugged).
void onServerEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* userdata) {
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER || facility == PA_SUBSCRIPTION_EVENT_SINK)
        *static_cast<bool*>(userdata) = true;
}

void PulseLoopback::disconnectStreams() {
    if (m_timingUpdate) {
        pa_operation_cancel(m_timingUpdate);
        pa_operation_unref(m_timingUpdate);
        m_timingUpdate = nullptr;
    }
    for (pa_stream** s : {&m_record, &m_silence}) {
        if (*s) {
            pa_stream_set_write_callback(*s, nullptr, nullptr);
            pa_stream_disconnect(*s);
            pa_stream_unref(*s);
            *s = nullptr;
        }
    }
}

PulseLoopback::~PulseLoopback() {
    disconnectStreams();
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    pa_mainloop_free(m_loop);
}

bool PulseLoopback::iterate(pa_usec_t timeoutUs) {
    return pa_mainloop_prepare(m_loop, static_cast<int>(timeoutUs)) >= 0 &&
           pa_mainloop_poll(m_loop) >= 0 && pa_mainloop_dispatch(m_loop) >= 0;
}

bool PulseLoopback::waitFor(const std::function<bool()>& done, std::string& error,
                            const std::string& what) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + AnswerTimeout;
    while (!done()) {
        if (contextBroken()) {
            error = what + ": " + serverError();
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - clock::now());
        if (left.count() <= 0) {
            error = what + ": the sound server does not answer";
            return false;
        }
        if (!iterate(static_cast<pa_usec_t>(left.count()))) {
            error = what + ": the sound server's main loop failed";
            return false;
        }
    }
    return true;
}

bool PulseLoopback::open(WaveFormatEx& format, std::string& error) {
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), build::ProductName);
    if (!m_context) {
        error = "cannot create a sound server connection";
        return false;
    }
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = "cannot connect to the sound server: " + serverError();
        return false;
    }
    if (!waitFor([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }, error,
                 "cannot connect to the sound server"))
        return false;

    DeviceQuery query;
    pa_operation_unref(pa_context_get_server_info(m_context, onServerInfo, &query));
    if (!waitFor([&] { return query.done; }, error, "cannot ask for the default device"))
        return false;
    const std::string device = !m_device.empty() ? m_device
                               : m_loopback      ? query.defaultSink
                                                 : query.defaultSource;
    if (device.empty()) {
        error = m_loopback ? "there is no default playback device"
                           : "there is no default "
                             "recording device";
        return false;
    }
    query.done = false;
    pa_operation_unref(m_loopback
                           ? pa_context_get_sink_info_by_name(m_context, device.c_str(),
                                                              onDeviceInfo<pa_sink_info>, &query)
                           : pa_context_get_source_info_by_name(
                                 m_context, device.c_str(), onDeviceInfo<pa_source_info>, &query));
    if (!waitFor([&] { return query.done; }, error, "cannot ask for the device's format"))
        return false;
    if (!query.found || (m_loopback && query.monitor.empty())) {
        error = "the device " + device + " has gone";
        return false;
    }

    // 16-bit integers at the device's own rate and channels, whatever it runs at itself
    // (PipeWire's devices run on 32-bit floats): the server converts.
    m_spec = pa_sample_spec{PA_SAMPLE_S16LE, query.spec.rate, query.spec.channels};
    m_map = query.map;
    if (!pa_sample_spec_valid(&m_spec) || !pa_channel_map_compatible(&m_map, &m_spec)) {
        error = "the device " + device + " reports no usable format";
        return false;
    }
    if (!connectStreams(device, query.monitor, error))
        return false;
    if (m_loopback && m_device.empty()) {
        // The capture follows the default playback device: a user who switches from speakers
        // to headphones expects the headphones' sound.
        pa_context_set_subscribe_callback(m_context, onServerEvent, &m_serverChanged);
        pa_operation* op =
            pa_context_subscribe(m_context,
                                 static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER |
                                                                     PA_SUBSCRIPTION_MASK_SINK),
                                 nullptr, nullptr);
        if (op)
            pa_operation_unref(op);
    }

    const pa_sample_spec& spec = m_spec;
    format.formatTag = 1;
    format.channels = spec.channels;
    format.samplesPerSec = spec.rate;
    format.blockAlign = static_cast<std::uint16_t>(spec.channels * 2);
    format.avgBytesPerSec = spec.rate * format.blockAlign;
    format.bitsPerSample = 16;
    format.extraSize = 0;
    return true;
}

bool PulseLoopback::connectStreams(const std::string& device, const std::string& monitor,
                                   std::string& error) {
    m_record = pa_stream_new(m_context, "System sound", &m_spec, &m_map);
    if (!m_record) {
        error = "cannot create the capture stream: " + serverError();
        return false;
    }
    pa_buffer_attr readAttr{};
    readAttr.maxlength = static_cast<std::uint32_t>(-1);
    readAttr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(ReadFragmentUs, &m_spec));
    const std::string source = m_loopback ? monitor : device;
    // Never moved by the server: when the device goes away the stream ends, rather than go on
    // recording whatever device the server picks (a microphone, for a vanished sink).
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(m_record, source.c_str(), &readAttr, flags) < 0) {
        error = "cannot capture " + source + ": " + serverError();
        return false;
    }

    if (m_loopback) {
        m_silence = pa_stream_new(m_context, "Silence that keeps the sound device running", &m_spec,
                                  &m_map);
        pa_buffer_attr playAttr{};
        playAttr.maxlength = playAttr.prebuf = playAttr.minreq = static_cast<std::uint32_t>(-1);
        playAttr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(SilenceAheadUs, &m_spec));
        if (m_silence) {
            pa_stream_set_write_callback(m_silence, onSilenceWanted, nullptr);
            if (pa_stream_connect_playback(
                    m_silence, device.c_str(), &playAttr,
                    static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE),
                    nullptr, nullptr) < 0) {
                // Without it the capture still works while something else plays.
                pa_stream_unref(m_silence);
                m_silence = nullptr;
            }
        }
    }

    const auto settled = [](pa_stream* s) {
        return !s || pa_stream_get_state(s) != PA_STREAM_CREATING;
    };
    if (!waitFor([&] { return settled(m_record) && settled(m_silence); }, error,
                 "cannot capture " + source))
        return false;
    if (pa_stream_get_state(m_record) != PA_STREAM_READY) {
        error = "cannot capture " + source + ": " + serverError();
        return false;
    }
    m_sink = device;
    return true;
}

bool PulseLoopback::defaultSink(std::string& sink, std::string& monitor, std::string& error) {
    DeviceQuery query;
    pa_operation_unref(pa_context_get_server_info(m_context, onServerInfo, &query));
    if (!waitFor([&] { return query.done; }, error, "cannot ask for the default device"))
        return false;
    if (query.defaultSink.empty())
        return false;
    sink = query.defaultSink;
    query.done = false;
    pa_operation_unref(pa_context_get_sink_info_by_name(m_context, sink.c_str(),
                                                        onDeviceInfo<pa_sink_info>, &query));
    if (!waitFor([&] { return query.done; }, error, "cannot ask for the device's format"))
        return false;
    monitor = query.monitor;
    return query.found && !monitor.empty();
}

bool PulseLoopback::followDefault(std::string& error) {
    m_serverChanged = false;
    std::string sink;
    std::string monitor;
    std::string why;
    if (!defaultSink(sink, monitor, why)) {
        if (contextBroken()) {
            error = why.empty() ? "the sound server has gone" : why;
            return false;
        }
        // No playback device for now: the track waits, and the gap becomes silence once one
        // comes back.
        disconnectStreams();
        return true;
    }
    const bool alive = m_record && pa_stream_get_state(m_record) == PA_STREAM_READY;
    if (alive && sink == m_sink)
        return true;
    disconnectStreams();
    if (!connectStreams(sink, monitor, why)) {
        disconnectStreams();
        if (contextBroken()) {
            error = why;
            return false;
        }
    }
    return true;
}

bool PulseLoopback::readPackets(const PacketSink& sink) {
    if (!m_record || pa_stream_get_state(m_record) != PA_STREAM_READY)
        return true;
    const size_t readable = pa_stream_readable_size(m_record);
    if (readable == static_cast<size_t>(-1))
        return false;
    if (readable == 0)
        return true;
    // Everything waiting had arrived by now, the oldest byte as long ago as the queue plays;
    // before that it spent the device's latency on the way. A monitor's sound is delivered as
    // the sink mixes it and is heard the sink's latency later: that is its moment. (The
    // server's overall latency figure is updated only now and then and jumps by a fragment;
    // this measure errs only late, by a reader woken late, which the placing allows for.)
    // The stream's figures are a snapshot that is otherwise renewed only every second or so,
    // while a sink that had rendered ahead loses hundreds of milliseconds of latency as it
    // starts: asked for again at every read, they are never older than one.
    if (!m_timingUpdate || pa_operation_get_state(m_timingUpdate) != PA_OPERATION_RUNNING) {
        if (m_timingUpdate)
            pa_operation_unref(m_timingUpdate);
        m_timingUpdate = pa_stream_update_timing_info(m_record, nullptr, nullptr);
    }
    std::int64_t deviceUs = 0;
    if (const pa_timing_info* timing = pa_stream_get_timing_info(m_record))
        deviceUs = static_cast<std::int64_t>(timing->source_usec) -
                   static_cast<std::int64_t>(timing->sink_usec);
    std::int64_t stampUs = wallClockNowUs() - deviceUs -
                           static_cast<std::int64_t>(pa_bytes_to_usec(readable, &m_spec));
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(m_record, &data, &bytes) < 0)
            return false;
        if (bytes == 0)
            return true;
        // No data but a size is a hole in the stream: that much silence.
        sink(SoundPacket{static_cast<const std::uint8_t*>(data), bytes, stampUs});
        stampUs += static_cast<std::int64_t>(pa_bytes_to_usec(bytes, &m_spec));
        pa_stream_drop(m_record);
    }
}

bool PulseLoopback::capture(const PacketSink& sink, std::string& error) {
    if (!iterate(PollUs)) {
        error = "the sound server's main loop failed";
        return false;
    }
    if (contextBroken()) {
        error = "the capture ended: " + serverError();
        return false;
    }
    const bool following = m_loopback && m_device.empty();
    const bool ended = !m_record || pa_stream_get_state(m_record) != PA_STREAM_READY;
    if (following && (ended || m_serverChanged)) {
        if (!followDefault(error))
            return false;
    } else if (ended) {
        error = "the capture ended: the device has gone";
        return false;
    }
    if (!readPackets(sink)) {
        error = "cannot read the captured sound: " + serverError();
        return false;
    }
    return true;
}

void PulseLoopback::drain(const PacketSink& sink) {
    // What the server has already sent is handled without waiting for more.
    for (int i = 0; i < 100 && pa_mainloop_iterate(m_loop, 0, nullptr) > 0; ++i) {
    }
    readPackets(sink);
}

} // namespace

std::unique_ptr<LoopbackDevice> createLoopbackDevice(bool loopback, const std::string& device) {
    return std::make_unique<PulseLoopback>(loopback, device);
}

std::string soundServerProblem() {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), build::ProductName);
    std::string problem;
    if (!context) {
        problem = "cannot create a sound server connection";
    } else if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        problem = std::string("cannot connect to the sound server: ") +
                  pa_strerror(pa_context_errno(context));
    } else {
        using clock = std::chrono::steady_clock;
        const auto deadline = clock::now() + AnswerTimeout;
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                problem = std::string("cannot connect to the sound server: ") +
                          pa_strerror(pa_context_errno(context));
                break;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            if (left.count() <= 0) {
                problem = "the sound server does not answer";
                break;
            }
            if (pa_mainloop_prepare(loop, static_cast<int>(left.count() * 1000)) < 0 ||
                pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) {
                problem = "the sound server's main loop failed";
                break;
            }
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return problem;
}

} // namespace brelo::platform
