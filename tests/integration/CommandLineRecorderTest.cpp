// brelo-record as scripts use it, recording the private display with the real encoder.
#include "recording/RecordingJournal.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace brelo::test {
namespace {

// A terminal of the test's own for a program's standard error. Raw, so that what the test
// reads is exactly what the program wrote.
class PseudoTerminal {
public:
    PseudoTerminal() {
        if (::openpty(&m_master, &m_terminal, nullptr, nullptr, nullptr) != 0)
            return;
        termios mode{};
        ::tcgetattr(m_terminal, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(m_terminal, TCSANOW, &mode);
        ::fcntl(m_master, F_SETFL, O_NONBLOCK);
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
        ::fcntl(m_terminal, F_SETFD, FD_CLOEXEC);
    }
    ~PseudoTerminal() {
        ::close(m_master);
        ::close(m_terminal);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return m_master >= 0; }
    // Makes the terminal the standard error of a process about to start.
    void becomeStandardErrorOf(QProcess& p) const {
        p.setChildProcessModifier([fd = m_terminal] { ::dup2(fd, STDERR_FILENO); });
    }
    // What has arrived so far.
    const QByteArray& output() {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(m_master, buffer, sizeof buffer)) > 0)
            m_output.append(buffer, n);
        return m_output;
    }

private:
    int m_master = -1;
    int m_terminal = -1; // kept open here too, so that the program's end hangs nothing up
    QByteArray m_output;
};

// A recording's journal as another start of the program finds it under the cache folder.
struct RunningRecording {
    QString folder;
    RecordingJournal journal;
};
std::optional<RunningRecording> recordingUnder(const std::filesystem::path& cache) {
    const QDir root(
        QString::fromStdString((cache / "brelo-screen-recorder" / "recordings").string()));
    for (const QString& name : root.entryList({"recording-*"}, QDir::Dirs)) {
        if (const auto j = ReadJournal(root.filePath(name)))
            return RunningRecording{root.filePath(name), *j};
    }
    return std::nullopt;
}

qint64 fileSize(const QString& path) {
    return QFileInfo(path).size();
}

// brelo-record with a cache folder of its own, leading a process group of its own.
void useCache(QProcess& p, const TempDir& cache) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", QString::fromStdString(cache.path().string()));
    p.setProcessEnvironment(env);
    p.setChildProcessModifier([] { ::setpgid(0, 0); });
}

// Waits until an MP4 being recorded has grown count times: its header, then a fragment for
// each second of picture. A header written in two steps counts twice, so count - 2 seconds of
// picture are there at the least.
bool waitForGrowth(const std::filesystem::path& file, int count, int timeoutMs) {
    qint64 last = 0;
    int grown = 0;
    return QTest::qWaitFor(
        [&] {
            const qint64 size = fileSize(QString::fromStdString(file.string()));
            if (size > last) {
                last = size;
                ++grown;
            }
            return grown >= count;
        },
        timeoutMs);
}

class CommandLineRecorder : public ::testing::Test {
protected:
    void SetUp() override {
        BRELO_NEEDS_HARNESS(haveDisplay(), "needs the private display (tools/with-harness.sh)");
        recorder.setProgram(QString::fromStdString((binDir() / "brelo-record").string()));
    }
    QStringList args(QStringList extra) {
        return QStringList{"--output-folder", QString::fromStdString(out.path().string())} + extra;
    }
    // Keeps the event loop running, so that what the program writes is read as it comes.
    bool waitForEnd(int timeoutMs) {
        return QTest::qWaitFor([&] { return recorder.state() == QProcess::NotRunning; }, timeoutMs);
    }
    TempDir out;
    QProcess recorder;
};

TEST_F(CommandLineRecorder, TimeLimitStopsCleanlyAndPrintsThePath) {
    recorder.setArguments(args({"--seconds", "2", "--format", "mkv", "--area", "8,16,322x242"}));
    recorder.start();
    ASSERT_TRUE(recorder.waitForFinished(30000));
    EXPECT_EQ(recorder.exitCode(), 0) << recorder.readAllStandardError().toStdString();
    const QString printed = QString::fromUtf8(recorder.readAllStandardOutput()).trimmed();
    EXPECT_EQ(printed.toStdString(), (out.path() / "output.mkv").string());
    // Standard error is a pipe here: no progress line.
    const QByteArray messages = recorder.readAllStandardError();
    EXPECT_FALSE(messages.contains('\r') || messages.contains("Recording...")) << messages.data();
    const MediaInfo m = probeMedia(out.path() / "output.mkv");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.width, 322);
    EXPECT_EQ(m.height, 242);
    // Counted from the first frame, whatever the start of the encoder cost.
    EXPECT_NEAR(m.durationSeconds, 2.0, 0.2);
}

// The chosen rate is the file's: 15 frames a second for two seconds.
TEST_F(CommandLineRecorder, FrameRateAndQualityReachTheFile) {
    recorder.setArguments(args({"--seconds", "2", "--format", "mkv", "--area", "8,16,322x242",
                                "--fps", "15", "--quality", "smaller"}));
    recorder.start();
    ASSERT_TRUE(recorder.waitForFinished(30000));
    EXPECT_EQ(recorder.exitCode(), 0) << recorder.readAllStandardError().toStdString();
    const RunResult counted =
        runProgram("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                               "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                               QString::fromStdString((out.path() / "output.mkv").string())});
    ASSERT_EQ(counted.exitCode, 0) << counted.output.toStdString();
    EXPECT_NEAR(counted.output.trimmed().toInt(), 30, 3) << counted.output.toStdString();
}

TEST_F(CommandLineRecorder, InterruptStopsCleanly) {
    recorder.setArguments(args({"--no-pointer"}));
    recorder.start();
    ASSERT_TRUE(recorder.waitForStarted());
    ASSERT_TRUE(waitForGrowth(out.path() / "output.mp4", 4, 30000));
    ::kill(static_cast<pid_t>(recorder.processId()), SIGINT);
    ASSERT_TRUE(recorder.waitForFinished(20000));
    EXPECT_EQ(recorder.exitCode(), 0) << recorder.readAllStandardError().toStdString();
    const MediaInfo m = probeMedia(out.path() / "output.mp4");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_GT(m.durationSeconds, 1.0);
}

TEST_F(CommandLineRecorder, KilledProgramLeavesNoEncoderBehindAndAPlayableFile) {
    recorder.setArguments(args({}));
    recorder.start();
    ASSERT_TRUE(recorder.waitForStarted());
    std::vector<long> encoders;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !(encoders = childProcesses(recorder.processId(), "ffmpeg")).empty(); },
        10000));
    ASSERT_TRUE(waitForGrowth(out.path() / "output.mp4", 3, 30000));
    recorder.kill(); // SIGKILL: no chance to clean up
    ASSERT_TRUE(recorder.waitForFinished(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processAlive(encoders.front()); }, 10000))
        << "the encoder outlived the recorder";
    const MediaInfo m = probeMedia(out.path() / "output.mp4");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.videoStreams, 1);
}

TEST_F(CommandLineRecorder, MicrophoneAndSystemSoundAreMergedInStepWithThePicture) {
    BRELO_NEEDS_HARNESS(havePulse(), "needs the private audio server (tools/with-harness.sh)");
    const RunResult listed = runProgram(recorder.program(), {"--list-microphones"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_TRUE(listed.output.contains("brelo_mic\tSine source at 440 Hz\t(default)"))
        << listed.output.toStdString();

    recorder.setArguments(args({"--seconds", "3", "--format", "mkv", "--microphone",
                                "Sine source at 440 Hz", "--system-audio"}));
    recorder.start();
    ASSERT_TRUE(recorder.waitForFinished(60000));
    EXPECT_EQ(recorder.exitCode(), 0) << recorder.readAllStandardError().toStdString();
    const MediaInfo m = probeMedia(out.path() / "output.mkv");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.videoStreams, 1);
    EXPECT_EQ(m.audioStreams, 1);
    // The sound is trimmed to the picture: the microphone's buffered start is not added.
    EXPECT_NEAR(m.durationSeconds, 3.0, 0.3);
    // The microphone's tone is in it.
    const RunResult volume =
        runProgram("ffmpeg", {"-hide_banner", "-i",
                              QString::fromStdString((out.path() / "output.mkv").string()), "-af",
                              "volumedetect", "-f", "null", "-"});
    const QRegularExpressionMatch max =
        QRegularExpression("max_volume: (-?[0-9.]+) dB").match(volume.output);
    ASSERT_TRUE(max.hasMatch()) << volume.output.toStdString();
    EXPECT_GT(max.captured(1).toDouble(), -30.0);
}

TEST_F(CommandLineRecorder, KilledWithItsWholeGroupMidRecordingIsSavedByRecover) {
    BRELO_NEEDS_HARNESS(havePulse(), "needs the private audio server (tools/with-harness.sh)");
    TempDir cache;
    useCache(recorder, cache);
    recorder.setArguments(args({"--format", "mkv", "--microphone", "default", "--system-audio"}));
    recorder.start();
    ASSERT_TRUE(recorder.waitForStarted());
    // Every piece has begun, and the journal knows when.
    std::optional<RunningRecording> running;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            running = recordingUnder(cache.path());
            return running && running->journal.videoStartUs > 0 &&
                   running->journal.micStartUs > 0 && running->journal.sysStartUs > 0 &&
                   fileSize(running->journal.micFile) > 0 &&
                   fileSize(running->journal.sysAudioFile) > 46;
        },
        30000))
        << recorder.readAllStandardError().toStdString();
    const std::vector<long> encoders = childProcesses(recorder.processId(), "ffmpeg");
    ASSERT_EQ(encoders.size(), 2u);
    const qint64 firstFrameMs = running->journal.videoStartUs / 1000;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QDateTime::currentMSecsSinceEpoch() - firstFrameMs >= 4000; }, 20000));
    ::kill(-static_cast<pid_t>(recorder.processId()), SIGKILL);
    const double recordedSeconds = (QDateTime::currentMSecsSinceEpoch() - firstFrameMs) / 1000.0;
    ASSERT_TRUE(recorder.waitForFinished(5000));
    for (const long encoder : encoders)
        ASSERT_TRUE(QTest::qWaitFor([&] { return !processAlive(encoder); }, 10000));
    EXPECT_TRUE(QFileInfo::exists(running->journal.videoFile));

    // A plain start says what it found, and leaves it.
    {
        TempDir elsewhere;
        QProcess again;
        useCache(again, cache);
        again.start(recorder.program(),
                    {"--output-folder", QString::fromStdString(elsewhere.path().string()),
                     "--seconds", "1", "--format", "mkv"});
        ASSERT_TRUE(again.waitForFinished(30000));
        EXPECT_EQ(again.exitCode(), 0);
        EXPECT_TRUE(again.readAllStandardError().contains("--recover"));
        EXPECT_TRUE(QFileInfo::exists(running->journal.videoFile));
    }

    QProcess recover;
    useCache(recover, cache);
    recover.start(recorder.program(), {"--recover"});
    ASSERT_TRUE(recover.waitForFinished(60000));
    EXPECT_EQ(recover.exitCode(), 0) << recover.readAllStandardError().toStdString();
    const std::filesystem::path saved = out.path() / "output.mkv";
    EXPECT_EQ(QString::fromUtf8(recover.readAllStandardOutput()).trimmed().toStdString(),
              saved.string());
    const MediaInfo m = probeMedia(saved);
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.videoStreams, 1);
    EXPECT_EQ(m.audioStreams, 1);
    EXPECT_NEAR(m.durationSeconds, recordedSeconds, 1.0);
    // Saved: nothing of it is left to offer.
    EXPECT_FALSE(QFileInfo::exists(running->folder));
    recover.start(recorder.program(), {"--recover"});
    ASSERT_TRUE(recover.waitForFinished(20000));
    EXPECT_EQ(recover.exitCode(), 0);
    EXPECT_TRUE(recover.readAllStandardOutput().isEmpty());
}

// An interrupted recording whose system sound ended long before its picture (its sound server
// died first) is saved as long as the picture, and says from when the sound is missing.
TEST_F(CommandLineRecorder, RecoverKeepsThePictureWhoseSoundEndedEarly) {
    TempDir cache;
    const QString root =
        QString::fromStdString((cache.path() / "brelo-screen-recorder" / "recordings").string());
    ASSERT_TRUE(QDir().mkpath(root));
    auto folder = PieceFolder::create(root);
    ASSERT_TRUE(folder);
    RecordingJournal j;
    j.started = QDateTime::currentDateTime();
    j.videoFile = folder->file("video.mkv");
    j.sysAudioFile = folder->file("sysaudio.wav");
    j.videoStartUs = j.sysStartUs = QDateTime::currentMSecsSinceEpoch() * 1000;
    j.outputFolder = QString::fromStdString(out.path().string());
    j.format = "MKV";
    j.systemAudio = true;
    ASSERT_EQ(runProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                    "testsrc=size=160x120:rate=30:duration=6", "-c:v", "libx264",
                                    j.videoFile})
                  .exitCode,
              0);
    ASSERT_EQ(runProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                    "sine=frequency=440:sample_rate=48000:duration=2", "-ac", "2",
                                    "-c:a", "pcm_s16le", "-bitexact", j.sysAudioFile})
                  .exitCode,
              0);
    ASSERT_TRUE(WriteJournal(folder->path(), j));
    folder.reset();

    useCache(recorder, cache);
    recorder.setArguments({"--recover"});
    recorder.start();
    ASSERT_TRUE(waitForEnd(60000));
    const QString messages = QString::fromUtf8(recorder.readAllStandardError());
    EXPECT_EQ(recorder.exitCode(), 3) << messages.toStdString();
    EXPECT_TRUE(messages.contains("The system sound stopped at 0:02")) << messages.toStdString();
    const MediaInfo m = probeMedia(out.path() / "output.mkv");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.audioStreams, 1);
    EXPECT_NEAR(m.durationSeconds, 6.0, 0.2);
}

TEST_F(CommandLineRecorder, HangUpAndTerminationStopAndSaveLikeStop) {
    BRELO_NEEDS_HARNESS(havePulse(), "needs the private audio server (tools/with-harness.sh)");
    for (const int signal : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempDir cache, folder;
        QProcess p;
        useCache(p, cache);
        p.start(recorder.program(),
                {"--output-folder", QString::fromStdString(folder.path().string()), "--format",
                 "mp4", "--microphone", "default"});
        // Both pieces record: the picture has its first frame, and the microphone's encoder
        // has begun to read its sound (its file alone may hold only a header by then).
        std::optional<RunningRecording> running;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                running = recordingUnder(cache.path());
                return running && running->journal.videoStartUs > 0 &&
                       running->journal.micStartUs > 0 && fileSize(running->journal.micFile) > 0;
            },
            30000));
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        const MediaInfo m = probeMedia(folder.path() / "output.mp4");
        ASSERT_TRUE(m.ok) << m.error.toStdString();
        EXPECT_EQ(m.audioStreams, 1);
        EXPECT_FALSE(QFileInfo::exists(running->folder));
    }
}

TEST_F(CommandLineRecorder, TwoRecordingsStartedTogetherIntoOneFolderGetAFileEach) {
    QProcess second;
    for (QProcess* p : {&recorder, &second})
        p->start(recorder.program(), args({"--seconds", "2", "--format", "mkv"}));
    for (QProcess* p : {&recorder, &second})
        ASSERT_TRUE(p->waitForFinished(30000));
    QStringList printed;
    for (QProcess* p : {&recorder, &second}) {
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        printed << QString::fromUtf8(p->readAllStandardOutput()).trimmed();
    }
    ASSERT_EQ(printed.size(), 2);
    EXPECT_NE(printed[0], printed[1]);
    for (const QString& file : printed) {
        const MediaInfo m = probeMedia(file.toStdString());
        ASSERT_TRUE(m.ok) << file.toStdString() << ": " << m.error.toStdString();
        EXPECT_NEAR(m.durationSeconds, 2.0, 0.3) << file.toStdString();
    }
}

// An encoder stopped before its first frame: it leaves an empty file and ends as if all went
// well, as the real one does when STOP follows RECORD at once.
TEST_F(CommandLineRecorder, ARecordingWithoutAFrameIsAFailureAndLeavesNoFile) {
    TempDir standIn;
    installStandInEncoder(standIn.path());
    for (const char* format : {"mkv", "mp4", "mpeg"}) {
        SCOPED_TRACE(format);
        TempDir folder;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH",
                   QString::fromStdString(standIn.path().string()) + ":" + env.value("PATH"));
        env.insert("BRELO_FAKE_MODE", "no-frames");
        p.setProcessEnvironment(env);
        p.start(recorder.program(),
                {"--output-folder", QString::fromStdString(folder.path().string()), "--format",
                 format, "--seconds", "1"});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
        EXPECT_TRUE(p.readAllStandardError().contains("No picture was recorded"));
        EXPECT_TRUE(QDir(QString::fromStdString(folder.path().string()))
                        .entryList(QDir::Files | QDir::Hidden)
                        .isEmpty());
    }
}

// A recording that loses frames says so on standard error, once, as the window says it beside
// the progress.
TEST_F(CommandLineRecorder, AMachineThatFallsBehindIsToldOnce) {
    TempDir standIn;
    installStandInEncoder(standIn.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", QString::fromStdString(standIn.path().string()) + ":" + env.value("PATH"));
    env.insert("BRELO_FAKE_MODE", "behind");
    recorder.setProcessEnvironment(env);
    recorder.start(recorder.program(), args({"--format", "mkv"}));
    QByteArray said;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            said += recorder.readAllStandardError();
            return said.contains("Computer too slow: frames lost\n");
        },
        20000))
        << said.toStdString();
    recorder.terminate();
    ASSERT_TRUE(waitForEnd(20000));
    said += recorder.readAllStandardError();
    EXPECT_EQ(said.count("Computer too slow"), 1) << said.toStdString();
}

// A microphone of the test's own on the private sound server, so that suspending it disturbs
// no other test: a source whose device stops delivering, as one gone to sleep or unplugged.
class PrivateMicrophone {
public:
    // silentWhereNoTone: where the server has no tone source to load (PipeWire's PulseAudio
    // front), a silent one of its own devices instead.
    explicit PrivateMicrophone(bool silentWhereNoTone = false) {
        name = QStringLiteral("brelo_quiet_%1").arg(QCoreApplication::applicationPid());
        RunResult loaded = runProgram(
            "pactl", {"load-module", "module-sine-source", "source_name=" + name, "frequency=660"});
        m_tone = loaded.exitCode == 0;
        if (!m_tone && silentWhereNoTone)
            loaded = runProgram("pactl",
                                {"load-module", "module-null-sink", "sink_name=" + name,
                                 "media.class=Audio/Source/Virtual", "device.description=Quiet"});
        if (loaded.exitCode == 0)
            m_module = loaded.output.trimmed();
    }
    ~PrivateMicrophone() {
        if (!m_module.isEmpty())
            runProgram("pactl", {"unload-module", m_module});
    }
    bool ok() const { return !m_module.isEmpty(); }
    bool suspend() const {
        return runProgram("pactl", {"suspend-source", name, "1"}).exitCode == 0;
    }
    // As a microphone unplugged: the source goes.
    bool unplug() {
        const bool done = runProgram("pactl", {"unload-module", m_module}).exitCode == 0;
        if (done)
            m_module.clear();
        return done;
    }
    // Plays its 660 Hz tone (else it is silent).
    bool tone() const { return m_tone; }
    QString name;

private:
    QString m_module;
    bool m_tone = false;
};

// The loudest sound within a band of frequencies in a stretch of a file, in dB.
double loudestIn(const std::filesystem::path& file, double fromSeconds, double toSeconds,
                 int hertz) {
    const RunResult volume = runProgram(
        "ffmpeg", {"-hide_banner", "-ss", QString::number(fromSeconds), "-to",
                   QString::number(toSeconds), "-i", QString::fromStdString(file.string()), "-af",
                   QStringLiteral("bandpass=f=%1:width_type=h:w=60,volumedetect").arg(hertz), "-f",
                   "null", "-"});
    const QRegularExpressionMatch max =
        QRegularExpression("max_volume: (-?[0-9.]+|-inf) dB").match(volume.output);
    if (!max.hasMatch())
        return 0;
    return max.captured(1) == "-inf" ? -1000.0 : max.captured(1).toDouble();
}

// The chosen microphone goes away mid-recording (unplugged; here its source unloaded), and the
// sound server moves its capture to another microphone (the harness's 440 Hz one). The piece
// ends at the move instead of recording a device nobody chose: the rest is silent, and the user
// hears from when. Also run on PipeWire, whose session manager moves the stream likewise.
TEST_F(CommandLineRecorder, AnUnpluggedMicrophoneIsNotReplacedByAnother) {
    if (!havePulse())
        GTEST_SKIP() << "needs the private audio server (tools/with-harness.sh)";
    PrivateMicrophone mic(true);
    ASSERT_TRUE(mic.ok()) << "the sound server loads no microphone of the test's own";
    TempDir cache;
    useCache(recorder, cache);
    recorder.setArguments(args({"--seconds", "8", "--format", "mkv", "--microphone", mic.name}));
    recorder.start();
    std::optional<RunningRecording> running;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            running = recordingUnder(cache.path());
            return running && running->journal.videoStartUs > 0 &&
                   running->journal.micStartUs > 0 && fileSize(running->journal.micFile) > 0;
        },
        30000))
        << recorder.readAllStandardError().toStdString();
    const qint64 firstFrameMs = running->journal.videoStartUs / 1000;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QDateTime::currentMSecsSinceEpoch() - firstFrameMs >= 2500; }, 20000));
    ASSERT_TRUE(mic.unplug());
    const double unpluggedAt = (QDateTime::currentMSecsSinceEpoch() - firstFrameMs) / 1000.0;
    ASSERT_TRUE(waitForEnd(60000));
    const QString messages = QString::fromUtf8(recorder.readAllStandardError());
    EXPECT_EQ(recorder.exitCode(), 3) << messages.toStdString();
    EXPECT_TRUE(
        messages.contains("The microphone was unplugged or replaced by another device at 0:0"))
        << messages.toStdString();
    const std::filesystem::path file = out.path() / "output.mkv";
    const MediaInfo m = probeMedia(file);
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_NEAR(m.durationSeconds, 8.0, 0.3);
    // The chosen microphone before, none of the other one after.
    if (mic.tone()) {
        EXPECT_GT(loudestIn(file, 0.5, unpluggedAt - 0.5, 660), -40.0);
    }
    EXPECT_LT(loudestIn(file, unpluggedAt + 0.5, 8.0, 440), -60.0) << messages.toStdString();
}

// brelo-record with a microphone that delivers nothing (a suspended source), its pieces in a
// folder of the test's own.
class SilentMicrophone : public CommandLineRecorder {
protected:
    void SetUp() override {
        CommandLineRecorder::SetUp();
        if (IsSkipped())
            return;
        BRELO_NEEDS_HARNESS(havePulse(), "needs the private audio server (tools/with-harness.sh)");
        BRELO_NEEDS_HARNESS(mic.ok() && mic.suspend(), "the sound server loads no sine source");
        useCache(recorder, cache);
    }
    PrivateMicrophone mic;
    TempDir cache;
};

// A sound piece that stops delivering (a suspended source here) holds nothing up: the encoder
// that waits for it is ended, the file is as long as the picture with silence for the missing
// sound, the user is told when the sound stopped, and the exit code says something is missing.
TEST_F(SilentMicrophone, NeitherHangsNorCutsThePicture) {
    recorder.setArguments(
        args({"--seconds", "6", "--format", "mkv", "--microphone", mic.name, "--system-audio"}));
    recorder.start();
    ASSERT_TRUE(recorder.waitForStarted());
    ASSERT_TRUE(waitForEnd(60000)) << "the recording hangs";
    const QString messages = QString::fromUtf8(recorder.readAllStandardError());
    EXPECT_EQ(recorder.exitCode(), 3) << messages.toStdString();
    EXPECT_TRUE(messages.contains("The microphone stopped delivering sound at 0:00; the rest of "
                                  "the recording is silent."))
        << messages.toStdString();
    const MediaInfo m = probeMedia(out.path() / "output.mkv");
    ASSERT_TRUE(m.ok) << m.error.toStdString() << messages.toStdString();
    EXPECT_EQ(m.videoStreams, 1);
    EXPECT_EQ(m.audioStreams, 1);
    EXPECT_NEAR(m.durationSeconds, 6.0, 0.3);
    // Nothing is left behind once the file is saved.
    EXPECT_FALSE(recordingUnder(cache.path()));
}

// A second Ctrl+C is someone who won't wait: the program ends at once and keeps every piece.
TEST_F(SilentMicrophone, ASecondInterruptEndsAtOnceAndKeepsThePieces) {
    recorder.setArguments(args({"--format", "mkv", "--microphone", mic.name}));
    recorder.start();
    ASSERT_TRUE(recorder.waitForStarted());
    std::optional<RunningRecording> running;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            running = recordingUnder(cache.path());
            return running && fileSize(running->journal.videoFile) > 0;
        },
        20000));
    const QString video = running->journal.videoFile;
    const std::size_t encoders = childProcesses(recorder.processId(), "ffmpeg").size();
    ::kill(static_cast<pid_t>(recorder.processId()), SIGINT);
    // The picture's encoder ends at the stop; the microphone's, waiting for sound, does not.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return childProcesses(recorder.processId(), "ffmpeg").size() < encoders; }, 10000));
    EXPECT_EQ(recorder.state(), QProcess::Running) << "the microphone's encoder holds the stop";
    QElapsedTimer second;
    second.start();
    ::kill(static_cast<pid_t>(recorder.processId()), SIGINT);
    ASSERT_TRUE(waitForEnd(10000));
    EXPECT_LT(second.elapsed(), 4000);
    const QString messages = QString::fromUtf8(recorder.readAllStandardError());
    EXPECT_EQ(recorder.exitCode(), 3) << messages.toStdString();
    EXPECT_TRUE(messages.contains("The recorded pieces are kept in:\n" + video))
        << messages.toStdString();
    const MediaInfo m = probeMedia(video.toStdString());
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.videoStreams, 1);
}

TEST_F(CommandLineRecorder, WithoutASoundServerTheReasonIsSaidBeforeAnythingIsRecorded) {
    for (const QStringList& sound :
         {QStringList{"--system-audio"}, QStringList{"--microphone", "default"}}) {
        SCOPED_TRACE(sound.join(' ').toStdString());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", "unix:/nonexistent/brelo-no-server");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(recorder.program(), args(QStringList{"--seconds", "10"} + sound));
        ASSERT_TRUE(p.waitForFinished(20000));
        const QString messages = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), 1) << messages.toStdString();
        EXPECT_TRUE(
            messages.contains("Sound cannot be recorded: cannot connect to the sound server"))
            << messages.toStdString();
        EXPECT_TRUE(std::filesystem::is_empty(out.path()));
    }
}

struct Failure {
    QStringList arguments;
    const char* message;
    int exitCode; // 1 failure, 2 bad input
};

TEST_F(CommandLineRecorder, FailuresEndWithAMessageAndNonZeroExit) {
    const std::vector<Failure> cases = {
        {{"--area", "9000,9000,640x480", "--seconds", "5"},
         "The area 9000,9000,640x480 is not inside the desktop (0,0,",
         2},
        {{"--area", "-8,0,320x240", "--seconds", "5"}, "is not inside the desktop", 2},
        {{"--area", "4294967296,0,640x480", "--seconds", "5"}, "is not inside the desktop", 2},
        {{"--area", "0,0,640x4294967298", "--seconds", "5"}, "is not inside the desktop", 2},
        {{"--area", "1270,0,20x20", "--seconds", "5"}, "is not inside the desktop", 2},
        {{"--area", "0,0,640x18446744073709551617", "--seconds", "5"}, "too large", 2},
        {{"--area", "window:", "--seconds", "5"}, "window: needs the title", 2},
        {{"--area", "window:  ", "--seconds", "5"}, "window: needs the title", 2},
        {{"--format", "webm"}, "Unknown format", 2},
        {{"--area", "10,10,0x0"}, "Invalid area", 2},
        {{"--seconds", "-3"}, "positive whole number", 2},
        {{"--fps", "25"}, "--fps takes 15, 24, 30 or 60", 2},
        {{"--fps", "sixty"}, "--fps takes 15, 24, 30 or 60", 2},
        {{"--quality", "high"}, "--quality takes smaller, balanced or best", 2},
        {{"--microphone", "no such microphone"}, "No microphone", 2},
        {{"--no-such-option"}, "Unknown option 'no-such-option'", 2},
        {{"--seconds"}, "Missing value after '--seconds'", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess p;
        p.start(recorder.program(), args(c.arguments));
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), c.exitCode);
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
        const QByteArray said = p.readAllStandardError();
        EXPECT_TRUE(said.contains(c.message)) << said.toStdString();
    }
    EXPECT_TRUE(std::filesystem::is_empty(out.path())) << "a refused recording left a file";
}

TEST_F(CommandLineRecorder, AMicrophoneListingThatFailsSaysWhyAndExitsNonZero) {
    TempDir empty;
    TempDir standIn;
    installStandInEncoder(standIn.path());
    const QString realPath = qEnvironmentVariable("PATH");
    struct Case {
        const char* what;
        QString path;        // where the encoder is looked for
        QString soundServer; // empty: the harness's
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no encoder program",
         QString::fromStdString(empty.path().string()),
         {},
         "A required file is missing: ffmpeg"},
        {"an encoder that fails",
         QString::fromStdString(standIn.path().string()),
         {},
         "ended with code 1"},
        {"no sound server", realPath,
         QString::fromStdString("unix:" + (empty.path() / "no-server").string()),
         "The microphones could not be listed: Cannot list sources"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* option : {"--list-microphones", "--microphone=default"}) {
            SCOPED_TRACE(option);
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("PATH", c.path);
            if (!c.soundServer.isEmpty())
                env.insert("PULSE_SERVER", c.soundServer);
            p.setProcessEnvironment(env);
            p.start(recorder.program(), args({option, "--seconds", "1"}));
            ASSERT_TRUE(p.waitForFinished(20000));
            EXPECT_EQ(p.exitCode(), 1);
            EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
            const QByteArray said = p.readAllStandardError();
            // A recording with a microphone first asks for the sound server itself, and names
            // the real reason.
            const bool recording = QByteArray(option) != "--list-microphones";
            const char* expected =
                recording && !c.soundServer.isEmpty()
                    ? "Sound cannot be recorded: cannot connect to the sound server"
                    : c.message;
            EXPECT_TRUE(said.contains(expected)) << said.toStdString();
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

TEST_F(CommandLineRecorder, OnATerminalOneLineShowsTheProgressAndThePathStaysAloneOnStdout) {
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.ok());
    terminal.becomeStandardErrorOf(recorder);
    recorder.setArguments(args({"--seconds", "3", "--format", "mkv"}));
    recorder.start();
    ASSERT_TRUE(recorder.waitForStarted());
    ASSERT_TRUE(waitForEnd(30000));
    EXPECT_EQ(recorder.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(recorder.readAllStandardOutput()).toStdString(),
              (out.path() / "output.mkv").string() + "\n");

    // Each update starts over at the beginning of the line; the line is ended once, at the end.
    // The terminal passes on what was written a moment after the writer may have ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.output().endsWith('\n'); }, 5000));
    const QString shown = QString::fromUtf8(terminal.output());
    ASSERT_TRUE(shown.startsWith('\r')) << shown.toStdString();
    ASSERT_EQ(shown.count('\n'), 1) << shown.toStdString();
    const QStringList updates = shown.chopped(1).split('\r').mid(1);
    EXPECT_GE(updates.size(), 2) << shown.toStdString();
    const QRegularExpression update(
        QString::fromUtf8("^Recording\\.\\.\\. 0:0\\d \u00B7 \\d+ kB *$"));
    for (const QString& u : updates)
        EXPECT_TRUE(update.match(u).hasMatch()) << u.toStdString();
    EXPECT_TRUE(updates.last().startsWith("Recording... 0:02") ||
                updates.last().startsWith("Recording... 0:03"))
        << "the closing line gives the whole recording: " << updates.last().toStdString();
}

} // namespace
} // namespace brelo::test
