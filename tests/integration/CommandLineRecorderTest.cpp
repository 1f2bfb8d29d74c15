// brelo-record as scripts use it, recording the private display with the real encoder.
#include "support/TestEnv.h"

#include <QProcess>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace brelo::test {
namespace {

class CommandLineRecorder : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplay())
            GTEST_SKIP() << "needs the private display (tools/with-harness.sh)";
        recorder.setProgram(QString::fromStdString((binDir() / "brelo-record").string()));
    }
    QStringList args(QStringList extra) {
        return QStringList{"--output-folder", QString::fromStdString(out.path().string())} + extra;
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
    const MediaInfo m = probeMedia(out.path() / "output.mkv");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.width, 322);
    EXPECT_EQ(m.height, 242);
    // Counted from the first frame, whatever the start of the encoder cost.
    EXPECT_NEAR(m.durationSeconds, 2.0, 0.2);
}

TEST_F(CommandLineRecorder, InterruptStopsCleanly) {
    recorder.setArguments(args({"--no-pointer"}));
    recorder.start();
    ASSERT_TRUE(recorder.waitForStarted());
    QTest::qWait(2500);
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
    QTest::qWait(1500);
    recorder.kill(); // SIGKILL: no chance to clean up
    ASSERT_TRUE(recorder.waitForFinished(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !processAlive(encoders.front()); }, 10000))
        << "the encoder outlived the recorder";
    const MediaInfo m = probeMedia(out.path() / "output.mp4");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.videoStreams, 1);
}

struct Failure {
    QStringList arguments;
    const char* message;
};

TEST_F(CommandLineRecorder, FailuresEndWithAMessageAndNonZeroExit) {
    const std::vector<Failure> cases = {
        {{"--area", "9000,9000,640x480", "--seconds", "5"}, "The specified region is not valid!"},
        {{"--area", "-8,0,320x240", "--seconds", "5"}, "The specified region is not valid!"},
        {{"--format", "webm"}, "Unknown format"},
        {{"--area", "10,10,0x0"}, "Invalid area"},
        {{"--seconds", "-3"}, "positive whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess p;
        p.start(recorder.program(), args(c.arguments));
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_NE(p.exitCode(), 0);
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
        EXPECT_TRUE(p.readAllStandardError().contains(c.message));
    }
}

} // namespace
} // namespace brelo::test
