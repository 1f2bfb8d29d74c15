#pragma once
#include "platform/LoopbackDevice.h"

#include <cstdint>

namespace brelo::platform {

// The sample type an extensible format names by its sub-format identifier.
enum class SubFormat { None, Pcm, IeeeFloat, Other };

// The part of a device's mix format that the capture changes: the record, and for an
// extensible format (tag 65534) its sub-format and valid bits per sample.
struct MixFormat {
    WaveFormatEx wfx;
    SubFormat subFormat = SubFormat::None;
    std::uint16_t validBitsPerSample = 0;
    bool operator==(const MixFormat&) const = default;
};

// Makes a floating-point mix format ask for 16-bit integer PCM instead: tag 3 becomes 1; an
// extensible float format gets the PCM sub-format and 16 valid bits; then 16 bits per sample,
// block alignment channels × 2 and average bytes per second to match. Rate, channels, the
// extra size (and the channel mask) stay. Any other format, integer PCM included, is refused
// (false, unchanged): the engine is asked only for the conversion it is known to make.
bool MakeSixteenBitPcm(MixFormat& mix);

} // namespace brelo::platform
