#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace brelo {

// What a progress line says about the file being written.
struct EncoderProgress {
    std::int64_t elapsedMs = -1; // counted from the first frame; -1: the line gives no time
    std::int64_t bytes = -1;     // written so far; -1: the line gives no size
    bool operator==(const EncoderProgress&) const = default;
};

// Reads the encoder's progress line: "frame=  123 fps= 30 q=-1.0 size=    1024kB
// time=00:00:04.10 bitrate=...", its closing form with "Lsize=", and the audio-only form that
// starts with "size=". Sizes count 1024 bytes to the kB, as the encoder does. A time before the
// first frame (negative) counts as 0. Empty when the line is no progress line, or when it gives
// neither a time nor a size ("N/A" while nothing has been written).
std::optional<EncoderProgress> ParseProgressLine(std::string_view line);

// The frames a progress line counts ("frame=  123"), or -1. Unlike its "time=", which names the
// last frame written and so lags by the encoder's look-ahead (about two seconds for H.264), the
// count follows the capture itself.
std::int64_t ProgressFrames(std::string_view line);

// The share of the frames a capture should have written by this progress line that it did not
// (grabbed late, dropped, or filled in by repeating one), 0..1; a negative value while the line
// covers too little time to tell (under three seconds) or is no progress line. frameRate is the
// rate the capture asked for.
double LostFrameShare(std::string_view line, int frameRate);
// Above this share the machine is said not to keep up: 5 % lost is a picture that visibly
// stutters.
inline constexpr double LostFrameLimit = 0.05;

// What one line of the screen encoder's console output says.
struct VideoLineVerdict {
    bool progress = false;         // "frame=" at the start: the encoder produces frames
    bool conversionFailed = false; // "Conversion failed!" at the start: the encoder gave up
    bool regionInvalid = false;    // the grab rectangle lies outside the screen
    bool diskFull = false;         // the output could not be written: no space left
};

// The line tests, case-sensitive. Windows' grabber ends its region error with
// "desktop: I/O error"; x11grab names its input (":0.0+X,Y") followed by ": Invalid argument".
VideoLineVerdict ClassifyVideoLine(std::string_view line);

// The wall-clock time, in microseconds, at which an input's first packet was taken, from the
// line the encoder prints under each input ("  Duration: N/A, start: 1797160419.558513, ...");
// the screen and sound inputs stamp their packets with the wall clock. -1 for other lines.
std::int64_t InputStartMicroseconds(std::string_view line);

// Follows the merge's console output and notes which kinds of stream it lists for the file it
// writes ("Output #0 ..." and the "Stream #0:N: Video: ..." lines below it). A container that
// can't hold a stream drops it without failing, so the exit code alone can't tell.
class MergeOutputReader {
public:
    void feed(std::string_view line);
    bool video() const { return m_video; }
    bool audio() const { return m_audio; }

private:
    bool m_inOutput = false;
    bool m_video = false;
    bool m_audio = false;
};

} // namespace brelo
