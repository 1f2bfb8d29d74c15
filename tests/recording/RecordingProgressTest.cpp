// What the engine reports of the screen encoder's progress, from the stand-in encoder's exact
// lines.
#include "support/StandInRecorder.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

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

} // namespace
} // namespace brelo::test
