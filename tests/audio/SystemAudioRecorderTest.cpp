#include "audio/SystemAudioRecorder.h"
#include "audio/WaveUtils.h"
#include "support/AvStimulus.h"
#include "support/QuietSink.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace brelo {
namespace {

using Clock = std::chrono::steady_clock;

std::int64_t wallNowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::uint32_t le32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(b.at(at + i));
    return v;
}

// The default sink's own channel count and rate, as the server reports them.
struct SinkFormat {
    int channels = 0;
    int rate = 0;
};
SinkFormat defaultSinkFormat() {
    const auto sinks = test::runProgram("pactl", {"list", "short", "sinks"}).output;
    const auto m =
        QRegularExpression(R"(brelo_speakers\s+\S+\s+\S+\s+(\d+)ch\s+(\d+)Hz)").match(sinks);
    return m.hasMatch() ? SinkFormat{m.captured(1).toInt(), m.captured(2).toInt()} : SinkFormat{};
}

// The overall RMS level in dB that ffmpeg measures for the file ("-inf" for pure silence).
QString rmsLevel(const std::filesystem::path& wav) {
    const auto r = test::runProgram(
        "ffmpeg", {"-hide_banner", "-nostdin", "-i", QString::fromStdString(wav.string()), "-af",
                   "astats=measure_perchannel=none", "-f", "null", "-"});
    const auto all = QRegularExpression(R"(RMS level dB:\s*(\S+))").globalMatch(r.output);
    QString last;
    for (auto it = all; it.hasNext();)
        last = it.next().captured(1);
    return last;
}

// One capture driven the way the engine drives it; finished is counted and checked to run on
// the thread that started the capture, with the file already complete.
class Capture {
public:
    explicit Capture(const std::filesystem::path& wav) : m_wav(wav) {}

    void start() {
        m_startedWallUs = wallNowUs();
        m_started = Clock::now();
        recorder.start(QString::fromStdString(m_wav.string()), [this] {
            ++finishedCalls;
            finishedOnOwnThread =
                QThread::currentThread() == QCoreApplication::instance()->thread();
            const std::string b = test::readBytes(m_wav);
            fileCompleteAtFinish = b.empty() || (b.size() >= WaveHeaderSize &&
                                                 le32(b, WaveDataSizeOffset) == b.size() - 46);
        });
    }
    void stop() {
        m_stopped = Clock::now();
        m_stoppedWallUs = wallNowUs();
        recorder.stop();
        finishedRightAtStop = finishedCalls > 0;
    }
    bool waitUntil(const std::function<bool()>& done, int ms = 30000) {
        return QTest::qWaitFor(done, ms);
    }
    bool waitForFinished() {
        return waitUntil([this] { return finishedCalls > 0; });
    }
    double capturedSeconds() const {
        return std::chrono::duration<double>(m_stopped - m_started).count();
    }
    std::int64_t startedWallUs() const { return m_startedWallUs; }
    std::int64_t stoppedWallUs() const { return m_stoppedWallUs; }

    SystemAudioRecorder recorder;
    int finishedCalls = 0;
    bool finishedOnOwnThread = false;
    bool fileCompleteAtFinish = false;
    bool finishedRightAtStop = false;

private:
    std::filesystem::path m_wav;
    Clock::time_point m_started;
    Clock::time_point m_stopped;
    std::int64_t m_startedWallUs = 0;
    std::int64_t m_stoppedWallUs = 0;
};

#define NEEDS_SOUND_SERVER()                                                                       \
    BRELO_NEEDS_HARNESS(test::havePulse(), "needs the private sound server "                       \
                                           "(tools/with-harness.sh)")

TEST(SystemAudioRecorder, CapturesWhatIsPlayedAtTheSinksOwnFormat) {
    NEEDS_SOUND_SERVER();
    const SinkFormat sink = defaultSinkFormat();
    ASSERT_GT(sink.channels, 0);
    test::TempDir dir;
    const auto wav = dir / "sysaudio.wav";
    // A click played from this process: the player says when it sounds, with no program's
    // start-up in between.
    avsync::ClickPlayer player;
    ASSERT_TRUE(player.ok()) << player.error().toStdString();
    Capture capture(wav);
    capture.start();
    ASSERT_TRUE(capture.waitUntil([&] { return capture.recorder.firstSampleTimeUs() != 0; }));
    const std::int64_t firstSeenUs = wallNowUs();

    const auto clickAt = player.click();
    const std::int64_t clickUs =
        wallNowUs() +
        std::chrono::duration_cast<std::chrono::microseconds>(clickAt - Clock::now()).count();
    // Until the track holds the click and a little after it.
    ASSERT_TRUE(capture.waitUntil([&] {
        return capture.recorder.firstSampleTimeUs() +
                   static_cast<std::int64_t>(capture.recorder.capturedSeconds() * 1e6) >
               clickUs + 300000;
    }));
    capture.stop();
    EXPECT_FALSE(capture.finishedRightAtStop);
    ASSERT_TRUE(capture.waitForFinished());
    EXPECT_EQ(capture.finishedCalls, 1);
    EXPECT_TRUE(capture.finishedOnOwnThread);
    EXPECT_TRUE(capture.fileCompleteAtFinish);

    const auto& result = capture.recorder.result();
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(result.format.channels, sink.channels);
    EXPECT_EQ(result.format.samplesPerSec, static_cast<std::uint32_t>(sink.rate));
    EXPECT_EQ(result.format.bitsPerSample, 16);
    EXPECT_EQ(result.dataBytes + WaveHeaderSize, std::filesystem::file_size(wav));
    // The first sample is stamped on the wall clock, between RECORD and its arrival.
    EXPECT_GE(result.firstSampleTimeUs, capture.startedWallUs() - 1000000);
    EXPECT_LE(result.firstSampleTimeUs, firstSeenUs + 1000000);

    const auto info = test::probeMedia(wav);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_EQ(info.audioStreams, 1);
    // The track runs from its first sample's time to the stop. (That time may lie before the
    // capture began: a first packet stamped late is found out by the packets after it.)
    EXPECT_NEAR(info.durationSeconds,
                static_cast<double>(capture.stoppedWallUs() - result.firstSampleTimeUs) / 1e6, 0.5);
    // The tone is where the wall clock puts it: the first-sample time lines the track up.
    const std::string b = test::readBytes(wav);
    std::size_t onsetFrame = 0;
    for (std::size_t at = WaveHeaderSize; at + 1 < b.size(); at += 2) {
        const auto v = static_cast<std::int16_t>(static_cast<std::uint8_t>(b[at]) |
                                                 static_cast<std::uint8_t>(b[at + 1]) << 8);
        if (std::abs(v) > 1000) {
            onsetFrame = (at - WaveHeaderSize) / result.format.blockAlign;
            break;
        }
    }
    ASSERT_GT(onsetFrame, 0u);
    const std::int64_t onsetUs =
        result.firstSampleTimeUs +
        static_cast<std::int64_t>(onsetFrame * 1000000 / result.format.samplesPerSec);
    // Where the player said it sounds, within the few frames of a track placed by its stamps.
    const double lateSeconds = static_cast<double>(onsetUs - clickUs) / 1e6;
    EXPECT_NEAR(lateSeconds, 0.0, 0.1);

    const QString rms = rmsLevel(wav);
    ASSERT_FALSE(rms.isEmpty());
    EXPECT_NE(rms, "-inf");
    EXPECT_GT(rms.toDouble(), -40.0) << rms.toStdString();
}

TEST(InputRecordThread, WithNothingPlayingTheTrackCoversTheCaptureAsSilence) {
    NEEDS_SOUND_SERVER();
    test::QuietSink sink;
    ASSERT_TRUE(sink.loaded());
    test::TempDir dir;
    const auto wav = dir / "sysaudio.wav";
    TInputRecordThread thread(wav);
    thread.setDevice(sink.name.toStdString());
    std::atomic<bool> ended{false};
    const auto started = Clock::now();
    thread.Start([&] { ended = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread.firstSampleTimeUs() != 0; }, 30000));
    // The capture keeps the sink busy with a silent stream of its own while it runs.
    EXPECT_EQ(sink.streamsPlaying(), 1);
    // Until the track holds two seconds, whatever the sink's format.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto f = thread.format();
            return f.avgBytesPerSec > 0 && thread.capturedBytes() >= 2 * f.avgBytesPerSec;
        },
        30000));
    const auto stopped = Clock::now();
    thread.Terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, 30000));
    thread.WaitFor();
    EXPECT_EQ(thread.error(), "");
    EXPECT_EQ(sink.streamsPlaying(), 0);

    const auto info = test::probeMedia(wav);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    // From the start of the capture to the moment the last sound mixed before the stop is
    // heard: the sink's latency later (up to a second on an idle null sink).
    const double elapsed = std::chrono::duration<double>(stopped - started).count();
    EXPECT_GE(info.durationSeconds, elapsed - 0.5);
    EXPECT_LE(info.durationSeconds, elapsed + 1.0);
    const std::string bytes = test::readBytes(wav);
    ASSERT_GT(bytes.size(), WaveHeaderSize);
    EXPECT_EQ(bytes.size() - WaveHeaderSize, thread.capturedBytes());
    EXPECT_EQ(bytes.find_first_not_of('\0', WaveHeaderSize), std::string::npos);
}

TEST(SystemAudioRecorder, StopRightAfterStartLeavesAValidFile) {
    NEEDS_SOUND_SERVER();
    test::TempDir dir;
    const auto wav = dir / "sysaudio.wav";
    Capture capture(wav);
    capture.start();
    capture.stop();
    capture.recorder.stop(); // a second request changes nothing
    ASSERT_TRUE(capture.waitForFinished());
    QCoreApplication::processEvents();
    EXPECT_EQ(capture.finishedCalls, 1);
    EXPECT_TRUE(capture.fileCompleteAtFinish);
    EXPECT_FALSE(capture.recorder.capturing());
    const std::string b = test::readBytes(wav);
    ASSERT_GE(b.size(), WaveHeaderSize);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(b, WaveDataSizeOffset), b.size() - WaveHeaderSize);
    capture.recorder.stop(); // after the end: nothing happens
}

struct FailureCase {
    const char* name;
    const char* pulseServer; // nullptr: the harness's server
    const char* fileName;    // below the test folder
    bool fileLeftEmpty;      // false: no file at all
};

TEST(SystemAudioRecorder, ACaptureThatCannotBeginLeavesAnEmptyPieceAndFinishes) {
    const FailureCase cases[] = {
        {"no sound server", "unix:/nonexistent/brelo/native", "sysaudio.wav", true},
        {"a folder that is not there", nullptr, "gone/sysaudio.wav", false},
    };
    const QByteArray server = qgetenv("PULSE_SERVER");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pulseServer)
            qputenv("PULSE_SERVER", c.pulseServer);
        test::TempDir dir;
        const auto wav = dir / c.fileName;
        Capture capture(wav);
        capture.start();
        ASSERT_TRUE(capture.waitForFinished());
        qputenv("PULSE_SERVER", server);
        EXPECT_EQ(capture.finishedCalls, 1);
        EXPECT_TRUE(capture.finishedOnOwnThread);
        EXPECT_EQ(std::filesystem::exists(wav), c.fileLeftEmpty);
        if (c.fileLeftEmpty) {
            EXPECT_EQ(std::filesystem::file_size(wav), 0u);
        }
        EXPECT_FALSE(capture.recorder.result().error.isEmpty());
        EXPECT_EQ(capture.recorder.result().firstSampleTimeUs, 0);
        capture.recorder.stop(); // after the end: nothing happens
    }
    if (server.isEmpty())
        qunsetenv("PULSE_SERVER");
}

TEST(SystemAudioRecorder, ANewStartEndsTheRunningCaptureFirst) {
    NEEDS_SOUND_SERVER();
    test::TempDir dir;
    SystemAudioRecorder recorder;
    QStringList order;
    recorder.start(QString::fromStdString((dir / "first.wav").string()), [&] { order << "first"; });
    recorder.start(QString::fromStdString((dir / "second.wav").string()),
                   [&] { order << "second"; });
    EXPECT_EQ(order, QStringList{"first"});
    recorder.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, 30000));
    QCoreApplication::processEvents(); // a stale end call of the first capture changes nothing
    EXPECT_EQ(order, (QStringList{"first", "second"}));
    EXPECT_GE(std::filesystem::file_size(dir / "first.wav"), WaveHeaderSize);
    EXPECT_GE(std::filesystem::file_size(dir / "second.wav"), WaveHeaderSize);
}

} // namespace
} // namespace brelo
