#pragma once
#include <cstdint>
#include <memory>

namespace brelo::platform {

// Watches the sound server for the recording stream of another program (the microphone's
// encoder), to learn when the server moves it to another device: a microphone unplugged or
// unloaded is replaced by whatever the server picks, and the recording would go on with a
// device nobody chose.
class CaptureStreamWatch {
public:
    virtual ~CaptureStreamWatch() = default;
    // Wall-clock time (microseconds since 1970, UTC) when the stream was first seen on another
    // device than the one it began on; 0 while it records its own device. Any thread.
    virtual std::int64_t movedAtUs() const = 0;
};

// Watches the recording stream of the process processId. Never fails: where nothing can be
// watched (no sound server, a platform whose capture is never moved), nothing is ever moved.
std::unique_ptr<CaptureStreamWatch> watchCaptureStream(std::int64_t processId);

} // namespace brelo::platform
