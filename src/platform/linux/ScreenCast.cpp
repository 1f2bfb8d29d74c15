#include "platform/ScreenCast.h"
#include "platform/linux/TimedFrames.h"

#include "platform/linux/PortalRequest.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QVariantMap>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

namespace brelo::platform {

namespace {

using portal::Path;
using portal::Service;
const QString ScreenCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");

using portal::CallMs;
// The desktop's dialog waits for the user; a desktop that never answers is given up on.
constexpr int PortalAnswerMs = 120000;
// After the user has chosen, the stream's format follows within moments.
constexpr int FormatWaitMs = 10000;
// A frame reaches this program a little after the desktop showed it; the last frame is
// repeated once a new one shown at the repeat's time would have come.
constexpr std::int64_t FrameHoldUs = 60000;
// A desktop's frame time further than this from when the frame arrives is on some other clock:
// the arrival stands for it.
constexpr std::int64_t FrameStampTrustUs = 1000000;
// At the end of a feed the feeder still sends the last frame up to that moment, as long as the
// encoder reads.
constexpr int FinishWaitMs = 1000;

// The portal's source types and pointer modes (bit values).
constexpr uint SourceMonitor = 1;
constexpr uint SourceWindow = 2;
constexpr uint CursorHidden = 1;
constexpr uint CursorEmbedded = 2;
// The choice is kept until the user revokes it.
constexpr uint PersistUntilRevoked = 2;

// The encoder's name of each frame layout the stream may offer; all are 4 bytes a pixel.
const char* encoderPixelFormat(spa_video_format format) {
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
        return "bgr0";
    case SPA_VIDEO_FORMAT_BGRA:
        return "bgra";
    case SPA_VIDEO_FORMAT_RGBx:
        return "rgb0";
    case SPA_VIDEO_FORMAT_RGBA:
        return "rgba";
    case SPA_VIDEO_FORMAT_xRGB:
        return "0rgb";
    case SPA_VIDEO_FORMAT_ARGB:
        return "argb";
    case SPA_VIDEO_FORMAT_xBGR:
        return "0bgr";
    case SPA_VIDEO_FORMAT_ABGR:
        return "abgr";
    default:
        return nullptr;
    }
}

// The newest frame, cropped and packed, handed from the stream's thread to the feeding one.
struct FrameStore {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::uint8_t> incoming;
    std::int64_t incomingUs = 0; // when it was on screen (wall clock)
    bool fresh = false;
    std::atomic<std::int64_t> received{0};
};

class PortalScreenCast final : public ScreenCast {
public:
    ~PortalScreenCast() override { stop(); }

    ScreenCastStart start(const ScreenCastRequest& request) override;
    void feed() override;
    void endFeed() override;
    ScreenCastStart nextEncoder() override;
    void stop() override;
    std::int64_t framesReceived() const override { return m_frames.received; }
    std::int64_t framesSent() const override { return m_sent; }

private:
    ScreenCastStart fail(ScreenCastFailure failure, const QString& detail) {
        stop();
        ScreenCastStart result;
        result.failure = failure;
        result.detail = detail.toStdString();
        return result;
    }
    // The portal's answer other than 0: 1 the user cancelled the dialog, 2 the request ended
    // otherwise (the desktop's dialog failed or went away).
    ScreenCastStart declined(const QString& method, uint code) {
        if (code == 1)
            return fail(ScreenCastFailure::Refused,
                        method + QStringLiteral(": the user cancelled (response 1)"));
        return fail(ScreenCastFailure::Failed,
                    method + QStringLiteral(": the desktop ended the request without sharing "
                                            "the screen (response %1)")
                                 .arg(code));
    }
    bool call(const QString& method, const QList<QVariant>& arguments, QVariantMap options,
              portal::Answer& response, QString* error) {
        return portal::call(ScreenCastInterface, method, arguments, std::move(options), response,
                            PortalAnswerMs, error);
    }
    bool startStream(int pipewireFd, uint node, QString* error);
    ScreenCastStart encoderInput();
    void onParamChanged(uint32_t id, const spa_pod* param);
    void onProcess();
    void feedLoop();
    bool sendAll(const std::uint8_t* data, std::size_t size);

    ScreenCastRequest m_request;
    QString m_session;
    // The stream, on PipeWire's own thread.
    pw_thread_loop* m_loop = nullptr;
    pw_context* m_context = nullptr;
    pw_core* m_core = nullptr;
    pw_stream* m_stream = nullptr;
    spa_hook m_streamListener{};
    // Known once the format is agreed (stream thread writes, start reads under the loop lock).
    spa_video_format m_format = SPA_VIDEO_FORMAT_UNKNOWN;
    int m_streamWidth = 0;
    int m_streamHeight = 0;
    int m_left = 0, m_top = 0, m_width = 0, m_height = 0; // the crop
    std::string m_streamError;

    FrameStore m_frames;
    std::vector<std::uint8_t> m_sending; // the frame the feeder sends (its thread only)
    int m_ours = -1;                     // our end of the encoder's frame socket
    int m_theirs = -1;                   // the encoder's end, until it holds it
    std::thread m_feeder;
    bool m_finishing = false; // under m_frames.mutex: send up to now, then end
    bool m_fed = false;       // under m_frames.mutex: the feeder has ended
    std::atomic<bool> m_stopping{false};
    std::atomic<std::int64_t> m_sent{0};
};

ScreenCastStart PortalScreenCast::start(const ScreenCastRequest& request) {
    m_request = request;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return fail(ScreenCastFailure::Unavailable, QStringLiteral("no D-Bus session bus"));
    QDBusInterface screenCast(Service, Path, ScreenCastInterface, bus);
    const QVariant cursorModes = screenCast.property("AvailableCursorModes");
    if (!screenCast.isValid() || !cursorModes.isValid())
        return fail(ScreenCastFailure::Unavailable, bus.lastError().message());

    QString error;
    {
        portal::Answer created;
        QVariantMap options;
        options.insert(QStringLiteral("session_handle_token"), QStringLiteral("brelo"));
        if (!call(QStringLiteral("CreateSession"), {}, options, created, &error))
            return fail(ScreenCastFailure::Failed, error);
        if (created.code != 0)
            return declined(QStringLiteral("CreateSession"), created.code);
        m_session = created.results.value(QStringLiteral("session_handle")).toString();
    }
    const QVariant session = QVariant::fromValue(QDBusObjectPath(m_session));
    {
        portal::Answer selected;
        QVariantMap options;
        options.insert(QStringLiteral("types"), request.window ? SourceWindow : SourceMonitor);
        options.insert(QStringLiteral("multiple"), false);
        const uint modes = cursorModes.toUInt();
        const uint wanted = request.cursor ? CursorEmbedded : CursorHidden;
        if (modes & wanted)
            options.insert(QStringLiteral("cursor_mode"), wanted);
        options.insert(QStringLiteral("persist_mode"), PersistUntilRevoked);
        if (!request.restoreToken.empty())
            options.insert(QStringLiteral("restore_token"),
                           QString::fromStdString(request.restoreToken));
        if (!call(QStringLiteral("SelectSources"), {session}, options, selected, &error))
            return fail(ScreenCastFailure::Failed, error);
        if (selected.code != 0)
            return declined(QStringLiteral("SelectSources"), selected.code);
    }
    uint node = 0;
    std::string token;
    {
        portal::Answer started;
        if (!call(QStringLiteral("Start"), {session, QString()}, {}, started, &error))
            return fail(ScreenCastFailure::Failed, error);
        if (started.code != 0)
            return declined(QStringLiteral("Start"), started.code);
        token = started.results.value(QStringLiteral("restore_token")).toString().toStdString();
        // a(ua{sv}): the first stream's node.
        const QDBusArgument streams =
            started.results.value(QStringLiteral("streams")).value<QDBusArgument>();
        streams.beginArray();
        if (!streams.atEnd()) {
            QVariantMap properties;
            streams.beginStructure();
            streams >> node >> properties;
            streams.endStructure();
        }
        streams.endArray();
        if (node == 0)
            return fail(ScreenCastFailure::Failed, QStringLiteral("Start: no stream"));
    }
    QDBusMessage open = QDBusMessage::createMethodCall(Service, Path, ScreenCastInterface,
                                                       QStringLiteral("OpenPipeWireRemote"));
    open.setArguments({session, QVariantMap()});
    const QDBusReply<QDBusUnixFileDescriptor> remote = bus.call(open, QDBus::Block, CallMs);
    if (!remote.isValid() || !remote.value().isValid())
        return fail(ScreenCastFailure::Failed,
                    QStringLiteral("OpenPipeWireRemote: ") + remote.error().message());
    // The reply owns its descriptor; PipeWire takes a copy of its own.
    const int pipewireFd = ::fcntl(remote.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    if (!startStream(pipewireFd, node, &error))
        return fail(ScreenCastFailure::Failed, error);

    ScreenCastStart result = encoderInput();
    if (result.failure != ScreenCastFailure::None)
        return fail(result.failure, QString::fromStdString(result.detail));
    result.restoreToken = token;
    return result;
}

ScreenCastStart PortalScreenCast::encoderInput() {
    ScreenCastStart result;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        result.failure = ScreenCastFailure::Failed;
        result.detail = std::strerror(errno);
        return result;
    }
    m_ours = pair[0];
    m_theirs = pair[1];
    result.width = m_width;
    result.height = m_height;
    result.pixelFormat = encoderPixelFormat(m_format);
    result.encoderInput = m_theirs;
    return result;
}

ScreenCastStart PortalScreenCast::nextEncoder() {
    endFeed();
    std::string ended;
    if (m_loop) {
        pw_thread_loop_lock(m_loop);
        ended = m_stream ? m_streamError : std::string("no stream");
        pw_thread_loop_unlock(m_loop);
    }
    if (!m_loop || !ended.empty()) {
        ScreenCastStart result;
        result.failure = ScreenCastFailure::Failed;
        result.detail = "PipeWire: " + (ended.empty() ? std::string("no stream") : ended);
        return result;
    }
    return encoderInput();
}

bool PortalScreenCast::startStream(int pipewireFd, uint node, QString* error) {
    pw_init(nullptr, nullptr);
    m_loop = pw_thread_loop_new("brelo-screen", nullptr);
    if (!m_loop) {
        ::close(pipewireFd);
        *error = QStringLiteral("PipeWire: no thread loop");
        return false;
    }
    m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
    if (!m_context || pw_thread_loop_start(m_loop) < 0) {
        ::close(pipewireFd);
        *error = QStringLiteral("PipeWire: no context");
        return false;
    }
    pw_thread_loop_lock(m_loop);
    m_core = pw_context_connect_fd(m_context, pipewireFd, nullptr, 0);
    if (!m_core) {
        pw_thread_loop_unlock(m_loop);
        *error = QStringLiteral("PipeWire: cannot connect to the shared screen");
        return false;
    }
    m_stream = pw_stream_new(m_core, "brelo-screen",
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                               "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = [](void* self, pw_stream_state, pw_stream_state state,
                             const char* message) {
            auto* cast = static_cast<PortalScreenCast*>(self);
            if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
                cast->m_streamError = message ? message : "the stream ended";
                pw_thread_loop_signal(cast->m_loop, false);
            }
        };
        e.param_changed = [](void* self, uint32_t id, const spa_pod* param) {
            static_cast<PortalScreenCast*>(self)->onParamChanged(id, param);
        };
        e.process = [](void* self) { static_cast<PortalScreenCast*>(self)->onProcess(); };
        return e;
    }();
    pw_stream_add_listener(m_stream, &m_streamListener, &events, this);

    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_rectangle sizeDefault{1280, 720}, sizeMin{1, 1}, sizeMax{16384, 16384};
    // No more frames than the recording keeps: a desktop may otherwise send one a refresh.
    spa_fraction rateDefault{static_cast<uint32_t>(m_request.framesPerSecond), 1}, rateMin{0, 1},
        rateMax = rateDefault;
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA,
                               SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR,
                               SPA_VIDEO_FORMAT_ABGR),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&sizeDefault, &sizeMin, &sizeMax),
        SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&rateDefault, &rateMin, &rateMax)));
    const int connected = pw_stream_connect(
        m_stream, PW_DIRECTION_INPUT, node,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
        params, 1);
    if (connected < 0) {
        pw_thread_loop_unlock(m_loop);
        *error =
            QStringLiteral("PipeWire: %1").arg(QString::fromLocal8Bit(spa_strerror(connected)));
        return false;
    }
    // The format comes on the stream's thread; the wait is bounded.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(FormatWaitMs);
    while (m_format == SPA_VIDEO_FORMAT_UNKNOWN && m_streamError.empty() &&
           std::chrono::steady_clock::now() < deadline) {
        timespec until{};
        pw_thread_loop_get_time(m_loop, &until, SPA_NSEC_PER_SEC / 10);
        pw_thread_loop_timed_wait_full(m_loop, &until);
    }
    const bool ok = m_format != SPA_VIDEO_FORMAT_UNKNOWN && m_width > 0 && m_height > 0;
    if (!ok)
        *error = !m_streamError.empty()
                     ? QStringLiteral("PipeWire: ") + QString::fromStdString(m_streamError)
                 : m_format != SPA_VIDEO_FORMAT_UNKNOWN
                     ? QStringLiteral("the area is outside the shared screen (%1x%2)")
                           .arg(m_streamWidth)
                           .arg(m_streamHeight)
                     : QStringLiteral("PipeWire: no picture format was agreed");
    pw_thread_loop_unlock(m_loop);
    return ok;
}

void PortalScreenCast::onParamChanged(uint32_t id, const spa_pod* param) {
    if (!param || id != SPA_PARAM_Format)
        return;
    uint32_t mediaType = 0, mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 ||
        mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
        return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0 || !encoderPixelFormat(info.format))
        return;
    m_streamWidth = static_cast<int>(info.size.width);
    m_streamHeight = static_cast<int>(info.size.height);
    // The crop, inside the stream and even (the encoders refuse odd sizes).
    const std::int64_t left = m_request.cropWidth > 0 ? m_request.cropLeft : 0;
    const std::int64_t top = m_request.cropHeight > 0 ? m_request.cropTop : 0;
    const std::int64_t right =
        m_request.cropWidth > 0 ? left + m_request.cropWidth : std::int64_t{m_streamWidth};
    const std::int64_t bottom =
        m_request.cropHeight > 0 ? top + m_request.cropHeight : std::int64_t{m_streamHeight};
    m_left = static_cast<int>(std::clamp<std::int64_t>(left, 0, m_streamWidth));
    m_top = static_cast<int>(std::clamp<std::int64_t>(top, 0, m_streamHeight));
    m_width = static_cast<int>(std::clamp<std::int64_t>(right, 0, m_streamWidth)) - m_left;
    m_height = static_cast<int>(std::clamp<std::int64_t>(bottom, 0, m_streamHeight)) - m_top;
    m_width -= m_width % 2;
    m_height -= m_height % 2;
    m_format = info.format;

    std::uint8_t buffer[512];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[2];
    // Buffers in ordinary memory: this program reads the pixels itself.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    // Each frame with the time the desktop showed it.
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
        SPA_POD_Int(static_cast<int>(sizeof(spa_meta_header)))));
    pw_stream_update_params(m_stream, params, 2);
    pw_thread_loop_signal(m_loop, false);
}

void PortalScreenCast::onProcess() {
    pw_buffer* newest = nullptr;
    // Only the newest frame matters; older ones queued behind it go back at once.
    while (pw_buffer* b = pw_stream_dequeue_buffer(m_stream)) {
        if (newest)
            pw_stream_queue_buffer(m_stream, newest);
        newest = b;
    }
    if (!newest)
        return;
    const spa_buffer* buffer = newest->buffer;
    // The desktop's time of the frame is on the monotonic clock; the sound is placed on the
    // wall clock.
    const std::int64_t arrivedUs = WallNowUs();
    std::int64_t shownUs = arrivedUs;
    if (const auto* header = static_cast<const spa_meta_header*>(
            spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
        header && header->pts > 0) {
        const std::int64_t stampUs = MonotonicToWallUs(header->pts);
        if (std::abs(arrivedUs - stampUs) < FrameStampTrustUs)
            shownUs = stampUs;
    }
    const spa_data& data = buffer->datas[0];
    const spa_chunk* chunk = data.chunk;
    if (data.data && chunk && chunk->size > 0 && !(chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) &&
        m_width > 0) {
        const std::size_t row = static_cast<std::size_t>(m_width) * 4;
        const std::size_t stride = chunk->stride > 0 ? static_cast<std::size_t>(chunk->stride)
                                                     : static_cast<std::size_t>(m_streamWidth) * 4;
        const auto* base = static_cast<const std::uint8_t*>(data.data) + chunk->offset;
        const std::size_t needed =
            (static_cast<std::size_t>(m_top + m_height) - 1) * stride + (m_left + m_width) * 4U;
        if (needed <= data.maxsize - chunk->offset) {
            std::lock_guard lock(m_frames.mutex);
            m_frames.incoming.resize(row * static_cast<std::size_t>(m_height));
            for (int y = 0; y < m_height; ++y)
                std::memcpy(m_frames.incoming.data() + row * static_cast<std::size_t>(y),
                            base + static_cast<std::size_t>(m_top + y) * stride +
                                static_cast<std::size_t>(m_left) * 4,
                            row);
            m_frames.incomingUs = shownUs;
            m_frames.fresh = true;
            ++m_frames.received;
            m_frames.arrived.notify_all();
        }
    }
    pw_stream_queue_buffer(m_stream, newest);
}

void PortalScreenCast::feed() {
    // The encoder holds its own copy now.
    if (m_theirs >= 0) {
        ::close(m_theirs);
        m_theirs = -1;
    }
    if (m_ours < 0 || m_feeder.joinable())
        return;
    {
        std::lock_guard lock(m_frames.mutex);
        m_finishing = m_fed = false;
    }
    m_feeder = std::thread([this] {
        feedLoop();
        std::lock_guard lock(m_frames.mutex);
        m_fed = true;
        m_frames.arrived.notify_all();
    });
}

bool PortalScreenCast::sendAll(const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size && !m_stopping) {
        const ssize_t n = ::send(m_ours, data + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // the encoder has stopped reading
        done += static_cast<std::size_t>(n);
    }
    return done == size;
}

void PortalScreenCast::feedLoop() {
    // The recording begins with the desktop's first frame, however long that takes (a
    // compositor may send none until something changes): never with a made-up black one. A
    // frame shown before this feed began (the last one before a pause) is on screen from its
    // beginning.
    const std::int64_t beganUs = WallNowUs();
    {
        std::unique_lock lock(m_frames.mutex);
        m_frames.arrived.wait(lock, [this] { return m_frames.fresh || m_finishing || m_stopping; });
    }
    const std::size_t frameBytes =
        static_cast<std::size_t>(m_width) * 4 * static_cast<std::size_t>(m_height);
    const std::vector<std::uint8_t> header = TimedFramesHeader(
        m_width, m_height, encoderPixelFormat(m_format), m_request.framesPerSecond);
    if (m_stopping || !sendAll(header.data(), header.size()))
        return;
    FramePacer pacer(m_request.framesPerSecond, FrameHoldUs);
    // The frame sent last stays for the next feed after a pause (see endFeed).
    std::vector<std::uint8_t>& frame = m_sending;
    std::vector<std::uint8_t> next;
    bool any = false;
    const auto send = [&](std::int64_t stampUs) {
        const std::vector<std::uint8_t> prefix = TimedFramePrefix(stampUs, frame.size());
        if (!sendAll(prefix.data(), prefix.size()) || !sendAll(frame.data(), frame.size()))
            return false;
        ++m_sent;
        return true;
    };
    while (!m_stopping) {
        std::int64_t stampUs = -1;
        std::int64_t shownUs = -1;
        bool finishing = false;
        {
            std::unique_lock lock(m_frames.mutex);
            const auto woken = [this] { return m_frames.fresh || m_finishing || m_stopping; };
            if (!any)
                m_frames.arrived.wait(lock, woken);
            else
                m_frames.arrived.wait_until(lock,
                                            std::chrono::system_clock::time_point(
                                                std::chrono::microseconds(pacer.repeatDueUs())),
                                            woken);
            if (m_stopping)
                return;
            if (m_frames.fresh && m_frames.incoming.size() == frameBytes) {
                next.swap(m_frames.incoming);
                shownUs = std::max(m_frames.incomingUs, beganUs);
            }
            m_frames.fresh = false;
            finishing = m_finishing;
        }
        if (shownUs >= 0) {
            // The last frame stayed on screen until this one: its repeats up to here first.
            for (std::int64_t r = pacer.repeatBefore(shownUs); any && r >= 0;
                 r = pacer.repeatBefore(shownUs))
                if (!send(r))
                    return;
            frame.swap(next);
            stampUs = pacer.fresh(shownUs);
            any = true;
        } else if (any) {
            // At the end no later frame can come: the last one lasts until now.
            const std::int64_t nowUs = WallNowUs();
            stampUs = pacer.repeat(finishing ? nowUs + FrameHoldUs : nowUs);
        }
        if (stampUs < 0) {
            if (finishing)
                return;
            continue;
        }
        if (!send(stampUs))
            return;
    }
}

void PortalScreenCast::endFeed() {
    if (m_feeder.joinable()) {
        // The frames up to now go out first, a bounded time.
        std::unique_lock lock(m_frames.mutex);
        m_finishing = true;
        m_frames.arrived.notify_all();
        m_frames.arrived.wait_for(lock, std::chrono::milliseconds(FinishWaitMs),
                                  [this] { return m_fed; });
    }
    m_stopping = true;
    m_frames.arrived.notify_all();
    if (m_ours >= 0)
        ::shutdown(m_ours, SHUT_RDWR); // a send blocked on a stalled encoder returns
    if (m_feeder.joinable())
        m_feeder.join();
    if (m_ours >= 0)
        ::close(m_ours);
    if (m_theirs >= 0)
        ::close(m_theirs);
    m_ours = m_theirs = -1;
    // Only the feeder reads the flag, and it has ended.
    m_stopping = false;
    // A still screen brings no new frame: the next encoder after a pause begins with the last
    // one sent, not with a wait for the desktop.
    std::lock_guard lock(m_frames.mutex);
    if (!m_frames.fresh && m_frames.received > 0 && !m_sending.empty()) {
        m_frames.incoming.swap(m_sending);
        m_frames.fresh = true;
    }
}

void PortalScreenCast::stop() {
    endFeed();
    if (m_loop) {
        pw_thread_loop_lock(m_loop);
        if (m_stream) {
            spa_hook_remove(&m_streamListener);
            pw_stream_destroy(m_stream);
            m_stream = nullptr;
        }
        if (m_core) {
            pw_core_disconnect(m_core);
            m_core = nullptr;
        }
        pw_thread_loop_unlock(m_loop);
        pw_thread_loop_stop(m_loop);
        if (m_context)
            pw_context_destroy(m_context);
        m_context = nullptr;
        pw_thread_loop_destroy(m_loop);
        m_loop = nullptr;
    }
    if (!m_session.isEmpty()) {
        QDBusMessage close = QDBusMessage::createMethodCall(
            Service, m_session, QStringLiteral("org.freedesktop.portal.Session"),
            QStringLiteral("Close"));
        QDBusConnection::sessionBus().call(close, QDBus::Block, CallMs / 5);
        m_session.clear();
    }
}

} // namespace

std::unique_ptr<ScreenCast> createScreenCast() {
    return std::make_unique<PortalScreenCast>();
}

ScreenCastSources screenCastSources() {
    const QVariant types = portal::property(ScreenCastInterface, "AvailableSourceTypes");
    ScreenCastSources sources;
    sources.answered = types.isValid();
    sources.monitors = (types.toUInt() & SourceMonitor) != 0;
    sources.windows = (types.toUInt() & SourceWindow) != 0;
    return sources;
}

} // namespace brelo::platform
