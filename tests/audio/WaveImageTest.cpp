#include "audio/WaveUtils.h"
#include "support/TestEnv.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace brelo {
namespace {

std::uint32_t le32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(b.at(at + i));
    return v;
}
std::uint16_t le16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b.at(at)) |
                                      static_cast<std::uint8_t>(b.at(at + 1)) << 8);
}

constexpr WaveFormatEx Stereo48k{1, 2, 48000, 192000, 4, 16, 0};

// What a test writes through TWaveImage before it looks at the file.
struct HeaderCase {
    const char* name;
    WaveFormatEx wfx;
    std::size_t earlierBytes; // appended behind a first header, before InitHeader runs again
    std::size_t sampleBytes;
    std::size_t fileSize;
    std::uint32_t riffSize;
    std::uint32_t dataSize;
};

TEST(WaveImage, WritesTheHeaderAndItsSizes) {
    const HeaderCase cases[] = {
        {"header only", Stereo48k, 0, 0, 46, 38, 0},
        {"16-bit stereo at 48000 with 1000 frames", Stereo48k, 0, 4000, 4046, 4038, 4000},
        {"a float record is written as PCM", {3, 2, 48000, 192000, 4, 16, 0}, 0, 8, 54, 46, 8},
        {"an extensible record is written as PCM with its extra size",
         {65534, 6, 44100, 529200, 12, 16, 22},
         0,
         12,
         58,
         50,
         12},
        {"InitHeader discards what the file held", Stereo48k, 5000, 4, 50, 42, 4},
        {"an odd data size gets no pad byte", {1, 1, 8000, 8000, 1, 8, 0}, 0, 3, 49, 41, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto file = dir / "sysaudio.wav";
        {
            TWaveImage wave(file);
            if (c.earlierBytes) {
                wave.InitHeader(c.wfx);
                wave.Append(nullptr, c.earlierBytes);
                wave.CorretHeader();
            }
            wave.InitHeader(c.wfx);
            std::vector<std::uint8_t> samples(c.sampleBytes, 0x5A);
            wave.Append(samples.data(), samples.size());
            wave.CorretHeader();
            EXPECT_EQ(wave.size(), c.fileSize);
        }
        const std::string b = test::readBytes(file);
        ASSERT_EQ(b.size(), c.fileSize);
        EXPECT_EQ(b.substr(0, 4), "RIFF");
        EXPECT_EQ(le32(b, 4), c.riffSize);
        EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(le32(b, 16), 18u);
        EXPECT_EQ(le16(b, 20), 1u);
        EXPECT_EQ(le16(b, 22), c.wfx.channels);
        EXPECT_EQ(le32(b, 24), c.wfx.samplesPerSec);
        EXPECT_EQ(le32(b, 28), c.wfx.avgBytesPerSec);
        EXPECT_EQ(le16(b, 32), c.wfx.blockAlign);
        EXPECT_EQ(le16(b, 34), c.wfx.bitsPerSample);
        EXPECT_EQ(le16(b, 36), c.wfx.extraSize);
        EXPECT_EQ(b.substr(38, 4), "data");
        EXPECT_EQ(le32(b, 42), c.dataSize);
        EXPECT_EQ(b.substr(46), std::string(c.sampleBytes, '\x5A'));
    }
}

TEST(WaveImage, CreatesTheFileEmptyAndLeavesTheSizesOpenUntilFilledIn) {
    test::TempDir dir;
    const auto file = dir / "piece.wav";
    { std::ofstream(file) << "an older recording"; }
    TWaveImage wave(file);
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
    wave.InitHeader(Stereo48k);
    wave.Append(nullptr, 400);
    wave.CorretHeader();
    wave.Append(nullptr, 400); // the data goes on after a refresh
    wave.CorretHeader();
    const std::string b = test::readBytes(file);
    ASSERT_EQ(b.size(), 846u);
    EXPECT_EQ(le32(b, 42), 800u);
    EXPECT_EQ(b.substr(46), std::string(800, '\0'));
}

TEST(WaveImage, AFileThatCannotBeCreatedThrows) {
    test::TempDir dir;
    EXPECT_THROW(TWaveImage(dir / "missing folder" / "sysaudio.wav"), std::ios_base::failure);
}

struct SizeCase {
    std::uint64_t totalSize;
    WaveSizeFields expected;
};

TEST(WaveSizes, FollowTheFileAndStopAtTheLargest32BitValue) {
    constexpr std::uint64_t G4 = std::uint64_t{1} << 32;
    const SizeCase cases[] = {
        {0, {0, 0}},
        {8, {0, 0}}, // no RIFF size field to fill in yet
        {9, {1, 0}},
        {46, {38, 0}},
        {47, {39, 1}},
        {4046, {4038, 4000}},
        {G4 + 7, {0xFFFFFFFF, 0xFFFFFFD9}}, // RIFF size exactly at the largest value
        {G4 + 45, {0xFFFFFFFF, 0xFFFFFFFF}},
        {G4 + 46, {0xFFFFFFFF, 0xFFFFFFFF}}, // would wrap to 0 and 38
        {G4 * 25, {0xFFFFFFFF, 0xFFFFFFFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.totalSize);
        EXPECT_EQ(WaveSizesFor(c.totalSize), c.expected);
    }
}

// The sizes a reader may meet: a track over 4 GiB (fields at their largest value) and a program
// that died before its first refresh (fields still 0). ffmpeg must read every sample either way.
TEST(WaveSizes, TheEncoderReadsAllSamplesWhateverTheFieldsHold) {
    const WaveSizeFields cases[] = {{0xFFFFFFFF, 0xFFFFFFFF}, {0, 0}, {38 + 32000, 32000}};
    const WaveFormatEx mono8k{1, 1, 8000, 16000, 2, 16, 0};
    std::string samples(32000, '\0'); // two seconds
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<char>((i * 37) & 0x7F);
    for (const auto& sizes : cases) {
        SCOPED_TRACE(sizes.dataSize);
        test::TempDir dir;
        {
            const auto header = WaveHeaderBytes(mono8k, sizes);
            std::ofstream out(dir / "in.wav", std::ios::binary);
            out.write(reinterpret_cast<const char*>(header.data()), header.size());
            out.write(samples.data(), static_cast<std::streamsize>(samples.size()));
        }
        const auto r = test::runProgram("ffmpeg", {"-v", "error", "-nostdin", "-i",
                                                   QString::fromStdString((dir / "in.wav")), "-f",
                                                   "s16le", "-c:a", "pcm_s16le",
                                                   QString::fromStdString(dir / "out.raw")});
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
        EXPECT_EQ(test::readBytes(dir / "out.raw"), samples);
    }
}

// A program that dies mid-track leaves the file as it was at the last refresh: its header then
// already counts the samples written up to it, and they are on disk.
TEST(WaveImage, RefreshesTheSizesOnTheWaySoAnInterruptedFilePlays) {
    test::TempDir dir;
    const auto file = dir / "sysaudio.wav";
    TWaveImage wave(file);
    wave.setRefreshInterval(16000);
    wave.InitHeader({1, 1, 8000, 16000, 2, 16, 0});
    std::vector<std::uint8_t> second(16000, 0x11);
    for (int i = 0; i < 3; ++i)
        wave.Append(second.data(), second.size());
    wave.Append(second.data(), 1000); // after the last refresh: not counted yet

    const std::string b = test::readBytes(file); // the writer is still open, as in a crash
    ASSERT_GE(b.size(), 46u + 48000u);
    EXPECT_EQ(le32(b, 42), 48000u);
    EXPECT_EQ(le32(b, 4), 38u + 48000u);
    const auto info = test::probeMedia(file);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_EQ(info.audioStreams, 1);
    EXPECT_NEAR(info.durationSeconds, 3.0, 0.01);
}

} // namespace
} // namespace brelo
