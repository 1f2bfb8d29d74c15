#pragma once
#include <memory>
#include <string>

namespace brelo::platform {

// The live level of one recording device, measured by the sound system itself about 25 times a
// second (so that watching it costs next to nothing), independent of any recording that uses
// the device at the same time.
class SoundLevelMeter {
public:
    virtual ~SoundLevelMeter() = default;
    // The loudest sample since the last call, 0 (silence) to 1 (full scale); negative while no
    // measurement has arrived since then. Any thread.
    virtual float takePeak() = 0;
    // Why the device cannot be measured (no sound server, the device has gone); empty while it
    // can. Any thread.
    virtual std::string error() const = 0;
};

// device: the server's source name (Windows: the endpoint's name); empty: the default one. Null
// where the system offers no measurement.
std::unique_ptr<SoundLevelMeter> createSoundLevelMeter(const std::string& device);

} // namespace brelo::platform
