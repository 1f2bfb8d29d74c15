/*
 * Rewrites a floating-point mix format in place as 16-bit PCM and refuses every other format.
 */
#include "platform/MixFormat.h"

namespace brelo::platform {

bool MakeSixteenBitPcm(MixFormat& mix) {
    constexpr std::uint16_t Pcm = 1, IeeeFloat = 3, Extensible = 65534;
    WaveFormatEx& wfx = mix.wfx;
    if (wfx.formatTag == IeeeFloat) {
        wfx.formatTag = Pcm;
    } else if (wfx.formatTag == Extensible && mix.subFormat == SubFormat::IeeeFloat) {
        mix.subFormat = SubFormat::Pcm;
        mix.validBitsPerSample = 16;
    } else {
        // Integer PCM and other sub-formats stay unchanged.
        return false;
    }
    wfx.bitsPerSample = 16;
    // With 2 channels at 48000 Hz, blockAlign is 4 and avgBytesPerSec is 192000.
    wfx.blockAlign = static_cast<std::uint16_t>(wfx.channels * 16 / 8);
    wfx.avgBytesPerSec = wfx.blockAlign * wfx.samplesPerSec;
    return true;
}

} // namespace brelo::platform
