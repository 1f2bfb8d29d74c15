#include "platform/LoopbackDevice.h"
#include "platform/Monitors.h"

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace brelo::platform {
namespace {

// tools/run-windows-tests.sh runs the tests on a private display of this size.
TEST(Monitors, TheDisplayIsOneMonitorAtTheScaleOfTheSystem) {
    const std::vector<MonitorInfo> list = monitorList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].bounds, (CaptureRegion{0, 0, 1280, 720}));
    EXPECT_EQ(list[0].pixelsPerInch, 96);
    EXPECT_EQ(monitors(), std::vector<CaptureRegion>{list[0].bounds});
}

// The manifest the program carries makes every rectangle physical pixels, monitor by monitor.
// Wine reports per-monitor awareness with or without it, so its text is read back instead.
TEST(Manifest, DeclaresPerMonitorDpiAwarenessVersion2) {
    const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    const HGLOBAL loaded = LoadResource(nullptr, found);
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    ASSERT_NE(bytes, nullptr);
    const std::string manifest(bytes, SizeofResource(nullptr, found));
    EXPECT_NE(manifest.find(">PerMonitorV2</dpiAwareness>"), std::string::npos) << manifest;
}

// The harness's sound server gives Wine its devices; their mix format is floating point, which
// the capture asks for as 16-bit integers at the device's rate and channel count. Wine's Core
// Audio has no loopback of a playback device, so its recording device, the harness's sine
// microphone, takes the same path from the mix format to the packets.
TEST(LoopbackDevice, CapturesTheDefaultRecordingDeviceAs16BitPcm) {
    const auto device = createLoopbackDevice(false);
    WaveFormatEx format;
    std::string error;
    ASSERT_TRUE(device->open(format, error)) << error;
    EXPECT_TRUE(format.formatTag == 1 || format.formatTag == 65534) << format.formatTag;
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_GT(format.channels, 0);
    EXPECT_EQ(format.blockAlign, format.channels * 2);
    EXPECT_EQ(format.avgBytesPerSec, format.samplesPerSec * format.blockAlign);

    // Half a second of sound, in whole frames, within a bound that a loaded machine keeps.
    std::size_t bytes = 0;
    bool wholeFrames = true, sound = false;
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (bytes < format.avgBytesPerSec / 2 && GetTickCount64() < deadline) {
        ASSERT_TRUE(device->capture(
            [&](const SoundPacket& p) {
                bytes += p.bytes;
                wholeFrames = wholeFrames && p.bytes % format.blockAlign == 0;
                for (std::size_t i = 0; p.data && i < p.bytes && !sound; ++i)
                    sound = p.data[i] != 0;
            },
            error))
            << error;
    }
    EXPECT_GE(bytes, format.avgBytesPerSec / 2);
    EXPECT_TRUE(wholeFrames);
    EXPECT_TRUE(sound) << "the sine tone, not silence";
}

} // namespace
} // namespace brelo::platform
