/*
 * Keeps one table that links each encoder choice to its stored settings value, its menu caption
 * and its hardware maker, and answers lookups in either direction through it. Lookups by choice
 * fall back to the table's last row. The stored-value lookup compares exactly, so "off" finds
 * nothing while "OFF" gives software encoding.
 */
#include "encoders/EncoderChoice.h"

namespace brelo {

namespace {

using platform::GpuVendor;

struct EncoderNames {
    EncoderChoice choice;
    const char* stored;
    const char* caption;
    GpuVendor vendor;
};

// One row per menu item: the value kept in "HardwareEncoding", the untranslated caption and
// the hardware it needs.
constexpr EncoderNames Names[] = {
    {EncoderChoice::AMDh264, "AMDh264", "AMD GPU (h264)", GpuVendor::AMD},
    {EncoderChoice::AMDhevc, "AMDhevc", "AMD GPU (hevc)", GpuVendor::AMD},
    {EncoderChoice::INTELh264, "INTELh264", "Intel (h264)", GpuVendor::Intel},
    {EncoderChoice::INTELhevc, "INTELhevc", "Intel (hevc)", GpuVendor::Intel},
    {EncoderChoice::NVIDIAh264, "NVIDIAh264", "NVIDIA GPU (h264)", GpuVendor::NVIDIA},
    {EncoderChoice::NVIDIAhevc, "NVIDIAhevc", "NVIDIA GPU (hevc)", GpuVendor::NVIDIA},
    {EncoderChoice::Software, "OFF", "Software encoding", GpuVendor::AMD},
};

const EncoderNames& namesOf(EncoderChoice choice) {
    for (const auto& n : Names)
        if (n.choice == choice)
            return n;
    // A choice with no row gets the last row, software encoding, so that row must stay last.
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
    // Six is the size of HardwareCandidates. Software is not in it and gives -1, while INTELh264
    // gives 2.
    for (int i = 0; i < 6; ++i)
        if (HardwareCandidates[static_cast<std::size_t>(i)] == choice)
            return i;
    return -1;
}

GpuVendor EncoderVendor(EncoderChoice choice) {
    return namesOf(choice).vendor;
}

} // namespace brelo
