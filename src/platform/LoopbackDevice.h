#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace brelo::platform {

// The audio format record of the platform (WAVEFORMATEX's 18 bytes, in its field order).
struct WaveFormatEx {
    std::uint16_t formatTag = 1; // 1 PCM, 3 IEEE float, 65534 extensible
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraSize = 0; // bytes of format data that follow the record on the platform
    bool operator==(const WaveFormatEx&) const = default;
};

// One packet of captured sound: interleaved 16-bit frames, or silence (data null) of that many
// bytes. wallClockUs is the wall-clock time (microseconds since 1970, UTC) of the packet's
// first frame as the device reports it, 0 when it does not.
struct SoundPacket {
    const std::uint8_t* data = nullptr;
    std::size_t bytes = 0;
    std::int64_t wallClockUs = 0;
};
using PacketSink = std::function<void(const SoundPacket& packet)>;

// The capture of the default playback device's mix (loopback) or of the default recording
// device, as 16-bit integer PCM at the device's own rate and channel count. Everything but
// wakeUp runs on the capture thread. While it is open the device is kept running, so that
// packets keep coming (as silence) when nothing plays: Windows loops a silent sound, Linux
// plays a silent stream into the sink.
class LoopbackDevice {
public:
    virtual ~LoopbackDevice() = default;

    // Opens the device and starts the capture. On success format is what the packets hold.
    // False, with a reason, when there is no device or it cannot deliver that format.
    virtual bool open(WaveFormatEx& format, std::string& error) = 0;
    // Waits about one poll interval (or until wakeUp) and hands every packet that has arrived
    // to sink, in order. False when the capture has broken down; error then says why.
    virtual bool capture(const PacketSink& sink, std::string& error) = 0;
    // Hands the packets that are waiting right now to sink, without waiting for more.
    virtual void drain(const PacketSink& sink) = 0;
    // Any thread: makes a waiting capture return soon.
    virtual void wakeUp() = 0;
};

// loopback: the mix of a playback device; otherwise a recording device. device names it (the
// server's sink or source name; Windows: the endpoint identifier); empty: the default one.
std::unique_ptr<LoopbackDevice> createLoopbackDevice(bool loopback, const std::string& device = {});

// Why no sound can be recorded at all right now (no sound server to connect to, one that does
// not answer), in a few words; empty when sound can be recorded. Asked at RECORD, before the
// picture starts, so that the user hears the real reason at once. Returns within seconds.
std::string soundServerProblem();

} // namespace brelo::platform
