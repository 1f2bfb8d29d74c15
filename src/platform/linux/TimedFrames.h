#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace brelo::platform {

// The shared screen's frames as the encoder reads them: a Matroska stream of one raw video
// track whose every frame carries its own time (microseconds since the epoch, the clock the
// sound pieces are placed on). The encoder then keeps each frame where it was on screen, not
// where it happened to be read, and its input's start is the first frame's time.

// The stream's beginning: frames of this size, in the encoder's pixel format ("bgr0", ...; 4
// bytes a pixel), about framesPerSecond a second. Empty for a format it does not know.
std::vector<std::uint8_t> TimedFramesHeader(int width, int height, const std::string& pixelFormat,
                                            int framesPerSecond);
// What goes right before one frame's frameBytes of pixels.
std::vector<std::uint8_t> TimedFramePrefix(std::int64_t stampUs, std::size_t frameBytes);

// The times the frames go out with. A desktop sends a frame only when the screen changes; each
// goes out at the time it was shown, and while the screen is still the last one is repeated on
// the grid of the frame rate that starts at the first frame, so that the file keeps its rate.
// A repeat goes out once a frame shown at its time would have arrived (holdUs after it), or
// before a new frame shown after it: a frame that comes later than the hold still goes out, just
// after the repeat.
class FramePacer {
public:
    FramePacer(int framesPerSecond, std::int64_t holdUs)
        : m_rate(std::max(1, framesPerSecond)), m_hold(holdUs) {}
    // A new frame shown at shownUs: the time it goes out with, after every one sent before.
    std::int64_t fresh(std::int64_t shownUs);
    // The time the last frame goes out with once more at nowUs, or -1 when none is due yet.
    std::int64_t repeat(std::int64_t nowUs);
    // Before a new frame shown at shownUs: the time the last one goes out with once more, or -1
    // when the screen changed before the next point of the grid.
    std::int64_t repeatBefore(std::int64_t shownUs);
    // When the next repeat is due (after the first frame).
    std::int64_t repeatDueUs() const { return nextSlot() + m_hold; }
    // Frames sent that were shown later than the hold allowed for: they went out late.
    std::int64_t late() const { return m_late; }

    // How much later than the frame before a late frame goes out.
    static constexpr std::int64_t LateStepUs = 1000;

private:
    // The next point of the grid, sent, when it is no later than latestUs; -1 otherwise.
    std::int64_t repeatUpTo(std::int64_t latestUs);
    std::int64_t slot(std::int64_t n) const;
    std::int64_t nextSlot() const;

    std::int64_t m_rate;
    std::int64_t m_hold;
    std::int64_t m_first = -1; // the grid's origin
    std::int64_t m_last = -1;  // the last time sent
    std::int64_t m_late = 0;
};

// The monotonic clock's time (nanoseconds, as the desktop stamps its frames) on the wall clock
// (microseconds since the epoch). The offset between the two clocks is read between two
// readings of the monotonic clock at most 5 µs apart.
std::int64_t MonotonicToWallUs(std::int64_t monotonicNs);
// The wall clock now (microseconds since the epoch).
std::int64_t WallNowUs();

} // namespace brelo::platform
