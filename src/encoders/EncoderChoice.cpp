#include "encoders/EncoderChoice.h"

namespace brelo {

std::string StoredEncoderValue(EncoderChoice choice) {
    switch (choice) {
    case EncoderChoice::AMDh264:
        return "AMDh264";
    case EncoderChoice::AMDhevc:
        return "AMDhevc";
    case EncoderChoice::INTELh264:
        return "INTELh264";
    case EncoderChoice::INTELhevc:
        return "INTELhevc";
    case EncoderChoice::NVIDIAh264:
        return "NVIDIAh264";
    case EncoderChoice::NVIDIAhevc:
        return "NVIDIAhevc";
    case EncoderChoice::Software:
        break;
    }
    return "OFF";
}

std::string EncoderCaption(EncoderChoice choice) {
    switch (choice) {
    case EncoderChoice::AMDh264:
        return "AMD GPU (h264)";
    case EncoderChoice::AMDhevc:
        return "AMD GPU (hevc)";
    case EncoderChoice::INTELh264:
        return "Intel (h264)";
    case EncoderChoice::INTELhevc:
        return "Intel (hevc)";
    case EncoderChoice::NVIDIAh264:
        return "NVIDIA GPU (h264)";
    case EncoderChoice::NVIDIAhevc:
        return "NVIDIA GPU (hevc)";
    case EncoderChoice::Software:
        break;
    }
    return "Software encoding";
}

std::optional<EncoderChoice> EncoderFromStoredValue(const std::string& value) {
    for (EncoderChoice c : HardwareCandidates)
        if (StoredEncoderValue(c) == value)
            return c;
    if (value == "OFF")
        return EncoderChoice::Software;
    return std::nullopt;
}

int CandidateIndex(EncoderChoice choice) {
    for (int i = 0; i < 6; ++i)
        if (HardwareCandidates[static_cast<std::size_t>(i)] == choice)
            return i;
    return -1;
}

} // namespace brelo
