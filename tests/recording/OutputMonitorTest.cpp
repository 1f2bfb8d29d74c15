// Reading the elapsed time and the size from the encoder's progress lines.
#include "recording/OutputMonitor.h"

#include <gtest/gtest.h>
#include <ostream>

namespace brelo {

void PrintTo(const EncoderProgress& p, std::ostream* os) {
    *os << "{elapsedMs " << p.elapsedMs << ", bytes " << p.bytes << "}";
}

namespace {

constexpr std::int64_t KiB = 1024;

struct ProgressCase {
    const char* line;
    std::optional<EncoderProgress> expected;
};

TEST(ParseProgressLine, ReadsTimeAndSize) {
    const std::vector<ProgressCase> cases = {
        // As the encoder prints them while recording, and its closing line.
        {"frame=  123 fps= 30 q=-1.0 size=    1024kB time=00:00:04.10 bitrate=2046.0kbits/s "
         "speed=1.00x    ",
         EncoderProgress{4100, 1024 * KiB}},
        {"frame=  150 fps= 30 q=-1.0 Lsize=    1234kB time=00:00:05.00 bitrate=2021.8kbits/s "
         "speed=   1x    ",
         EncoderProgress{5000, 1234 * KiB}},
        // Newer encoders: "KiB" and an "elapsed=" wall-clock field that is not the recording's.
        {"frame=   60 fps= 30 q=29.0 size=     256KiB time=00:00:01.96 bitrate=1069.9kbits/s "
         "speed=0.98x elapsed=0:00:02.00",
         EncoderProgress{1960, 256 * KiB}},
        // Audio only: the line starts with the size.
        {"size=     123kB time=00:01:02.50 bitrate=  16.1kbits/s speed=   1x",
         EncoderProgress{62500, 123 * KiB}},
        // Long recordings: large sizes and hours beyond two digits.
        {"frame=360000 fps= 30 q=-1.0 size= 4194304kB time=03:20:00.00 bitrate=2796.2kbits/s",
         EncoderProgress{12'000'000, 4 * KiB * KiB * KiB}},
        {"frame=10800000 fps= 30 q=-1.0 size=N/A time=100:00:00.00 bitrate=N/A",
         EncoderProgress{360'000'000, -1}},
        {"frame=1 size=3MiB time=00:00:00.00", EncoderProgress{0, 3 * KiB * KiB}},
        {"frame=1 size=2GiB time=00:00:00.00", EncoderProgress{0, 2 * KiB * KiB * KiB}},
        // Fractions of other lengths.
        {"frame=1 size=0kB time=00:00:01.5", EncoderProgress{1500, 0}},
        {"frame=1 size=0kB time=00:00:01.234567", EncoderProgress{1234, 0}},
        {"frame=1 size=0kB time=00:00:07", EncoderProgress{7000, 0}},
        // Before the first frame: the time is negative, which means nothing has been shown yet.
        {"frame=    1 fps=0.0 q=0.0 size=       0kB time=-00:00:00.03 bitrate=-0.0kbits/s",
         EncoderProgress{0, 0}},
        // One of the two is not known.
        {"frame=   10 fps=0.0 q=0.0 size=N/A time=00:00:00.33 bitrate=N/A speed=0.66x",
         EncoderProgress{330, -1}},
        {"frame=    1 fps=0.0 q=0.0 size=       0kB time=N/A bitrate=N/A speed=N/A",
         EncoderProgress{-1, 0}},
        {"frame=    1 fps=0.0 q=0.0 size=       0kB bitrate=N/A", EncoderProgress{-1, 0}},
        {"frame=1 size=-1kB time=00:00:02.00", EncoderProgress{2000, -1}},
        {"frame=1 size=999999999999999GB time=00:00:02.00", EncoderProgress{2000, -1}},
        {"frame=1 size=12 MB time=00:00:02.00", EncoderProgress{2000, -1}},
        {"frame=1 size=1.5MB time=00:00:02.00", EncoderProgress{2000, -1}},
        {"frame=1 size=7kB time=00:61:00.00", EncoderProgress{-1, 7 * KiB}},
        {"frame=1 size=7kB time=1:2:3", EncoderProgress{-1, 7 * KiB}},
        {"frame=1 size=7kB time=00:00:04.10x", EncoderProgress{-1, 7 * KiB}},
        {"frame=1 size=7kB time=00:00:04.", EncoderProgress{-1, 7 * KiB}},
        {"frame=1 size=7kB time=1234567890:00:00.00", EncoderProgress{-1, 7 * KiB}},
        // A line cut off inside a field gives only what is complete.
        {"frame=  123 fps= 30 q=-1.0 size=    1024kB time=00:00:0",
         EncoderProgress{-1, 1024 * KiB}},
        {"frame=  123 fps= 30 q=-1.0 size=    10", std::nullopt},
        // Nothing known at all.
        {"frame=    0 fps=0.0 q=0.0 size=N/A time=N/A bitrate=N/A speed=N/A", std::nullopt},
        {"frame=", std::nullopt},
        // Not a progress line.
        {"", std::nullopt},
        {"Press [q] to stop, [?] for help", std::nullopt},
        {" frame=  1 size=1kB time=00:00:01.00", std::nullopt},
        {"Frame=  1 size=1kB time=00:00:01.00", std::nullopt},
        {"[mp4 @ 0x55d] frame=  1 size=1kB time=00:00:01.00", std::nullopt},
        {"Conversion failed!", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseProgressLine(c.line), c.expected) << c.line;
}

TEST(InputStartMicroseconds, ReadsTheWallClockStartOfAnInput) {
    const std::vector<std::pair<const char*, std::int64_t>> cases = {
        {"  Duration: N/A, start: 1797160419.558513, bitrate: 663552 kb/s", 1797160419558513},
        {"  Duration: N/A, start: 1797160419.5, bitrate: N/A", 1797160419500000},
        {"  Duration: N/A, start: 12.1234567, bitrate: N/A", 12123456},
        {"  Duration: 00:00:03.00, start: 0.000000, bitrate: 320 kb/s", 0},
        {"  Duration: N/A, start: x, bitrate: N/A", -1},
        {"  Duration: N/A, bitrate: N/A", -1},
        {"Input #0, x11grab, from ':0.0+0,0':", -1},
        {"frame=1 start: 12.0,", -1},
    };
    for (const auto& [line, micros] : cases)
        EXPECT_EQ(InputStartMicroseconds(line), micros) << line;
}

TEST(ProgressFrames, CountsTheFramesOfProgressLinesOnly) {
    const std::vector<std::pair<const char*, std::int64_t>> cases = {
        {"frame=  123 fps= 30 q=-1.0 size=    1024kB time=00:00:02.10", 123},
        {"frame=0 fps=0.0", 0},
        {"frame=", -1},
        {"frame=  12x fps= 30", -1},
        {"frame=-1 fps= 30", -1},
        {"size=    1024kB time=00:00:02.10", -1},
        {"Conversion failed!", -1},
    };
    for (const auto& [line, frames] : cases)
        EXPECT_EQ(ProgressFrames(line), frames) << line;
}

// Frames kept at their grab times leave gaps when grabbed late; frames on the encoder's grid are
// repeated or dropped instead. Both count as lost.
TEST(LostFrameShare, GapsRepeatsAndDropsCountAgainstTheTimeCovered) {
    const struct {
        const char* line;
        int rate;
        double share;
    } cases[] = {
        {"frame=  301 fps= 30 q=-1.0 size=  1024kB time=00:00:10.00 bitrate=1.0kbits/s", 30, 0.0},
        {"frame=  251 fps= 25 q=-1.0 size=  1024kB time=00:00:10.00 bitrate=1.0kbits/s", 30,
         50.0 / 301},
        {"frame=  301 fps= 30 q=-1.0 size=  1024kB time=00:00:10.00 dup=26 drop=24 speed=1x", 30,
         50.0 / 301},
        {"frame=  601 fps= 60 q=-1.0 size=  1024kB time=00:00:10.00 bitrate=1.0kbits/s", 60, 0.0},
        {"frame=  301 fps= 60 q=-1.0 size=  1024kB time=00:00:10.00 bitrate=1.0kbits/s", 60,
         300.0 / 601},
        // Too short to tell, or no progress line.
        {"frame=   10 fps= 30 q=-1.0 size=  1024kB time=00:00:02.99 bitrate=1.0kbits/s", 30, -1},
        {"size=  1024kB time=00:00:10.00 bitrate=1.0kbits/s", 30, -1},
        {"Conversion failed!", 30, -1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(LostFrameShare(c.line, c.rate), c.share, 1e-9) << c.line;
}

} // namespace
} // namespace brelo
