// Pausing brelo-record (SIGUSR1, SIGUSR2) with the real encoder: the stretches are joined back
// to back in every container with every sound choice, as long as the recorder says it recorded,
// nothing of the paused time is in the file, and a recording killed while paused is saved whole
// by --recover.
#include "recording/CaptureCommands.h"
#include "recording/RecordingJournal.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace brelo::test {
namespace {

constexpr int AreaSize = 160;
// Each case records a square of its own, so that cases running side by side on the one display
// never see each other's colours.
constexpr int SlotsPerRow = 7;
constexpr uint32_t Red = 0xFF0000;
constexpr uint32_t Green = 0x00FF00;
constexpr uint32_t Blue = 0x0000FF;

// A square over the recorded area whose colour changes the moment the server has drawn it.
class ColourSquare {
public:
    explicit ColourSquare(int slot)
        : m_left((slot % SlotsPerRow) * (AreaSize + 20)),
          m_top((slot / SlotsPerRow) * (AreaSize + 20)) {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t values[] = {Red, 1};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root,
                          static_cast<int16_t>(m_left), static_cast<int16_t>(m_top), AreaSize,
                          AreaSize, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_connection, m_window);
        sync();
        m_ok = true;
    }
    ~ColourSquare() {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    bool ok() const { return m_ok; }
    QString area() const {
        return QStringLiteral("%1,%2,%3x%3").arg(m_left).arg(m_top).arg(AreaSize);
    }
    void show(uint32_t colour) {
        xcb_change_window_attributes(m_connection, m_window, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(m_connection, 0, m_window, 0, 0, 0, 0);
        sync();
    }

private:
    void sync() {
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    int m_left = 0;
    int m_top = 0;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
    bool m_ok = false;
};

// Each frame's colour, from a one-pixel scale of every frame in the file.
std::vector<Rgb> frameColours(const QString& file) {
    QProcess p;
    p.start("ffmpeg", {"-hide_banner", "-nostdin", "-v", "error", "-i", file, "-map", "0:v:0",
                       "-vf", "scale=1:1,format=rgb24", "-f", "rawvideo", "-"});
    p.waitForFinished(120000);
    const QByteArray raw = p.readAllStandardOutput();
    std::vector<Rgb> colours;
    for (qsizetype i = 0; i + 2 < raw.size(); i += 3)
        colours.push_back({static_cast<unsigned char>(raw[i]),
                           static_cast<unsigned char>(raw[i + 1]),
                           static_cast<unsigned char>(raw[i + 2])});
    return colours;
}

// Whether a one-pixel average is mostly this primary colour.
bool mostly(const Rgb& c, uint32_t colour) {
    const int r = static_cast<int>(colour >> 16 & 0xFF), g = static_cast<int>(colour >> 8 & 0xFF),
              b = static_cast<int>(colour & 0xFF);
    return std::abs(c.red - r) < 80 && std::abs(c.green - g) < 80 && std::abs(c.blue - b) < 80;
}

// How long the file's sound lasts, decoded through (its last progress time).
double soundSeconds(const QString& file) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("ffmpeg", {"-hide_banner", "-nostdin", "-i", file, "-map", "0:a:0", "-f", "null", "-"});
    p.waitForFinished(120000);
    static const QRegularExpression time(R"(time=(\d+):(\d+):(\d+\.\d+))");
    double seconds = -1;
    for (auto it = time.globalMatch(QString::fromUtf8(p.readAll())); it.hasNext();) {
        const auto m = it.next();
        seconds =
            m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toDouble();
    }
    return seconds;
}

// The stretches of the file's timeline (from its start, which MPEG puts half a second in) that
// its sound packets cover, by their own times: a stretch whose sound was stacked onto an instant
// (packets without times of their own, which the muxer sets to the last one's) covers nothing,
// however long the decoded sound adds up to.
class SoundCover {
public:
    explicit SoundCover(const QString& file) {
        QProcess p;
        p.start("ffprobe",
                {"-v", "error", "-select_streams", "a:0", "-show_entries",
                 "format=start_time:packet=pts_time,duration_time", "-of", "csv=p=0", file});
        p.waitForFinished(120000);
        for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.trimmed().split(',');
            bool okStart = false, okLength = false;
            const double start = fields.value(0).toDouble(&okStart);
            const double length = fields.value(1).toDouble(&okLength);
            if (okStart && okLength)
                m_packets.emplace_back(start, start + length);
            else if (okStart && fields.size() == 1)
                m_fileStart = start;
        }
        std::sort(m_packets.begin(), m_packets.end());
    }
    // Seconds of [from, to) that some packet covers.
    double covered(double from, double to) const {
        from += m_fileStart;
        to += m_fileStart;
        double reached = from, total = 0;
        for (const auto& [start, end] : m_packets) {
            const double a = std::max(start, reached), b = std::min(end, to);
            if (b > a)
                total += b - a;
            reached = std::max(reached, end);
        }
        return total;
    }

private:
    std::vector<std::pair<double, double>> m_packets;
    double m_fileStart = 0;
};

// Runs ffmpeg with these arguments; true when it succeeded.
bool runEncoder(const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("ffmpeg", QStringList{"-hide_banner", "-nostdin", "-v", "error", "-y"} + arguments);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << arguments.join(' ').toStdString() << "\n" << p.readAll().toStdString();
        return false;
    }
    return true;
}

// The join of two stretches whose sound pieces are as a busy machine left them: one stretch's
// microphone piece ended before its first frame (the whole of it lies before the picture), so
// the mix of its microphone and system sound starts from an input that gives nothing. In the
// second stretch that laid its sound over the end of the first; in the first, the join failed.
// Each stretch has its own sound, as long as its picture.
TEST(JoinedStretches, EachKeepsItsSoundWhenAMicrophonePieceEndsBeforeItsPicture) {
    TempDir dir;
    const auto file = [&dir](const char* name) { return (dir / name).string(); };
    const auto q = [](const std::string& path) { return QString::fromStdString(path); };
    for (const char* video : {"video.mkv", "video-2.mkv"})
        ASSERT_TRUE(runEncoder({"-f", "lavfi", "-i", "testsrc=size=160x160:rate=30:duration=2",
                                "-c:v", "libx264", "-pix_fmt", "yuv420p", q(file(video))}));
    // A whole microphone piece and one of 1 s that began 1.5 s before its stretch's first frame.
    ASSERT_TRUE(runEncoder({"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a",
                            "libmp3lame", "-ac", "1", q(file("whole.mp3"))}));
    ASSERT_TRUE(runEncoder({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a",
                            "libmp3lame", "-ac", "1", q(file("early.mp3"))}));
    for (const char* wave : {"sysaudio.wav", "sysaudio-2.wav"})
        ASSERT_TRUE(runEncoder(
            {"-f", "lavfi", "-i", "sine=frequency=660:duration=2", "-ac", "2", q(file(wave))}));
    for (const int early : {0, 1}) {
        SCOPED_TRACE(early == 0 ? "the first stretch's microphone" : "the second's");
        const auto mic = [&](int stretch) {
            return file(stretch == early ? "early.mp3" : "whole.mp3");
        };
        const auto offset = [&](int stretch) { return stretch == early ? -1.5 : 0.0; };
        const std::vector<JoinStretch> stretches{
            {file("video.mkv"), mic(0), file("sysaudio.wav"), {true, offset(0), 0, 2.0, 2}},
            {file("video-2.mkv"), mic(1), file("sysaudio-2.wav"), {true, offset(1), 0, 2.0, 2}},
        };
        const std::string list = file("stretches.ffconcat");
        {
            QFile out(q(list));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(QByteArray::fromStdString(JoinList(stretches)));
        }
        const std::string joined = file("joined.mkv");
        const Command join = JoinCommand(list, stretches, true, joined, Platform::Linux);
        QStringList arguments;
        for (auto it = join.begin() + 1; it != join.end(); ++it)
            arguments << q(*it);
        ASSERT_TRUE(runEncoder(arguments));

        const SoundCover cover(q(joined));
        EXPECT_NEAR(cover.covered(0, 2), 2.0, 0.05) << "the first stretch's sound";
        EXPECT_NEAR(cover.covered(2, 4), 2.0, 0.05) << "the second stretch's sound";
        EXPECT_NEAR(soundSeconds(q(joined)), 4.0, 0.1);
    }
}

struct PauseCase {
    const char* format;
    bool microphone;
    bool systemAudio;
    int slot; // where on the display its square is
};

std::string caseName(const ::testing::TestParamInfo<PauseCase>& info) {
    std::string name = info.param.format;
    name += info.param.microphone ? "_Mic" : "";
    name += info.param.systemAudio ? "_System" : "";
    return name + (info.param.microphone || info.param.systemAudio ? "" : "_Silent");
}

class PausedRecording : public ::testing::TestWithParam<PauseCase> {
protected:
    void SetUp() override {
        if (!haveDisplay())
            GTEST_SKIP() << "needs the private display (tools/with-harness.sh)";
        if ((GetParam().microphone || GetParam().systemAudio) && !havePulse())
            GTEST_SKIP() << "needs the private audio server (tools/with-harness.sh)";
        ASSERT_TRUE(square.ok());
        square.show(Red);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CACHE_HOME", QString::fromStdString(cache.path().string()));
        recorder.setProcessEnvironment(env);
        // Its own group, so that a kill reaches its encoders too, as a crash would.
        recorder.setChildProcessModifier([] { ::setpgid(0, 0); });
        recorder.setProgram(QString::fromStdString((binDir() / "brelo-record").string()));
        QStringList args{"--output-folder", QString::fromStdString(out.path().string()),
                         "--format",        GetParam().format,
                         "--area",          square.area(),
                         "--no-pointer"};
        if (GetParam().microphone)
            args << "--microphone"
                 << "default";
        if (GetParam().systemAudio)
            args << "--system-audio";
        recorder.setArguments(args);
    }
    void TearDown() override {
        if (recorder.state() != QProcess::NotRunning) {
            ::kill(-static_cast<pid_t>(recorder.processId()), SIGKILL);
            recorder.waitForFinished(5000);
        }
    }
    // Waits (the event loop running) for a line on the recorder's standard error that begins
    // so, and returns the rest of it; the line is not found again.
    std::optional<QString> waitForLine(const QByteArray& begin, int timeoutMs = 30000) {
        qsizetype at = -1;
        (void)QTest::qWaitFor(
            [&] {
                messages += recorder.readAllStandardError();
                at = messages.indexOf("\n" + begin);
                return (at >= 0 && messages.indexOf('\n', at + 1) >= 0) ||
                       recorder.state() == QProcess::NotRunning;
            },
            timeoutMs);
        if (at < 0 || messages.indexOf('\n', at + 1) < 0)
            return std::nullopt;
        const qsizetype end = messages.indexOf('\n', at + 1);
        const QString rest =
            QString::fromUtf8(messages.mid(at + 1 + begin.size(), end - at - 1 - begin.size()));
        messages.remove(at, end - at);
        return rest;
    }
    void signal(int number) { ::kill(static_cast<pid_t>(recorder.processId()), number); }
    // The instant in the line that begins so: "... (WHAT TIME)." in the recorder's own stamps.
    std::optional<QDateTime> waitForStamp(const QByteArray& begin, const char* what) {
        const auto line = waitForLine(begin);
        if (!line) {
            ADD_FAILURE() << "no line \"" << begin.constData() << "\": " << messages.toStdString();
            return std::nullopt;
        }
        const QRegularExpression time(QStringLiteral(R"(\(%1 (\S+)\)\.$)").arg(what));
        const QDateTime at =
            QDateTime::fromString(time.match(*line).captured(1), Qt::ISODateWithMs);
        if (!at.isValid()) {
            ADD_FAILURE() << "no time in \"" << begin.constData() << line->toStdString() << "\"";
            return std::nullopt;
        }
        return at;
    }
    // Records for this long from the stretch's first frame, which the line that begins so names
    // (it comes a moment after the frame).
    void recordFor(int ms, const QByteArray& started) {
        const auto first = waitForStamp(started, "first frame at");
        ASSERT_TRUE(first);
        firstFrames.push_back(*first);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return first->msecsTo(QDateTime::currentDateTime()) >= ms; }, ms + 1000));
    }
    // Pauses, and notes where the recorder cut the stretch.
    void pause() {
        signal(SIGUSR1);
        const auto cut = waitForStamp("Paused", "recorded until");
        ASSERT_TRUE(cut);
        cuts.push_back(*cut);
    }
    // Pauses and, while paused, shows green: no frame of it may reach the file.
    void pauseForAWhile() {
        pause();
        square.show(Green);
        QTest::qWait(2000);
        square.show(Blue);
    }
    // As long as the stretches the recorder says it recorded, from each first frame to its cut:
    // a signal that reached a busy recorder late lengthens a stretch, and the file with it. Each
    // stretch was cut no sooner than its 2 s, so the stamps can't hide a short file either.
    void expectRecordedLength(double seconds) {
        ASSERT_EQ(firstFrames.size(), 2u);
        ASSERT_EQ(cuts.size(), 2u);
        double recorded = 0;
        for (std::size_t i = 0; i < cuts.size(); ++i) {
            const double stretch = static_cast<double>(firstFrames[i].msecsTo(cuts[i])) / 1000;
            EXPECT_GE(stretch, 2.0) << "stretch " << i + 1 << " cut before its 2 s";
            recorded += stretch;
        }
        EXPECT_NEAR(seconds, recorded, 0.2) << "the recorder says it recorded " << recorded
                                            << " s; the paused time must not be in the file";
    }
    // The frames the file holds: red, then blue from the resume, and never green.
    void expectStretches(const QString& file) {
        const std::vector<Rgb> colours = frameColours(file);
        ASSERT_FALSE(colours.empty());
        int green = 0, red = 0, blue = 0, blueBeforeRed = 0;
        for (const Rgb& c : colours) {
            green += mostly(c, Green);
            red += mostly(c, Red);
            if (mostly(c, Blue))
                ++blue;
            else if (mostly(c, Red) && blue > 0)
                ++blueBeforeRed;
        }
        EXPECT_EQ(green, 0) << "frames of the paused time";
        EXPECT_GT(red, 0);
        EXPECT_GT(blue, 0);
        EXPECT_EQ(blueBeforeRed, 0) << "the stretches are out of order";
    }

    // 2 s, a pause of 2 s showing green, and 2 s more.
    void recordTwoStretches() {
        recorder.start();
        ASSERT_TRUE(recorder.waitForStarted());
        recordFor(2000, "Recording started");
        pauseForAWhile();
        signal(SIGUSR2);
        recordFor(2000, "Resumed");
    }

    ColourSquare square{GetParam().slot};
    TempDir out;
    TempDir cache;
    QProcess recorder;
    QByteArray messages = "\n";         // each line read follows a line break
    std::vector<QDateTime> firstFrames; // of each stretch, as the recorder stamped them
    std::vector<QDateTime> cuts;        // where it ended each stretch
};

TEST_P(PausedRecording, HoldsTheStretchesBackToBackWithoutThePausedTime) {
    ASSERT_NO_FATAL_FAILURE(recordTwoStretches());
    signal(SIGINT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.state() == QProcess::NotRunning; }, 60000));
    messages += recorder.readAllStandardError();
    ASSERT_EQ(recorder.exitCode(), 0) << messages.toStdString();
    const auto stopped = waitForStamp("Stopping", "recorded until");
    ASSERT_TRUE(stopped);
    cuts.push_back(*stopped);
    const QString file = QString::fromUtf8(recorder.readAllStandardOutput()).trimmed();
    const MediaInfo m = probeMedia(file.toStdString());
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    expectRecordedLength(m.durationSeconds);
    const bool sound = std::string(GetParam().format) != "GIF" &&
                       (GetParam().microphone || GetParam().systemAudio);
    EXPECT_EQ(m.audioStreams, sound ? 1 : 0);
    if (sound) {
        // Every stretch's sound as long as its picture: nothing drifts at the joint.
        EXPECT_NEAR(soundSeconds(file), m.durationSeconds, 0.1);
        // Each stretch has sound of its own, however short its sound pieces were: where the
        // first one ends in the file is where the recorder says it cut it.
        const double joint = static_cast<double>(firstFrames[0].msecsTo(cuts[0])) / 1000;
        const SoundCover cover(file);
        EXPECT_NEAR(cover.covered(0, joint), joint, 0.2) << "the first stretch's sound";
        EXPECT_NEAR(cover.covered(joint, m.durationSeconds), m.durationSeconds - joint, 0.2)
            << "the second stretch's sound";
    }
    expectStretches(file);
    // Nothing is left over: the pieces went with the join.
    EXPECT_TRUE(QDir(QString::fromStdString(
                         (cache.path() / "brelo-screen-recorder" / "recordings").string()))
                    .entryList({"recording-*"}, QDir::Dirs)
                    .isEmpty());
    EXPECT_EQ(QDir(QString::fromStdString(out.path().string())).entryList(QDir::Files).size(), 1);
}

class KilledWhilePaused : public PausedRecording {};

TEST_P(KilledWhilePaused, IsSavedWholeByRecover) {
    ASSERT_NO_FATAL_FAILURE(recordTwoStretches());
    pause();
    square.show(Green);
    ::kill(-static_cast<pid_t>(recorder.processId()), SIGKILL);
    ASSERT_TRUE(recorder.waitForFinished(5000));

    QProcess recover;
    recover.setProcessEnvironment(recorder.processEnvironment());
    recover.start(recorder.program(), {"--recover"});
    ASSERT_TRUE(recover.waitForFinished(60000));
    EXPECT_EQ(recover.exitCode(), 0) << recover.readAllStandardError().toStdString();
    const QString file = QString::fromUtf8(recover.readAllStandardOutput()).trimmed();
    const MediaInfo m = probeMedia(file.toStdString());
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    expectRecordedLength(m.durationSeconds);
    expectStretches(file);
    EXPECT_EQ(QDir(QString::fromStdString(out.path().string())).entryList(QDir::Files).size(), 1);
}

// Every container, each sound choice at least once; the ones without sound take the way of a
// recording written straight to its final file.
INSTANTIATE_TEST_SUITE_P(
    Containers, PausedRecording,
    ::testing::Values(PauseCase{"MP4", false, false, 0}, PauseCase{"MKV", true, true, 1},
                      PauseCase{"FLV", false, false, 2}, PauseCase{"MOV", true, false, 3},
                      PauseCase{"AVI", false, true, 4}, PauseCase{"MPEG", true, false, 5},
                      PauseCase{"WMV", false, true, 6}, PauseCase{"GIF", true, false, 7}),
    caseName);
// A journal of pieces, one of a file written straight to its name, and the GIF's piece.
INSTANTIATE_TEST_SUITE_P(Containers, KilledWhilePaused,
                         ::testing::Values(PauseCase{"MKV", true, false, 8},
                                           PauseCase{"MP4", false, false, 9},
                                           PauseCase{"GIF", false, false, 10}),
                         caseName);

} // namespace
} // namespace brelo::test
