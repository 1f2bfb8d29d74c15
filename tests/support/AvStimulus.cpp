#include "support/AvStimulus.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <numeric>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <xcb/xcb.h>

namespace brelo::avsync {

namespace {

constexpr int Rate = 44100;
constexpr int Channels = 2;

std::int64_t wallClockNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

QString runEncoder(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("ffmpeg", args);
    p.waitForFinished(300000);
    return QString::fromUtf8(p.readAll());
}

// Where each flash begins in the picture: between the last dark frame and the first bright one.
struct FlashOnset {
    double lastDark = 0;
    double firstBright = 0;
};

std::vector<FlashOnset> flashOnsets(const QString& file, const QString& folder) {
    const QString stats = folder + "/luma.txt";
    QFile::remove(stats);
    runEncoder({"-hide_banner", "-nostdin", "-i", file, "-an", "-vf",
                "signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG:file=" + stats, "-f",
                "null", "-"});
    QFile f(stats);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression time(R"(pts_time:(\S+))");
    static const QRegularExpression luma(R"(YAVG=(\S+))");
    std::vector<FlashOnset> onsets;
    double t = 0;
    double previous = 0;
    bool bright = false;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (const auto m = time.match(line); m.hasMatch()) {
            previous = t;
            t = m.captured(1).toDouble();
        }
        if (const auto m = luma.match(line); m.hasMatch()) {
            const bool now = m.captured(1).toDouble() > 128;
            if (now && !bright)
                onsets.push_back({previous, t});
            bright = now;
        }
    }
    return onsets;
}

// Times (s) where the clicks' overtones turn loud after a quiet stretch. The harness's
// microphone is a low tone, well below what the filter lets through.
std::vector<double> clickTimes(const QString& file) {
    const QString out = runEncoder(
        {"-hide_banner", "-nostdin", "-i", file, "-vn", "-af",
         "highpass=f=1500,highpass=f=1500,silencedetect=noise=-25dB:d=0.3", "-f", "null", "-"});
    std::vector<double> times;
    static const QRegularExpression end(R"(silence_end: (\S+))");
    for (auto it = end.globalMatch(out); it.hasNext();)
        times.push_back(it.next().captured(1).toDouble());
    return times;
}

} // namespace

FlashWindow::FlashWindow() {
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    m_window = xcb_generate_id(m_connection);
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0,
                      screen->width_in_pixels, screen->height_in_pixels, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(m_connection, m_window);
    sync();
    m_screen = screen;
}

FlashWindow::~FlashWindow() {
    if (m_connection)
        xcb_disconnect(m_connection);
}

void FlashWindow::show(bool white) {
    const uint32_t pixel = white ? m_screen->white_pixel : m_screen->black_pixel;
    xcb_change_window_attributes(m_connection, m_window, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(m_connection, 0, m_window, 0, 0, 0, 0);
    sync();
}

// A round trip: every request before it has been carried out.
void FlashWindow::sync() {
    free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

ClickPlayer::ClickPlayer(int queueMs) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, Rate, Channels};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(1000 * std::max(20, queueMs), &spec));
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(5000, &spec));
    attr.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    m_stream = pa_simple_new(nullptr, "brelo A/V stimulus", PA_STREAM_PLAYBACK, nullptr, "click",
                             &spec, nullptr, &attr, &error);
    if (!m_stream) {
        m_error = QStringLiteral("cannot play into the speakers: %1").arg(pa_strerror(error));
        return;
    }
    m_thread = std::thread([this] { run(); });
}

ClickPlayer::~ClickPlayer() {
    m_end = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_stream)
        pa_simple_free(m_stream);
}

Clock::time_point ClickPlayer::click() {
    std::unique_lock lock(m_mutex);
    m_clickWanted = true;
    m_answered.wait(lock, [this] { return !m_clickWanted; });
    return m_clickAt;
}

void ClickPlayer::run() {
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
            m_clickWanted = false;
            m_answered.notify_all();
        } else {
            pa_simple_write(m_stream, silence.data(), silence.size() * sizeof(int16_t), &error);
        }
    }
}

QString FlashAndClick::error() const {
    return !m_window.ok() ? QStringLiteral("cannot draw on the display") : m_player.error();
}

FlashDrawn FlashAndClick::flash() {
    const Clock::time_point click = m_player.click();
    std::this_thread::sleep_until(click);
    FlashDrawn drawn;
    drawn.askedUs = wallClockNowUs();
    drawn.clickUs =
        drawn.askedUs -
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - click).count();
    m_window.show(true);
    drawn.doneUs = wallClockNowUs();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    m_window.show(false);
    return drawn;
}

BusyProcesses::BusyProcesses(int count) {
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Gone with the test, however it ends.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The empty statement keeps the loop from being optimised away.
            for (;;)
                asm volatile("");
        }
        if (pid > 0)
            m_pids.push_back(pid);
    }
}

BusyProcesses::~BusyProcesses() {
    for (const long pid : m_pids) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
    }
}

double Offsets::mean() const {
    return ms.empty() ? 0.0 : std::accumulate(ms.begin(), ms.end(), 0.0) / ms.size();
}

double Offsets::worst() const {
    double w = 0;
    for (const double m : ms)
        if (std::abs(m) > std::abs(w))
            w = m;
    return w;
}

Offsets MeasureOffsets(const QString& file, int flashesDrawn, const QString& workFolder,
                       const std::vector<double>& shownLateMs, const std::vector<FlashDrawn>& drawn,
                       std::int64_t firstFrameUs) {
    Offsets result;
    // The flash drawn nearest to a flash seen (they are more than a second apart): its sound
    // minus its picture (ms; negative: the picture came late), give or take how long the
    // drawing took on either side, and whether the picture's moment is known closely.
    struct Stimulus {
        double ms = 0;
        double spreadMs = 0;
        bool exact = true;
    };
    const auto stimulusOf = [&](double seconds) {
        Stimulus s;
        const auto at = [&](const FlashDrawn& d) {
            return static_cast<double>(d.askedUs - firstFrameUs) / 1e6;
        };
        const auto nearest = std::min_element(
            drawn.begin(), drawn.end(), [&](const FlashDrawn& a, const FlashDrawn& b) {
                return std::abs(at(a) - seconds) < std::abs(at(b) - seconds);
            });
        if (nearest == drawn.end() || std::abs(at(*nearest) - seconds) > 0.5)
            return s;
        s.ms = static_cast<double>(nearest->clickUs - (nearest->askedUs + nearest->doneUs) / 2) /
               1000.0;
        s.spreadMs = static_cast<double>(nearest->doneUs - nearest->askedUs) / 2000.0;
        s.exact = 2 * s.spreadMs / 1000.0 <= MaxDrawSeconds;
        return s;
    };
    const std::vector<FlashOnset> flashes = flashOnsets(file, workFolder);
    const std::vector<double> clicks = clickTimes(file);
    // Each flash with the click nearest to where it began: between its last dark frame and its
    // first bright one, which a grabber held up on a loaded machine leaves far apart. The end
    // of the file also ends a silence.
    const bool late = shownLateMs.size() == static_cast<std::size_t>(flashesDrawn) &&
                      flashes.size() == shownLateMs.size();
    for (std::size_t i = 0; i < flashes.size(); ++i) {
        const FlashOnset& flash = flashes[i];
        const auto distance = [&](double click) {
            return std::pair{std::max({0.0, flash.lastDark - click, click - flash.firstBright}),
                             std::abs(click - flash.firstBright)};
        };
        const auto nearest =
            std::min_element(clicks.begin(), clicks.end(),
                             [&](double a, double b) { return distance(a) < distance(b); });
        if (nearest == clicks.end() || distance(*nearest).first > 0.5) {
            // All of them, to tell a click lost from a picture late or a flash seen twice.
            QStringList flashesSeen, clicksHeard;
            for (const FlashOnset& f : flashes)
                flashesSeen << QStringLiteral("%1-%2")
                                   .arg(f.lastDark, 0, 'f', 3)
                                   .arg(f.firstBright, 0, 'f', 3);
            for (const double c : clicks)
                clicksHeard << QString::number(c, 'f', 3);
            result.error = QStringLiteral("no click heard near the flash at %1 s (flashes "
                                          "between frames at %2; clicks at %3)")
                               .arg(flash.firstBright)
                               .arg(flashesSeen.join(' '), clicksHeard.join(' '));
            return result;
        }
        // Where the click belongs were the file in step: its own stimulus's offset away.
        const Stimulus own = stimulusOf(flash.firstBright);
        const double click = *nearest + (late ? shownLateMs[i] / 1000.0 : 0.0) - own.ms / 1000.0;
        const double spread = own.spreadMs / 1000.0;
        result.outsideMs.push_back(
            (click - std::clamp(click, flash.lastDark - spread, flash.firstBright + spread)) *
            1000.0);
        // A flash between frames far apart (a machine too busy to grab) has no moment to
        // compare with, nor one whose drawing took long.
        if (flash.firstBright - flash.lastDark > MaxFrameGapSeconds || !own.exact) {
            ++result.unmeasured;
            continue;
        }
        // A frame that carries the time it was shown begins the flash itself.
        result.ms.push_back(
            (click - (late ? flash.firstBright : (flash.lastDark + flash.firstBright) / 2)) *
            1000.0);
    }
    const int lost = flashesDrawn - static_cast<int>(flashes.size());
    result.unmeasured += lost;
    if (lost * 4 > flashesDrawn)
        result.error =
            QStringLiteral("%1 flashes drawn, %2 seen").arg(flashesDrawn).arg(flashes.size());
    return result;
}

} // namespace brelo::avsync
