/*
 * Notes the moment the PulseAudio server moves this process's recording stream to another source.
 * The constructor connects a threaded main loop without spawning a server. Once the context is
 * ready, it subscribes to recording-stream events and lists all streams. Info replies find the
 * stream whose client reports our process identifier and remember its index and source. A later
 * reply for that index with a different source stores the wall-clock time once, which movedAtUs
 * reads from any thread (0 while no move is seen).
 */
#include "platform/CaptureStreamWatch.h"

#include "BuildInfo.h"

#include <atomic>
#include <ctime>
#include <pulse/pulseaudio.h>
#include <string>

namespace brelo::platform {

namespace {

std::int64_t wallClockNowUs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Microseconds since the epoch: 2 s and 500000000 ns give 2500000.
    return std::int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

// The server's recording streams, watched on a loop thread of its own: the process's stream is
// recognised by the process identifier its client reports, and remembered with its device; a
// change of that stream that names another device is the move.
class PulseStreamWatch final : public CaptureStreamWatch {
public:
    explicit PulseStreamWatch(std::int64_t processId)
        : m_processId(std::to_string(processId)), m_loop(pa_threaded_mainloop_new()) {
        if (!m_loop)
            return;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), build::ProductName);
        if (!m_context)
            return;
        pa_context_set_state_callback(m_context, onState, this);
        pa_context_set_subscribe_callback(m_context, onEvent, this);
        // The loop thread runs only when the connection attempt starts; otherwise no callback ever
        // comes and movedAtUs stays 0.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0)
            pa_threaded_mainloop_start(m_loop);
    }
    // The loop thread is stopped first, so no callback runs while the context is torn down.
    ~PulseStreamWatch() override {
        if (m_loop)
            pa_threaded_mainloop_stop(m_loop);
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
    }
    std::int64_t movedAtUs() const override { return m_movedAtUs.load(); }

private:
    static void onState(pa_context* context, void* self) {
        if (pa_context_get_state(context) != PA_CONTEXT_READY)
            return;
        // The operation's result is not awaited, so its reference is dropped at once.
        if (pa_operation* op =
                pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT, nullptr, nullptr))
            pa_operation_unref(op);
        static_cast<PulseStreamWatch*>(self)->look(PA_INVALID_INDEX);
    }
    static void onEvent(pa_context*, pa_subscription_event_type_t type, uint32_t index,
                        void* self) {
        auto* watch = static_cast<PulseStreamWatch*>(self);
        // A removed stream can no longer be asked about, so its removal is ignored.
        if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE)
            return;
        // Until our stream is known, every new or changed stream is looked at; afterwards only
        // ours is.
        if (watch->m_stream == PA_INVALID_INDEX || index == watch->m_stream)
            watch->look(index);
    }
    // Asks for one stream, or for all of them while ours is not known yet.
    void look(uint32_t index) {
        pa_operation* op = index == PA_INVALID_INDEX
                               ? pa_context_get_source_output_info_list(m_context, onInfo, this)
                               : pa_context_get_source_output_info(m_context, index, onInfo, this);
        if (op)
            pa_operation_unref(op);
    }
    static void onInfo(pa_context*, const pa_source_output_info* info, int eol, void* self) {
        auto* watch = static_cast<PulseStreamWatch*>(self);
        // The list's end arrives as a call with eol set and no info.
        if (eol != 0 || !info)
            return;
        const char* process = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        // The property is decimal text, so it is compared with the identifier kept as a string.
        if (!process || watch->m_processId != process)
            return;
        if (watch->m_stream == PA_INVALID_INDEX) {
            watch->m_stream = info->index;
            watch->m_source = info->source;
        } else if (info->index == watch->m_stream && info->source != watch->m_source &&
                   watch->m_movedAtUs.load() == 0) {
            watch->m_movedAtUs = wallClockNowUs();
        }
    }

    std::string m_processId;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    // Touched on the loop thread only.
    uint32_t m_stream = PA_INVALID_INDEX;
    uint32_t m_source = PA_INVALID_INDEX;
    // Atomic because it is written on the loop thread and read by callers of movedAtUs on theirs.
    std::atomic<std::int64_t> m_movedAtUs{0};
};

} // namespace

std::unique_ptr<CaptureStreamWatch> watchCaptureStream(std::int64_t processId) {
    // Returned even when no server can be reached; such a watch simply never reports a move.
    return std::make_unique<PulseStreamWatch>(processId);
}

} // namespace brelo::platform
