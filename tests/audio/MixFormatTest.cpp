/*
 * Checks that MakeSixteenBitPcm turns a float device format, plain or extensible, into a 16-bit
 * PCM request, and that it refuses any other format. It also checks that the wave header built
 * from a converted format carries the new fields. For accepted cases the channel count, rate, tag
 * and extra size stay the same, while bits, block align and bytes per second are recomputed.
 */
#include "platform/MixFormat.h"
#include "audio/WaveUtils.h"

#include <gtest/gtest.h>
#include <optional>

namespace brelo::platform {
namespace {

struct MixCase {
    const char* name;
    MixFormat device;
    std::optional<MixFormat> asked; // nullopt: refused, the capture does not begin
};

// Worked case: stereo at 48000 goes from 8-byte to 4-byte frames, so 48000 × 4 = 192000 bytes per
// second.
TEST(MixFormat, FloatFormatsAreAskedFor16BitPcmOthersAreRefused) {
    const MixCase cases[] = {
        {"32-bit float stereo at 48000",
         {{3, 2, 48000, 384000, 8, 32, 0}},
         MixFormat{{1, 2, 48000, 192000, 4, 16, 0}}},
        {"extensible float stereo at 48000 keeps its tag and extra size",
         {{65534, 2, 48000, 384000, 8, 32, 22}, SubFormat::IeeeFloat, 32},
         MixFormat{{65534, 2, 48000, 192000, 4, 16, 22}, SubFormat::Pcm, 16}},
        {"extensible float 5.1 at 44100",
         {{65534, 6, 44100, 1058400, 24, 32, 22}, SubFormat::IeeeFloat, 32},
         MixFormat{{65534, 6, 44100, 529200, 12, 16, 22}, SubFormat::Pcm, 16}},
        {"already 16-bit integer PCM", {{1, 2, 48000, 192000, 4, 16, 0}}, std::nullopt},
        {"extensible integer PCM",
         {{65534, 2, 48000, 192000, 4, 16, 22}, SubFormat::Pcm, 16},
         std::nullopt},
        {"extensible with another sub-format",
         {{65534, 2, 48000, 384000, 8, 32, 22}, SubFormat::Other, 32},
         std::nullopt},
        {"a compressed format", {{2, 2, 44100, 44359, 2048, 4, 32}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MixFormat mix = c.device;
        EXPECT_EQ(MakeSixteenBitPcm(mix), c.asked.has_value());
        // A refused case must leave the format exactly as the device gave it, so value_or compares
        // it with the input.
        EXPECT_EQ(mix, c.asked.value_or(c.device));
    }
}

// The piece written from a float device's format: tag 1, the converted fields, and the extra
// size as the device reported it.
TEST(MixFormat, TheWaveHeaderOfAConvertedFloatDevice) {
    MixFormat mix{{65534, 2, 48000, 384000, 8, 32, 22}, SubFormat::IeeeFloat, 32};
    ASSERT_TRUE(MakeSixteenBitPcm(mix));
    const auto h = WaveHeaderBytes(mix.wfx);
    // Reads the header's little-endian fields, where offset 20 is the format tag of the fmt chunk.
    const auto u16 = [&h](int at) { return h[at] | h[at + 1] << 8; };
    const auto u32 = [&u16](int at) { return u16(at) | u16(at + 2) << 16; };
    EXPECT_EQ(u16(20), 1);
    EXPECT_EQ(u16(22), 2);
    EXPECT_EQ(u32(24), 48000);
    EXPECT_EQ(u32(28), 192000);
    EXPECT_EQ(u16(32), 4);
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(u16(36), 22);
}

} // namespace
} // namespace brelo::platform
