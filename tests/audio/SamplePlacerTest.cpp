// Captured sound placed by its capture stamps: holes, overlaps and a device clock of its own.
#include "audio/SamplePlacer.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace brelo {
namespace {

constexpr std::uint32_t Rate = 48000;
constexpr std::int64_t Start = 1'800'000'000'000'000;

// What the placer wrote: every frame's first sample, silence as 0.
struct Track {
    std::vector<std::int16_t> frames;
    SamplePlacer placer{Rate, 1, [this](const std::int16_t* data, std::size_t n) {
                            for (std::size_t i = 0; i < n; ++i)
                                frames.push_back(data ? data[i] : 0);
                        }};
    Track() { placer.start(Start); }
    double seconds() const { return static_cast<double>(frames.size()) / Rate; }
};

std::vector<std::int16_t> tone(std::size_t frames, std::int16_t value = 1000) {
    return std::vector<std::int16_t>(frames, value);
}

TEST(SamplePlacer, AHoleBecomesSilenceAndAnOverlapIsDropped) {
    struct Case {
        const char* name;
        std::vector<double> stamps; // of packets of 0.1 s each
        double seconds;             // of the track afterwards
        double silentSeconds;
    } const cases[] = {
        {"in step", {0, 0.1, 0.2, 0.3}, 0.4, 0},
        {"300 ms lost", {0, 0.4, 0.5, 0.6, 0.7}, 0.8, 0.3},
        {"one late reader is no hole", {0, 0.1, 0.4, 0.3, 0.4, 0.5}, 0.6, 0},
        {"the same sound again", {0, -0.3, 0.1, 0.2}, 0.3, 0},
    };
    // After the first seconds, in which the track's start is still being learnt.
    const double settled = static_cast<double>(SamplePlacer::SettleUs) / 1e6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track t;
        for (std::int64_t i = 0; i * 100000 < SamplePlacer::SettleUs; ++i) {
            const auto packet = tone(4800);
            t.placer.place(packet.data(), packet.size(), Start + i * 100000);
        }
        const std::size_t before = t.frames.size();
        for (std::size_t i = 0; i < c.stamps.size(); ++i) {
            const auto packet = tone(4800);
            t.placer.place(packet.data(), packet.size(),
                           Start + static_cast<std::int64_t>((settled + c.stamps[i]) * 1e6));
        }
        t.frames.erase(t.frames.begin(), t.frames.begin() + static_cast<std::ptrdiff_t>(before));
        EXPECT_NEAR(t.seconds(), c.seconds, 0.01);
        EXPECT_NEAR(static_cast<double>(std::count(t.frames.begin(), t.frames.end(), 0)) / Rate,
                    c.silentSeconds, 0.001);
    }
}

// A sink fed in small pieces hands its monitor's sound over in packets of a few frames, and one
// read stamps many of them at once: a read whose stamps all came out late (the server's latency
// figures jumped for a moment) is no hole either, and the sound after it is not dropped.
TEST(SamplePlacer, OneLateReadOfSmallPacketsIsNoHole) {
    Track t;
    std::int64_t at = Start;
    const auto read = [&](int packets, std::size_t frames, std::int64_t lateUs) {
        for (int i = 0; i < packets; ++i) {
            const auto packet = tone(frames);
            t.placer.place(packet.data(), packet.size(), at + lateUs);
            at += static_cast<std::int64_t>(frames * 1000000 / Rate);
        }
    };
    // After the first seconds, in which the track's start is still being learnt.
    while (at - Start < SamplePlacer::SettleUs + 1000000)
        read(20, 240, 0);
    const std::size_t before = t.frames.size();
    const std::int64_t from = at;
    read(10, 240, 250000);
    read(10, 3, 250000);
    while (at - from < 1000000)
        read(20, 240, 0);
    t.frames.erase(t.frames.begin(), t.frames.begin() + static_cast<std::ptrdiff_t>(before));
    EXPECT_NEAR(t.seconds(), static_cast<double>(at - from) / 1e6, 0.01);
    EXPECT_EQ(std::count(t.frames.begin(), t.frames.end(), 0), 0);
}

// The first packet stamped late (its reader kept waiting, a sink that had rendered ahead and
// reported a latency that no longer held): the packets after it tell, and the track starts
// earlier rather than losing the sound that seemed to overlap.
TEST(SamplePlacer, AFirstPacketStampedLateMovesTheStartBack) {
    Track t;
    const auto packet = tone(4800);
    t.placer.start(Start + 350000);
    t.placer.place(packet.data(), packet.size(), 0);
    for (int i = 1; i < 10; ++i)
        t.placer.place(packet.data(), packet.size(), Start + i * 100000);
    EXPECT_EQ(t.placer.firstFrameUs(), Start);
    EXPECT_NEAR(t.seconds(), 1.0, 0.001);
    EXPECT_EQ(std::count(t.frames.begin(), t.frames.end(), 0), 0);
}

// A device whose clock runs fast or slow against the wall clock: its samples are resampled so
// that after a minute the track is still in step, where counting them would be 0.6 s off.
TEST(SamplePlacer, ADeviceClockOfItsOwnIsFollowedWithinAFrame) {
    for (double speed : {1.01, 0.99, 1.001}) {
        SCOPED_TRACE(speed);
        Track t;
        const std::size_t perPacket = 4800; // 0.1 s of the device's time
        std::int64_t worstUs = 0;
        for (int i = 0; i < 600; ++i) {
            // The packet's real time: the device's time divided by its speed, with jitter.
            const double deviceSeconds = i * 0.1;
            // Stamps are late by however long the reader was kept waiting, never early.
            const auto jitter = static_cast<std::int64_t>((i * 7919) % 21) * 1000;
            const std::int64_t at =
                Start + static_cast<std::int64_t>(deviceSeconds / speed * 1e6) + jitter;
            const auto packet = tone(perPacket, static_cast<std::int16_t>(100 + i % 100));
            t.placer.place(packet.data(), packet.size(), at);
            if (i > 100)
                worstUs = std::max(worstUs, std::abs(t.placer.lastErrorUs() - jitter));
        }
        EXPECT_LT(worstUs, 33000);
        // The track covers the real time that passed, not the device's.
        EXPECT_NEAR(t.seconds(), 60.0 / speed, 0.05);
    }
}

} // namespace
} // namespace brelo
