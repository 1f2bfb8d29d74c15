#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace brelo::platform {

// The screen of a Wayland desktop, shared by the desktop itself (its screen-cast portal) and
// delivered as raw frames: the program never sees the screen any other way there.

struct ScreenCastRequest {
    bool cursor = true;       // the pointer drawn into the frames
    bool window = false;      // a window the user picks in the desktop's dialog, not a monitor
    std::string restoreToken; // from an earlier recording: the desktop need not ask again
    // The part of the shared screen to keep, in its pixels; Width or Height 0: all of it.
    std::int64_t cropLeft = 0;
    std::int64_t cropTop = 0;
    std::int64_t cropWidth = 0;
    std::int64_t cropHeight = 0;
    int framesPerSecond = 30;
};

enum class ScreenCastFailure {
    None,
    Unavailable, // no screen-cast portal answers on this session
    Refused,     // the user (or the desktop) declined to share the screen
    Failed,      // shared, but no picture came: the detail says why
};

struct ScreenCastStart {
    ScreenCastFailure failure = ScreenCastFailure::None;
    std::string detail;       // the technical reason, as the desktop gave it
    std::string restoreToken; // to keep for the next recording (may be empty)
    int width = 0;            // frame size after the crop, even
    int height = 0;
    std::string pixelFormat; // the encoder's name for the frames' layout ("bgr0", ...)
    int encoderInput = -1;   // descriptor the encoder reads the frames from (see feed)
};

class ScreenCast {
public:
    virtual ~ScreenCast() = default;
    // Asks the desktop for the screen and waits, a bounded time with the event loop running,
    // until the stream's frame format is known.
    virtual ScreenCastStart start(const ScreenCastRequest& request) = 0;
    // Once the encoder holds encoderInput: sends it a frame at the frame rate from a thread of
    // its own, the newest one (repeated while the screen is still), until the encoder stops
    // reading or stop is called.
    virtual void feed() = 0;
    // Ends the frames to the current encoder, which then closes its file, and keeps the desktop's
    // session and stream: a paused recording goes on with the same shared screen, and the
    // desktop is not asked again.
    virtual void endFeed() = 0;
    // The input of the next encoder on the kept stream, as start gives it (then feed); Failed
    // when the stream has ended since (the user stopped sharing).
    virtual ScreenCastStart nextEncoder() = 0;
    // Ends the stream and the desktop's session; bounded, and safe to call more than once.
    virtual void stop() = 0;
    // Frames the desktop delivered and frames sent to the encoder so far.
    virtual std::int64_t framesReceived() const = 0;
    virtual std::int64_t framesSent() const = 0;
};

// This system's screen cast; null where it has none.
std::unique_ptr<ScreenCast> createScreenCast();

// What the desktop's screen-cast portal can share; nothing where no portal answers.
struct ScreenCastSources {
    bool answered = false;
    bool monitors = false;
    bool windows = false;
};
ScreenCastSources screenCastSources();

} // namespace brelo::platform
