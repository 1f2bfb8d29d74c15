// The recording engine without a window: the stand-in encoder gives exact lines and timings,
// the merge's verdict is read from what ffmpeg says it wrote.
#include "recording/RecordingEngine.h"
#include "recording/OutputMonitor.h"
#include "recording/ProcessRunner.h"
#include "support/StandInRecorder.h"

#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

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
        engine.lastConfirmedRegion = {1, 2, 3, 4};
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
