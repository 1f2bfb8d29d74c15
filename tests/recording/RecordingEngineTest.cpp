// The recording engine without a window: the stand-in encoder gives exact lines and timings,
// the merge's verdict is read from what ffmpeg says it wrote.
#include "recording/RecordingEngine.h"
#include "recording/OutputMonitor.h"
#include "recording/ProcessRunner.h"
#include "support/StandInRecorder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace brelo::test {
namespace {

// A system-audio back end whose start fails, as a busy or vanished device does.
class RefusingCapture : public SystemAudioCapture {
public:
    void start(const QString&, std::function<void()>) override {
        throw std::runtime_error("The sound device is busy.");
    }
    void stop() override {}
};

// A system-audio back end that writes its piece at once (or leaves it empty, as a capture
// that got no sound) and reports its end on the engine's thread after the stop request.
class ScriptedCapture : public SystemAudioCapture {
public:
    explicit ScriptedCapture(bool writes) : m_writes(writes) {}
    void start(const QString& wavFile, std::function<void()> finished) override {
        QFile file(wavFile);
        if (file.open(QIODevice::WriteOnly) && m_writes)
            file.write("RIFF stand-in sound");
        m_finished = std::move(finished);
    }
    void stop() override {
        if (m_finished)
            QTimer::singleShot(0, [done = std::exchange(m_finished, {})] { done(); });
    }

private:
    bool m_writes;
    std::function<void()> m_finished;
};

// What the engine reported of one recording; the connections end with it.
struct Reports : QObject {
    explicit Reports(RecordingEngine& engine) {
        connect(&engine, &RecordingEngine::phaseChanged, this,
                [this](RecordingPhase, RecordingPhase to) { phases.push_back(PhaseName(to)); });
        connect(&engine, &RecordingEngine::recordingFinished, this,
                [this](const QString& file, bool good) {
                    finished = true;
                    finalFile = file;
                    ok = good;
                });
    }
    std::vector<std::string> phases;
    bool finished = false;
    bool ok = false;
    QString finalFile;
};

class Engine : public ::testing::Test {
protected:
    void SetUp() override { qputenv("BRELO_FAKE_WORKING", "x11grab"); }
    void TearDown() override {
        qunsetenv("BRELO_FAKE_WORKING");
        qunsetenv("BRELO_FAKE_MODE");
    }
    QStringList messages() const {
        return QStringList(r.host.messages.begin(), r.host.messages.end());
    }

    StandInRecorder r;
    RecordingEngine& engine = r.engine;
    WindowlessHost& host = r.host;
};

TEST_F(Engine, RecordThatFailsHalfWayEndsWhatItStarted) {
    RefusingCapture capture;
    engine.setSystemAudioCapture(&capture);
    host.request.systemAudio = true;
    engine.ButtonRecordClick();

    ASSERT_EQ(messages(), QStringList{"Brelo Screen Recorder: The sound device is busy."});
    EXPECT_FALSE(engine.recording());
    EXPECT_EQ(engine.state().status, "Ready");
    EXPECT_FALSE(engine.state().stopEnabled);
    // The video encoder had started first; it must not record on behind a ready window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine.videoRunner().IsRunning(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.state().recordEnabled; }, 5000));
    EXPECT_TRUE(engine.FormCloseQuery());
    engine.setSystemAudioCapture(nullptr);
    // Nothing of the recording that never began is left.
    const auto left = [&] {
        QStringList files;
        QDirIterator it(QString::fromStdString(r.data.path().string()), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return left().isEmpty(); }, 5000))
        << left().join(", ").toStdString();
}

TEST_F(Engine, RecordIsOfferedOnlyOnceThePreviousEncoderHasClosedItsFile) {
    qputenv("BRELO_FAKE_WORKING", "");
    qputenv("BRELO_FAKE_MODE", "slow-quit");
    engine.ButtonRecordClick();
    ASSERT_TRUE(engine.recording());
    engine.ButtonStopClick();
    EXPECT_EQ(engine.state().status, "Ready");
    EXPECT_TRUE(engine.videoRunner().IsRunning()) << "the stand-in closes its file slowly";
    EXPECT_FALSE(engine.state().recordEnabled);

    // The hotkey clicks RECORD directly: nothing may start over the closing encoder.
    engine.ButtonRecordClick();
    EXPECT_FALSE(engine.recording());
    EXPECT_TRUE(host.messages.empty()) << messages().join('|').toStdString();

    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.state().recordEnabled; }, 10000));
    EXPECT_FALSE(engine.videoRunner().IsRunning());
    engine.ButtonRecordClick();
    EXPECT_TRUE(engine.recording());
    engine.ButtonStopClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.state().recordEnabled; }, 10000));
}

TEST_F(Engine, ShutdownLetsTheEncoderCloseItsFileAndShowsNothing) {
    qputenv("BRELO_FAKE_WORKING", "");
    qputenv("BRELO_FAKE_MODE", "slow-quit");
    engine.ButtonRecordClick();
    ASSERT_TRUE(engine.recording());
    engine.shutdown();
    EXPECT_EQ(engine.phase(), RecordingPhase::Closed);
    // The stand-in needs 1.5 s after "q": it was given the time instead of being killed.
    EXPECT_FALSE(engine.videoRunner().IsRunning());
    EXPECT_EQ(engine.videoRunner().ExitCode(), 0);
    EXPECT_TRUE(host.messages.empty()) << messages().join('|').toStdString();
}

TEST_F(Engine, TheRegionMessageNamesTheRectangleThatFailed) {
    // A region confirmed earlier in the region dialog is not what "This Monitor" grabs.
    struct Case {
        const char* what;
        const char* mode;
        CaptureRegion monitor;
    };
    const std::vector<Case> cases = {
        {"refused before the encoder starts", "fail", {-10, 0, 320, 240}},
        {"refused by the screen grabber", "outside", {0, 0, 9000, 9000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        qputenv("BRELO_FAKE_WORKING", "");
        qputenv("BRELO_FAKE_MODE", c.mode);
        host.request.region = {1, 2, 3, 4};
        host.request.area = CaptureAreaChoice::CurrentMonitor;
        host.request.monitor = c.monitor;
        engine.ButtonRecordClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !host.messages.empty(); }, 10000));
        EXPECT_EQ(messages().front(),
                  QString("ERROR: The specified region is not valid!\r\rLeft: %1\rTop: %2\r"
                          "Width: %3\rHeight: %4")
                      .arg(c.monitor.Left)
                      .arg(c.monitor.Top)
                      .arg(c.monitor.Width)
                      .arg(c.monitor.Height));
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine.state().recordEnabled; }, 10000));
    }
}

// One recording from RECORD to its end, through every phase and every failure on the way: the
// stand-in encoder plays each part, the engine is driven as the window drives it.
TEST_F(Engine, EveryRouteThroughThePhases) {
    enum class Sound { None, Written, Empty, Refused };
    struct Case {
        const char* name;
        const char* format;
        Sound sound;
        const char* mode;    // BRELO_FAKE_MODE for commands no word names
        const char* working; // BRELO_FAKE_WORKING
        const char* merging; // BRELO_FAKE_MERGING
        bool clickStop;      // STOP once recording; otherwise the recording ends by itself
        std::vector<const char*> phases;
        const char* message; // the beginning of the one message shown; empty: none
        bool finished;       // recordingFinished was emitted
        bool ok;
        bool finalFile; // the file it names exists
        bool piecesKept;
    };
    const std::vector<Case> cases = {
        {"a file that needs no piece",
         "MKV",
         Sound::None,
         "fail",
         "x11grab",
         "",
         true,
         {"Starting", "Recording", "Stopping", "Idle"},
         "",
         true,
         true,
         true,
         false},
        {"a file rewritten for players",
         "MP4",
         Sound::None,
         "fail",
         "x11grab",
         "copy",
         true,
         {"Starting", "Recording", "Stopping", "Merging", "Idle"},
         "",
         true,
         true,
         true,
         false},
        {"a failed rewrite keeps the file",
         "MP4",
         Sound::None,
         "fail",
         "x11grab",
         "",
         true,
         {"Starting", "Recording", "Stopping", "Merging", "Idle"},
         "",
         true,
         true,
         true,
         false},
        {"picture and sound merged",
         "MKV",
         Sound::Written,
         "fail",
         "x11grab",
         "copy",
         true,
         {"Starting", "Recording", "Stopping", "Merging", "Idle"},
         "",
         true,
         true,
         true,
         false},
        {"the sound piece is empty",
         "MKV",
         Sound::Empty,
         "fail",
         "x11grab",
         "copy",
         true,
         {"Starting", "Recording", "Stopping", "Merging", "Idle"},
         "WARNING: The system sound stopped at 0:00; the rest of the recording is silent.",
         true,
         true,
         true,
         false},
        {"the merge fails",
         "MKV",
         Sound::Written,
         "fail",
         "x11grab",
         "",
         true,
         {"Starting", "Recording", "Stopping", "Merging", "Idle"},
         "ERROR: Saving the recording failed!",
         true,
         false,
         false,
         true},
        {"the sound capture cannot start",
         "MKV",
         Sound::Refused,
         "fail",
         "x11grab",
         "",
         false,
         {"Starting", "Settling", "Idle"},
         "Brelo Screen Recorder: The sound device is busy.",
         false,
         false,
         false,
         false}, // nothing of a recording that never began is kept
        {"the encoder fails at once",
         "MKV",
         Sound::None,
         "frame-then-fail",
         "",
         "",
         false,
         {"Starting", "Recording", "Stopping", "Idle"},
         "ERROR: Screen capture failed!",
         true,
         false,
         false,
         false},
        {"the encoder dies",
         "MKV",
         Sound::None,
         "silent-exit",
         "",
         "",
         false,
         {"Starting", "Recording", "Stopping", "Idle"},
         "ERROR: Screen capture interrupted!",
         true,
         false,
         false,
         false},
        {"the video piece is missing",
         "MKV",
         Sound::Written,
         "silent-exit",
         "",
         "copy",
         false,
         {"Starting", "Recording", "Stopping", "Idle"},
         "ERROR: Screen capture interrupted!",
         true,
         false,
         false,
         true},
        {"the disk is full",
         "MKV",
         Sound::None,
         "disk-full",
         "",
         "",
         false,
         {"Starting", "Recording", "Stopping", "Idle"},
         "ERROR: Screen capture failed!",
         true,
         false,
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandInRecorder rec;
        qputenv("BRELO_FAKE_MODE", c.mode);
        qputenv("BRELO_FAKE_WORKING", c.working);
        qputenv("BRELO_FAKE_MERGING", c.merging);
        ScriptedCapture capture(c.sound == Sound::Written);
        RefusingCapture refusing;
        if (c.sound != Sound::None) {
            rec.engine.setSystemAudioCapture(
                c.sound == Sound::Refused ? static_cast<SystemAudioCapture*>(&refusing) : &capture);
            rec.host.request.systemAudio = true;
        }
        rec.host.request.format = c.format;
        Reports reports(rec.engine);
        const std::vector<std::string>& phases = reports.phases;
        const QString& finalFile = reports.finalFile;
        const bool& ok = reports.ok;

        rec.engine.ButtonRecordClick();
        if (c.clickStop) {
            ASSERT_TRUE(rec.engine.recording());
            // The first frame is there before STOP, as a user's recording has one.
            ASSERT_TRUE(QTest::qWaitFor([&] { return rec.engine.state().videoRunning; }, 10000));
            rec.engine.ButtonStopClick();
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return rec.engine.phase() == RecordingPhase::Idle &&
                       rec.engine.state().recordEnabled;
            },
            20000))
            << PhaseName(rec.engine.phase());

        EXPECT_EQ(phases, std::vector<std::string>(c.phases.begin(), c.phases.end()));
        ASSERT_LE(rec.host.messages.size(), 1u);
        EXPECT_EQ(rec.host.messages.empty()
                      ? QString()
                      : rec.host.messages.front().left(QString(c.message).size()),
                  QString(c.message));
        EXPECT_EQ(reports.finished, c.finished);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(!finalFile.isEmpty() && QFileInfo(finalFile).isFile(), c.finalFile)
            << finalFile.toStdString();
        if (ok) {
            EXPECT_TRUE(finalFile.startsWith(rec.host.request.outputFolder));
        }
        QStringList pieces; // in the recording's own folder under the data folder
        QDirIterator it(QString::fromStdString(rec.data.path().string()), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            pieces << it.next();
        EXPECT_EQ(!pieces.isEmpty(), c.piecesKept) << pieces.join(' ').toStdString();
        // A saved recording that lacks something says so in the status line too.
        const QString warning = QStringLiteral("WARNING: ");
        const bool warned =
            !rec.host.messages.empty() && rec.host.messages.front().startsWith(warning);
        EXPECT_EQ(rec.engine.state().status,
                  warned ? rec.host.messages.front().mid(warning.size()) : QString("Ready"));
        EXPECT_EQ(rec.engine.savedIncomplete(), warned);
        EXPECT_FALSE(rec.engine.busy());
        rec.engine.setSystemAudioCapture(nullptr);
    }
    qunsetenv("BRELO_FAKE_MERGING");
}

// An encoder program that is there but cannot be started: the start fails after RECORD has
// returned, and the recording ends as an interrupted one.
TEST_F(Engine, AnEncoderThatCannotStartEndsTheRecording) {
    {
        QFile program(QString::fromStdString((r.exe.path() / "ffmpeg").string()));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly | QIODevice::Truncate));
        program.write("#!/nonexistent/interpreter\n");
    }
    Reports reports(engine);
    engine.ButtonRecordClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.finished; }, 10000));
    EXPECT_FALSE(reports.ok);
    EXPECT_EQ(reports.phases,
              (std::vector<std::string>{"Starting", "Recording", "Stopping", "Idle"}));
    ASSERT_EQ(host.messages.size(), 2u) << messages().join('|').toStdString();
    EXPECT_TRUE(host.messages[0].startsWith("Video Execute Error: "));
    EXPECT_EQ(host.messages[1], "ERROR: Screen capture interrupted!");
}

// RECORD's checks refuse before anything starts: the phase never leaves Idle.
TEST_F(Engine, AnInvalidRegionStartsNothing) {
    Reports reports(engine);
    host.request.area = CaptureAreaChoice::Region;
    host.request.region = {10, 20, 0, 0};
    engine.ButtonRecordClick();
    EXPECT_TRUE(reports.phases.empty());
    EXPECT_EQ(engine.phase(), RecordingPhase::Idle);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.messages.front().contains("Left: 10\rTop: 20\rWidth: 0\rHeight: 0"))
        << host.messages.front().toStdString();
}

// A recording whose time limit the encoder keeps ends by itself, as asked: no interruption.
TEST_F(Engine, ATimeLimitEndsTheRecordingWithoutAMessage) {
    qputenv("BRELO_FAKE_WORKING", "");
    qputenv("BRELO_FAKE_MODE", "limit");
    host.request.timeLimitSeconds = 1;
    Reports reports(engine);
    engine.ButtonRecordClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.finished; }, 10000));
    EXPECT_EQ(engine.phase(), RecordingPhase::Idle);
    EXPECT_TRUE(reports.ok);
    EXPECT_TRUE(host.messages.empty()) << messages().join('|').toStdString();
}

// The probe holds RECORD back; its end offers it.
TEST_F(Engine, TheProbeHoldsRecordBack) {
    engine.beginProbe();
    EXPECT_EQ(engine.phase(), RecordingPhase::Initializing);
    EXPECT_EQ(engine.state().status, "Initializing...");
    EXPECT_FALSE(engine.state().recordEnabled);
    engine.ButtonRecordClick();
    EXPECT_EQ(engine.phase(), RecordingPhase::Initializing);
    engine.endProbe();
    EXPECT_EQ(engine.phase(), RecordingPhase::Idle);
    EXPECT_EQ(engine.state().status, "Ready");
    EXPECT_TRUE(engine.state().recordEnabled);
}

// A microphone encoder whose source delivers nothing reads no quit request; one stuck in its
// device ignores termination too. Neither may hold the recording: each is ended in turn, and
// the recording is finished with what there is.
TEST_F(Engine, AMicrophoneEncoderThatIgnoresQuitIsEndedAndTheRecordingFinishes) {
    qputenv("BRELO_FAKE_HANGING", "libmp3lame");
    host.request.microphoneIndex = 1;
    host.request.microphoneName = QStringLiteral("brelo_mic");
    bool finished = false;
    QObject::connect(&engine, &RecordingEngine::recordingFinished,
                     [&](const QString&, bool) { finished = true; });
    engine.ButtonRecordClick();
    ASSERT_TRUE(engine.recording());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.audioRunner().IsRunning(); }, 5000));
    engine.ButtonStopClick();
    // Five seconds to close, three more after the termination request.
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
    EXPECT_FALSE(engine.audioRunner().IsRunning());
    EXPECT_FALSE(engine.busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.state().recordEnabled; }, 5000));
    qunsetenv("BRELO_FAKE_HANGING");
}

TEST(MergeOutputReader, NamesTheStreamsOfTheWrittenFileOnly) {
    struct Case {
        const char* name;
        std::vector<const char*> lines;
        bool video;
        bool audio;
    };
    const std::vector<Case> cases = {
        {"video and sound",
         {"Input #0, matroska,webm, from 'video.mkv':", "  Stream #0:0: Video: h264 (High)",
          "Input #1, mp3, from 'audio.mp3':", "  Stream #1:0: Audio: mp3, 44100 Hz",
          "Stream mapping:", "  Stream #0:0 -> #0:0 (copy)", "  Stream #1:0 -> #0:1 (mp3 -> aac)",
          "Output #0, mp4, to 'output.mp4':", "  Metadata:", "    encoder         : Lavf59",
          "  Stream #0:0: Video: h264 (High) (avc1 / 0x31637661), yuv420p",
          "  Stream #0:1: Audio: aac (LC) (mp4a / 0x6134706D), 44100 Hz, mono"},
         true,
         true},
        {"the container dropped the sound",
         {"Input #0, matroska,webm, from 'video.mkv':", "  Stream #0:0: Video: h264",
          "Input #1, mp3, from 'audio.mp3':", "  Stream #1:0: Audio: mp3",
          "Output #0, gif, to 'output.gif':", "  Stream #0:0: Video: gif, pal8"},
         true,
         false},
        {"failed before the output was opened",
         {"Input #0, matroska,webm, from 'video.mkv':", "  Stream #0:0: Video: h264",
          "Input #1, mp3, from 'audio.mp3':", "  Stream #1:0: Audio: mp3",
          "Could not write header for output file #0"},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergeOutputReader reader;
        for (const char* line : c.lines)
            reader.feed(line);
        EXPECT_EQ(reader.video(), c.video);
        EXPECT_EQ(reader.audio(), c.audio);
    }
}

} // namespace
} // namespace brelo::test
