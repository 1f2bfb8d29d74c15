#include "platform/SoundLevel.h"
#include "support/QuietSink.h"
#include "support/TestEnv.h"

#include <QTest>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

namespace brelo {
namespace {

// The loudest of the measurements that arrive within ms; negative when none arrived.
float loudestWithin(platform::SoundLevelMeter& meter, int ms, int wanted = 10) {
    float loudest = -1;
    int seen = 0;
    // Whether or not enough arrived, the loudest of what did is the answer.
    (void)QTest::qWaitFor(
        [&] {
            const float peak = meter.takePeak();
            if (peak >= 0) {
                ++seen;
                loudest = std::max(loudest, peak);
            }
            return seen >= wanted;
        },
        ms);
    return loudest;
}

// The harness's sine microphone moves the meter; the monitor of a sink of the test's own, where
// nothing plays, is silence; a device that is not there is said to be missing.
TEST(SoundLevelMeter, FollowsTheSineMicrophoneAndStaysFlatForSilence) {
    if (!test::havePulse())
        GTEST_SKIP() << "needs the private sound server (tools/with-harness.sh)";
    const auto sine = platform::createSoundLevelMeter("brelo_mic");
    ASSERT_NE(sine, nullptr);
    const float heard = loudestWithin(*sine, 10000);
    EXPECT_EQ(sine->error(), "");
    std::printf("[ level ] sine microphone: peak %.4f\n", static_cast<double>(heard));
    EXPECT_GT(heard, 0.01f);

    // Not the shared speakers' monitor: other tests play into those meanwhile.
    const test::QuietSink sink;
    ASSERT_TRUE(sink.loaded());
    const auto silent = platform::createSoundLevelMeter((sink.name + ".monitor").toStdString());
    ASSERT_NE(silent, nullptr);
    const float quiet = loudestWithin(*silent, 10000);
    EXPECT_EQ(silent->error(), "");
    std::printf("[ level ] silent monitor: peak %.6f\n", static_cast<double>(quiet));
    EXPECT_GE(quiet, 0.0f) << "no measurement arrived";
    EXPECT_LT(quiet, 0.001f);

    const auto missing = platform::createSoundLevelMeter("no_such_microphone");
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !missing->error().empty(); }, 10000));
    EXPECT_LT(missing->takePeak(), 0.0f);
}

} // namespace
} // namespace brelo
