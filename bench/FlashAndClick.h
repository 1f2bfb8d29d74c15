// The flash-and-click measurement shared by the benches that compare sound and picture: a
// window over the whole screen that turns white, a click played into the harness's speakers at
// a known instant, and the times each shows up in a recorded file.
#pragma once
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace flashclick {

using Clock = std::chrono::steady_clock;
constexpr int Rate = 44100;
constexpr int Channels = 2;

// A window over the whole screen whose colour changes the moment the server has drawn it.
class FlashWindow {
public:
    FlashWindow() {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t values[] = {m_screen->black_pixel, 1};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_screen->root, 0, 0,
                          m_screen->width_in_pixels, m_screen->height_in_pixels, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_connection, m_window);
        sync();
    }
    ~FlashWindow() {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    bool ok() const { return m_screen != nullptr; }
    void show(bool white) {
        const uint32_t pixel = white ? m_screen->white_pixel : m_screen->black_pixel;
        xcb_change_window_attributes(m_connection, m_window, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(m_connection, 0, m_window, 0, 0, 0, 0);
        sync();
    }

private:
    // A round trip: every request before it has been carried out.
    void sync() {
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_window = 0;
};

// A stream into the speakers that plays silence with a short buffer, and a click on request. The
// click is heard once what is queued before it has played: the stream's latency at the moment
// it is written, which is when the caller is told it will sound.
class ClickPlayer {
public:
    ClickPlayer() {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, Rate, Channels};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(
            1000 * std::max(20, qEnvironmentVariableIntValue("BRELO_BENCH_CLICK_LATENCY_MS")),
            &spec));
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(5000, &spec));
        attr.fragsize = static_cast<uint32_t>(-1);
        int error = 0;
        m_stream = pa_simple_new(nullptr, "brelo bench", PA_STREAM_PLAYBACK, "brelo_speakers",
                                 "click", &spec, nullptr, &attr, &error);
        if (!m_stream) {
            std::fprintf(stderr, "cannot play into the speakers: %s\n", pa_strerror(error));
            return;
        }
        m_thread = std::thread([this] { run(); });
    }
    ~ClickPlayer() {
        m_end = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_stream)
            pa_simple_free(m_stream);
    }
    bool ok() const { return m_stream != nullptr; }

    // Writes a click and returns when it will sound, and the latency that said so.
    std::pair<Clock::time_point, double> click() {
        std::unique_lock lock(m_mutex);
        m_clickWanted = true;
        m_answered.wait(lock, [this] { return !m_clickWanted; });
        return {m_clickAt, m_latencyMs};
    }

private:
    void run() {
        constexpr int frames = Rate / 200; // 5 ms
        const std::vector<int16_t> silence(frames * Channels, 0);
        std::vector<int16_t> click(4 * frames * Channels); // 20 ms, full scale, 1 kHz square
        for (std::size_t i = 0; i < click.size(); ++i)
            click[i] = ((i / Channels) * 2000 / Rate) % 2 ? 30000 : -30000;
        while (!m_end) {
            bool wanted = false;
            {
                std::lock_guard lock(m_mutex);
                wanted = m_clickWanted;
            }
            int error = 0;
            if (wanted) {
                const pa_usec_t latency = pa_simple_get_latency(m_stream, &error);
                const auto now = Clock::now();
                pa_simple_write(m_stream, click.data(), click.size() * sizeof(int16_t), &error);
                std::lock_guard lock(m_mutex);
                m_clickAt = now + std::chrono::microseconds(latency);
                m_latencyMs = static_cast<double>(latency) / 1000.0;
                m_clickWanted = false;
                m_answered.notify_all();
            } else {
                pa_simple_write(m_stream, silence.data(), silence.size() * sizeof(int16_t), &error);
            }
        }
    }

    pa_simple* m_stream = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_end{false};
    std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_clickWanted = false;
    Clock::time_point m_clickAt;
    double m_latencyMs = 0;
};

inline QString run(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("ffmpeg", args);
    p.waitForFinished(300000);
    return QString::fromUtf8(p.readAll());
}

// Times (s) of the first bright frame of each flash.
inline std::vector<double> flashTimes(const QString& file, const QString& dir) {
    const QString stats = dir + "/luma.txt";
    run({"-hide_banner", "-nostdin", "-i", file, "-an", "-vf",
         "signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG:file=" + stats, "-f", "null",
         "-"});
    QFile f(stats);
    f.open(QIODevice::ReadOnly);
    static const QRegularExpression time(R"(pts_time:(\S+))");
    static const QRegularExpression luma(R"(YAVG=(\S+))");
    std::vector<double> times;
    double t = 0;
    bool bright = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (const auto m = time.match(line); m.hasMatch())
            t = m.captured(1).toDouble();
        if (const auto m = luma.match(line); m.hasMatch()) {
            const bool now = m.captured(1).toDouble() > 128;
            if (now && !bright)
                times.push_back(t);
            bright = now;
        }
    }
    return times;
}

// Times (s) where the sound turns loud after a quiet stretch.
inline std::vector<double> clickTimes(const QString& file) {
    const QString out = run({"-hide_banner", "-nostdin", "-i", file, "-vn", "-af",
                             "silencedetect=noise=-15dB:d=0.3", "-f", "null", "-"});
    std::vector<double> times;
    static const QRegularExpression end(R"(silence_end: (\S+))");
    for (auto it = end.globalMatch(out); it.hasNext();)
        times.push_back(it.next().captured(1).toDouble());
    return times;
}

} // namespace flashclick
