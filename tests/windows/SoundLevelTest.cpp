// The microphone meter on Core Audio, under Wine. Wine's sound driver reaches the test harness's
// sound server, whose default recording device is a sine source: the meter hears it through a
// capture of its own.
#include "platform/SoundLevel.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using brelo::platform::createSoundLevelMeter;
using brelo::platform::SoundLevelMeter;

// Waits for the first level or the first error, as the window's meter polls for them.
float firstLevel(SoundLevelMeter& meter) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until && meter.error().empty()) {
        const float peak = meter.takePeak();
        if (peak >= 0)
            return peak;
        std::this_thread::sleep_for(40ms);
    }
    return -1;
}

TEST(SoundLevelMeter, HearsTheDefaultMicrophoneAndStopsAtOnce) {
    auto meter = createSoundLevelMeter("");
    ASSERT_TRUE(meter);
    const float level = firstLevel(*meter);
    EXPECT_EQ(meter->error(), "");
    // The sine source is neither silent nor past full scale.
    EXPECT_GT(level, 0.05f);
    EXPECT_LE(level, 1.0f);
    const auto stopping = std::chrono::steady_clock::now();
    meter.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s) << "the capture did not end at once";
}

TEST(SoundLevelMeter, SaysWhenTheNamedMicrophoneIsNotThere) {
    auto meter = createSoundLevelMeter("No microphone of this name");
    ASSERT_TRUE(meter);
    EXPECT_EQ(firstLevel(*meter), -1.0f);
    EXPECT_EQ(meter->error(), "the microphone is not there");
}

} // namespace
