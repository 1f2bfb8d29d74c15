#include "platform/SoundLevel.h"

namespace brelo::platform {

// The microphone list on Windows names DirectShow devices, which give no level of their own
// without a capture graph; no meter is shown there yet.
std::unique_ptr<SoundLevelMeter> createSoundLevelMeter(const std::string&) {
    return nullptr;
}

} // namespace brelo::platform
