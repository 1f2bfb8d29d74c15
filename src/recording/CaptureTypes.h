#pragma once
#include "platform/Geometry.h"

#include <cstdint>
#include <string>

namespace brelo {

// Frames a second of every screen capture.
inline constexpr int CaptureFrameRate = 30;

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
