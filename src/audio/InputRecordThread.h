#pragma once
#include "platform/LoopbackDevice.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace brelo {

// Records the sound the computer plays (or the default recording device) into a WAV file on a
// thread of its own. Samples go to the file as they arrive (TWaveImage), silent packets as
// zero bytes, so the track covers the whole capture whether or not anything plays. The file is
// created empty at once; it stays 0 bytes when the device cannot be opened, and otherwise
// holds a header that is filled in at the end (and refreshed about once a second on the way).
//
// Start, Terminate and the destructor belong to the thread that owns the object; the state
// read-outs may be polled from any thread, and the outcome is final once onTerminate has run.
class TInputRecordThread {
public:
    explicit TInputRecordThread(std::filesystem::path wavFile);
    TInputRecordThread(const TInputRecordThread&) = delete;
    TInputRecordThread& operator=(const TInputRecordThread&) = delete;
    ~TInputRecordThread(); // asks the thread to end and waits for it; onTerminate still runs

    // true: the mix of the default playback device; false: the default recording device.
    bool Loopback() const { return FLoopback; }
    void setLoopback(bool loopback) { FLoopback = loopback; }
    // The device to capture instead of the default one: a sink (loopback) or source name, or
    // on Windows an endpoint identifier. Set before Start.
    void setDevice(std::string device) { m_deviceName = std::move(device); }

    // Starts the capture thread. onTerminate runs on that thread as its last act, after
    // Execute has returned for any reason and the file is complete and closed.
    void Start(std::function<void()> onTerminate);
    // Asks the capture to end and returns at once. The packets that are waiting are still
    // written; the thread then fills in the header and ends.
    void Terminate();
    // Waits until the thread has ended (at once when onTerminate has run or it never started).
    void WaitFor();

    // Wall-clock time (microseconds since 1970, UTC) of the first sample in the file; 0 until
    // the first packet has arrived. The file starts no later than the moment the capture
    // began: a device that is slow to deliver its first packet gets leading silence.
    std::int64_t firstSampleTimeUs() const { return m_firstSampleUs.load(); }
    // Bytes of samples written so far.
    std::uint64_t capturedBytes() const { return m_capturedBytes.load(); }

    // After the end: the format of the samples (channels 0 when nothing was captured) and why
    // the capture ended early or never began (empty when it ended on request).
    platform::WaveFormatEx format() const;
    std::string error() const;

private:
    void Execute();
    void fail(const std::string& why);

    std::filesystem::path m_wavFile;
    bool FLoopback = true;
    std::string m_deviceName;
    std::thread m_thread;
    std::function<void()> m_onTerminate;
    std::atomic<bool> m_terminated{false};
    std::atomic<std::int64_t> m_firstSampleUs{0};
    std::atomic<std::uint64_t> m_capturedBytes{0};

    // The open device, so that Terminate can wake a capture that waits for packets.
    mutable std::mutex m_mutex;
    platform::LoopbackDevice* m_device = nullptr;
    platform::WaveFormatEx m_format{0, 0, 0, 0, 0, 0, 0};
    std::string m_error;
};

} // namespace brelo
