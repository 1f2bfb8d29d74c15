#include "encoders/EncoderChoice.h"

namespace brelo {

namespace {

struct EncoderNames {
    EncoderChoice choice;
    const char* stored;
    const char* caption;
};

// One row per menu item: the value kept in "HardwareEncoding" and the untranslated caption.
constexpr EncoderNames Names[] = {
    {EncoderChoice::AMDh264, "AMDh264", "AMD GPU (h264)"},
    {EncoderChoice::AMDhevc, "AMDhevc", "AMD GPU (hevc)"},
    {EncoderChoice::INTELh264, "INTELh264", "Intel (h264)"},
    {EncoderChoice::INTELhevc, "INTELhevc", "Intel (hevc)"},
    {EncoderChoice::NVIDIAh264, "NVIDIAh264", "NVIDIA GPU (h264)"},
    {EncoderChoice::NVIDIAhevc, "NVIDIAhevc", "NVIDIA GPU (hevc)"},
    {EncoderChoice::Software, "OFF", "Software encoding"},
};

const EncoderNames& namesOf(EncoderChoice choice) {
    for (const auto& n : Names)
        if (n.choice == choice)
            return n;
    return Names[std::size(Names) - 1];
}

} // namespace

std::string StoredEncoderValue(EncoderChoice choice) {
    return namesOf(choice).stored;
}

std::string EncoderCaption(EncoderChoice choice) {
    return namesOf(choice).caption;
}

std::optional<EncoderChoice> EncoderFromStoredValue(const std::string& value) {
    for (const auto& n : Names)
        if (value == n.stored)
            return n.choice;
    return std::nullopt;
}

int CandidateIndex(EncoderChoice choice) {
    for (int i = 0; i < 6; ++i)
        if (HardwareCandidates[static_cast<std::size_t>(i)] == choice)
            return i;
    return -1;
}

} // namespace brelo
