// What the engine reports of the screen encoder's progress, from the stand-in encoder's exact
// lines.
#include "support/StandInRecorder.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <sstream>

namespace brelo::test {
namespace {

using Progress = std::pair<qint64, qint64>; // elapsed ms, bytes

std::vector<Progress> reported(const QSignalSpy& spy) {
    std::vector<Progress> result;
    for (const QList<QVariant>& args : spy)
        result.emplace_back(args.at(0).toLongLong(), args.at(1).toLongLong());
    return result;
}

class RecordingProgress : public ::testing::Test {
protected:
    void SetUp() override { qputenv("BRELO_FAKE_MODE", "progress"); }
    void TearDown() override { qunsetenv("BRELO_FAKE_MODE"); }

    StandInRecorder r;
    QSignalSpy progress{&r.engine, &RecordingEngine::recordingProgress};
};

TEST_F(RecordingProgress, EachWholeProgressLineIsReportedUntilTheFileIsClosed) {
    QSignalSpy finished(&r.engine, &RecordingEngine::recordingFinished);
    r.engine.ButtonRecordClick();
    ASSERT_TRUE(r.engine.recording()) << ::testing::PrintToString(r.host.messages);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.isEmpty(); }, 10000));
    r.engine.ButtonStopClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 10000));
    // The line without a time or size, and the beginning of a line, report nothing; the time is
    // the frame count's, not the lagging "time=".
    EXPECT_EQ(reported(progress),
              (std::vector<Progress>{{4100, 1024 * 1024}, {5000, 1234 * 1024}}));
    EXPECT_TRUE(finished.at(0).at(1).toBool());
    EXPECT_TRUE(r.host.messages.empty()) << ::testing::PrintToString(r.host.messages);
}

// A recording that loses frames says so, and the next one at that pixel rate starts on the
// fastest encoding.
TEST(FallingBehind, IsShownAndTheNextRecordingStartsFaster) {
    qputenv("BRELO_FAKE_MODE", "behind");
    const TempDir log;
    qputenv("BRELO_FAKE_LOG", QByteArray::fromStdString((log.path() / "runs").string()));
    StandInRecorder r;
    r.host.request.area = CaptureAreaChoice::CurrentMonitor;
    r.host.request.monitor = {0, 0, 1280, 720};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        QSignalSpy finished(&r.engine, &RecordingEngine::recordingFinished);
        r.engine.ButtonRecordClick();
        ASSERT_TRUE(r.engine.recording()) << ::testing::PrintToString(r.host.messages);
        EXPECT_FALSE(r.engine.state().fallingBehind);
        ASSERT_TRUE(QTest::qWaitFor([&] { return r.engine.state().fallingBehind; }, 10000));
        EXPECT_EQ(r.host.slowRate, 1280 * 720 * 30);
        r.engine.ButtonStopClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 10000));
    }
    qunsetenv("BRELO_FAKE_MODE");
    qunsetenv("BRELO_FAKE_LOG");
    std::vector<std::string> grabs;
    std::istringstream runs(readBytes(log.path() / "runs"));
    for (std::string line; std::getline(runs, line);)
        if (line.find("x11grab") != std::string::npos)
            grabs.push_back(line);
    ASSERT_EQ(grabs.size(), 2u);
    EXPECT_EQ(grabs[0].find("ultrafast"), std::string::npos) << grabs[0];
    EXPECT_NE(grabs[1].find("-preset ultrafast"), std::string::npos) << grabs[1];
}

} // namespace
} // namespace brelo::test
