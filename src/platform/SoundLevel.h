#pragma once
#include <atomic>
#include <memory>
#include <mutex>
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

// What every back end's meter keeps: the loudest level since it was last taken, and why it
// cannot measure.
class SoundLevelMeterBase : public SoundLevelMeter {
public:
    float takePeak() override { return m_peak.exchange(-1.0f); }
    std::string error() const override {
        std::lock_guard lock(m_errorMutex);
        return m_error;
    }

protected:
    // One measurement's loudest sample: the peak rises to it. Any thread.
    void notePeak(float loudest) {
        float seen = m_peak.load();
        while (seen < loudest && !m_peak.compare_exchange_weak(seen, loudest)) {
        }
    }
    void setError(const std::string& text) {
        std::lock_guard lock(m_errorMutex);
        m_error = text;
    }

private:
    std::atomic<float> m_peak{-1.0f};
    mutable std::mutex m_errorMutex;
    std::string m_error;
};

// device: the server's source name (Windows: the endpoint's name); empty: the default one. Null
// where the system offers no measurement.
std::unique_ptr<SoundLevelMeter> createSoundLevelMeter(const std::string& device);

} // namespace brelo::platform
