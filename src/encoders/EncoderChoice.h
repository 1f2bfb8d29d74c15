#pragma once
#include "platform/GpuDevices.h"
#include "recording/CaptureTypes.h"

#include <array>
#include <optional>
#include <string>

namespace brelo {

// The six hardware candidates in probe order.
inline constexpr std::array<EncoderChoice, 6> HardwareCandidates = {
    EncoderChoice::AMDh264,   EncoderChoice::AMDhevc,    EncoderChoice::INTELh264,
    EncoderChoice::INTELhevc, EncoderChoice::NVIDIAh264, EncoderChoice::NVIDIAhevc};

// The value stored in "HardwareEncoding" ("OFF" for software encoding).
std::string StoredEncoderValue(EncoderChoice choice);
// The menu caption ("AMD GPU (h264)", ...; software encoding is translated by the caller).
std::string EncoderCaption(EncoderChoice choice);
// The choice a stored value names exactly; nothing for an unknown value.
std::optional<EncoderChoice> EncoderFromStoredValue(const std::string& value);

// The encoder menu: which item is ticked and which hardware items are enabled.
struct EncoderMenuState {
    EncoderChoice ticked = EncoderChoice::Software;
    std::array<bool, 6> enabled{true, true, true, true, true, true}; // by candidate index
    bool operator==(const EncoderMenuState&) const = default;
};

int CandidateIndex(EncoderChoice choice); // 0..5, -1 for software

// The maker of the hardware a hardware encoder runs on (software encoding has none; AMD is
// returned for it and never asked for).
platform::GpuVendor EncoderVendor(EncoderChoice choice);

} // namespace brelo
