#pragma once
#include "platform/Geometry.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brelo {

// Frames a second of a screen capture unless the user chose another rate.
inline constexpr int CaptureFrameRate = 30;
// The frame rates a user can choose, in the order they are offered.
inline constexpr std::array<int, 4> FrameRates{15, 24, 30, 60};

// How the encoder weighs the file's size against the picture's quality. Balanced is what a
// recording always had; each encoder turns the choice into its own controls.
enum class VideoQuality { SmallerFile, Balanced, Best };
inline constexpr std::array<VideoQuality, 3> VideoQualities{
    VideoQuality::SmallerFile, VideoQuality::Balanced, VideoQuality::Best};
// The name the settings file and the command line use: "smaller", "balanced", "best".
std::string_view VideoQualityName(VideoQuality quality);
// The quality of a name (any letter case); false for a name that is none.
bool ParseVideoQuality(std::string_view name, VideoQuality& quality);
// A stored or typed frame rate, or CaptureFrameRate for one that is not offered.
int OfferedFrameRate(long long rate);

// Which command-line dialect to compose: the same structure, two capture back ends.
enum class Platform { Windows, Linux };

#if defined(_WIN32)
inline constexpr Platform HostPlatform = Platform::Windows;
#else
inline constexpr Platform HostPlatform = Platform::Linux;
#endif

enum class CaptureAreaChoice { CurrentMonitor, AllMonitors, Region };

enum class PointerOption { NoPointer, Draw, Highlight };

// The encoder menu's candidates in probe order; Software is the "no hardware" choice.
enum class EncoderChoice {
    Software,
    AMDh264,
    AMDhevc,
    INTELh264,
    INTELhevc,
    NVIDIAh264,
    NVIDIAhevc
};

} // namespace brelo
