#pragma once
#include "recording/CaptureTypes.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace brelo {

// Every command begins with the bare program name "ffmpeg"; the runner's caller replaces it
// with the program that the presence check found.
using Command = std::vector<std::string>;

// The separator that joins the output folder and the file name on this host.
#if defined(_WIN32)
inline constexpr char HostPathSeparator = '\\';
#else
inline constexpr char HostPathSeparator = '/';
#endif

// The formats a recording is saved in, in the order they are offered; the first is the default.
inline constexpr std::array<const char*, 8> OutputFormats = {"MP4", "MKV",  "FLV", "MOV",
                                                             "AVI", "MPEG", "WMV", "GIF"};

// How the screen is captured in a session: grabbed from the X server, or shared by a Wayland
// desktop through its screen-cast portal (also for a program that itself runs under XWayland,
// whose X server shows only the X programs' windows).
enum class ScreenBackEnd { X11Grab, Portal, None };
ScreenBackEnd ChooseScreenBackEnd(const std::string& waylandDisplay, const std::string& sessionType,
                                  const std::string& x11Display);

// Raw frames the recorder itself feeds to the encoder, on the encoder's descriptor 3, in a
// stream that gives each frame the wall-clock time it was on screen (so the input's start is
// the first frame's time, as a grabber's is); the frames of a still screen are repeated at the
// capture's frame rate. Such an encoder reads no keys ("q"): the end of the frames ends it.
struct FramePipeInput {
    int width = 0;
    int height = 0;
    std::string pixelFormat = "bgr0";
    // Set: the encoder makes black frames of this size and format itself instead. The encoder
    // probe tests the encoding of fed frames so, without asking the desktop to share its screen.
    bool blackFrames = false;
};

struct VideoCommandInput {
    Platform platform = HostPlatform;
    PointerOption pointer = PointerOption::Draw;
    CaptureAreaChoice area = CaptureAreaChoice::CurrentMonitor;
    CaptureRegion region;  // used for CaptureAreaChoice::Region
    CaptureRegion monitor; // bounds of the monitor that holds the main window
    EncoderChoice encoder = EncoderChoice::Software;
    int frameRate = CaptureFrameRate; // a GIF's piece keeps GifFrameRate whatever this says
    VideoQuality quality = VideoQuality::Balanced;
    // Pixels of one frame of an area the command can't measure itself (all monitors); 0: the
    // primary monitor's size stands for it.
    std::int64_t desktopPixels = 0;
    // How many steps faster than the pixel rate alone asks the software encoder must run: the
    // machine fell behind at such a pixel rate before.
    int speedSteps = 0;
    std::string x11Display = ":0"; // Linux: the X display to grab, e.g. ":99"
    int durationSeconds = 0;       // > 0: the encoder ends by itself after this much video
    int durationMs = 0; // > 0: the same to the millisecond (what a resumed recording has left)
    std::string outputPath;
    // Set: the frames come from the recorder (a shared Wayland screen, already cropped to the
    // area), not from a grabber.
    std::optional<FramePipeInput> framePipe;
};

// Frames a second of a GIF: its delays are whole hundredths of a second, and most viewers slow
// anything faster. Its piece is captured at that rate, so that nothing is grabbed, encoded and
// stored only to be dropped.
inline constexpr int GifFrameRate = 10;

// The frames a second that a recording in this output format is captured at, when the user
// chose frameRate: GIF keeps its own rate.
int CaptureRate(const std::string& format, int frameRate = CaptureFrameRate);

// What libx264 is told for a recording: a speed preset and a constant rate factor. The preset
// follows the pixels it must encode each second, so that a large or fast picture still keeps
// real time on two cores; the quality moves the rate factor (and, where there is time to spare,
// the preset).
struct SoftwareH264Settings {
    std::string preset;
    int crf = 0;
    // The screen's RGB is converted to YUV in slices on every core: single-threaded, the
    // conversion alone takes most of a frame's time at 2160p30.
    bool threadedConversion = false;
    bool operator==(const SoftwareH264Settings&) const = default;
};
// The pixel rate up to which "superfast" kept real time here (1080p at 30 frames a second);
// above it the encoder runs one step faster.
inline constexpr std::int64_t SuperfastPixelRate = 1920LL * 1080 * 30;
SoftwareH264Settings SoftwareH264For(VideoQuality quality, std::int64_t pixelsPerSecond,
                                     int speedSteps = 0);
// The pixels a second the command encodes: the grabbed area (desktopPixels for all monitors)
// times the frame rate.
std::int64_t PixelRate(const VideoCommandInput& in);

// True when a recording in this output format ("MP4", "GIF", ...) is always captured into a
// piece in the data folder and written into the final file by MergeCommand at STOP, even
// without sound: GIF is captured losslessly and turned into a GIF with a palette made from the
// recording.
bool NeedsPiece(const std::string& format);

// True when a recording in this format is written straight to its final name in a form that
// survives a crashed encoder (MP4 and MOV fragmented), and rewritten by MergeCommand at STOP
// into the ordinary fast-start file that players expect.
bool RewrittenAtStop(const std::string& format);
// The name the rewrite writes to, beside the file: "output.mp4" -> "output.finishing.mp4",
// made unique.
std::string RewriteFileName(const std::string& path);

// The lower-case extension of the video piece of a recording in this format: "nut" (a lossless
// intermediate) for GIF, otherwise the format itself in lower case.
std::string PieceExtension(const std::string& format);

// The size an area is grabbed at: an odd width or height is one pixel smaller, because the
// H.264/HEVC encoders refuse odd frame sizes. Left and top stay.
CaptureRegion EvenCaptureSize(const CaptureRegion& area);

// Whether the grabber can record this area at all. x11grab takes no origin left of or above the
// screen (it writes no frames and still ends as if all went well), and nothing grabs an area
// that is empty once made even.
bool GrabAreaValid(Platform platform, const CaptureRegion& area);

// The screen-capture command: gdigrab on Windows, x11grab on Linux. The extension of
// outputPath chooses the software codec and the container's options: H.264 in 4:2:0 for MP4,
// MOV, MKV, FLV and AVI, MPEG-1 video for MPEG, MS-MPEG-4 v3 for WMV, lossless RGB H.264 for
// the GIF intermediate (NUT); every container is written so that a killed encoder leaves a
// file that plays up to about a second before the kill.
Command VideoCaptureCommand(const VideoCommandInput& in);

// The encoder piece of one encoder choice (empty for software encoding), with that encoder's
// own quality controls. Balanced is what every recording had before the choice existed; the
// hardware encoders had their finest quantiser there already, so Best keeps it.
std::vector<std::string> EncoderPiece(Platform platform, EncoderChoice encoder,
                                      VideoQuality quality = VideoQuality::Balanced);

// The microphone command: dshow on Windows ("audio=" + device), pulse on Linux (source name).
Command MicrophoneCommand(Platform platform, const std::string& device, const std::string& micFile);

// The merge of the pieces; an empty mic or sys path means that piece does not exist. The
// command is the same on both platforms; only the paths follow the platform's rules. The
// output's extension chooses an audio codec that container holds (AAC, MP3 for AVI, MP2 for
// MPEG, WMA v2 for WMV); MP4 and MOV are written fast-start; a GIF output gets the video only,
// at a GIF frame rate, with palettes made from the recording.
// When the sound pieces began relative to the first video frame, in seconds (positive: later).
// The pieces start at different moments; without these the sound runs ahead of the picture.
// videoSeconds, when known (> 0), is the picture's length: the picture decides the file's
// length, so a sound piece that ended early is padded with silence up to it and a longer one is
// trimmed; the picture is never cut. sysChannels, when known (> 0), is the system sound's
// channel count: a mix with the microphone keeps it, with the microphone in the middle.
struct AudioOffsets {
    bool known = false;
    double mic = 0;
    double sys = 0;
    double videoSeconds = 0;
    int sysChannels = 0;
    // > 0: the microphone piece holds the chosen device's sound only this long (seconds from
    // its start); the sound server moved its stream to another device then.
    double micSeconds = 0;
};

// Reads a picture piece through without changing it, to learn its length from the encoder's last
// progress line: a piece whose program was killed has no length written anywhere.
Command PictureLengthCommand(const std::string& video, Platform platform);

Command MergeCommand(const std::string& video, const std::string& mic, const std::string& sys,
                     const std::string& output, Platform platform = HostPlatform,
                     const AudioOffsets& offsets = {});

// One stretch of a paused recording: its pieces (an empty mic or sys path means that piece does
// not exist), where its sound begins against its first frame, and its picture's length as the
// join reads it, which the stretch's sound is fitted to exactly: every joint is the same instant
// in picture and sound, however many there are.
struct JoinStretch {
    std::string video;
    std::string mic;
    std::string sys;
    AudioOffsets offsets; // offsets.videoSeconds is the picture's length and must be > 0
    // > 0: the piece's own time (as PieceTimingReader::firstSeconds counts it) at which the
    // stretch ends; what the encoder took after it (the pause was asked for) is left out.
    double outpoint = 0;
};

// The list that the join reads the picture pieces from, back to back, each exactly as long as
// its stretch says.
std::string JoinList(const std::vector<JoinStretch>& stretches);

// Joins the stretches of a paused recording into the final file: the picture pieces are copied
// one after the other (listFile holds JoinList's text), and each stretch's sound is aligned,
// mixed and fitted to its own picture as MergeCommand does for one. withSound false leaves the
// sound out (no source was chosen). A GIF output is made as MergeCommand makes it.
Command JoinCommand(const std::string& listFile, const std::vector<JoinStretch>& stretches,
                    bool withSound, const std::string& output, Platform platform = HostPlatform);

// Lists a picture piece's packets with their times without changing anything ("#tb 0: 1/1000"
// then "0, dts, pts, duration, size, crc" lines), for PieceTimingReader.
Command PieceTimingCommand(const std::string& video, Platform platform = HostPlatform);

// Reads PieceTimingCommand's lines: the piece's length from its first frame to the end of its
// last one, as the join puts the next piece after it.
class PieceTimingReader {
public:
    void feed(const std::string& line);
    std::int64_t packets() const { return m_packets; }
    // 0 without packets; frameSeconds stands for a last packet that gives no duration.
    double seconds(double frameSeconds) const;
    // The first frame's time in the piece's own timeline.
    double firstSeconds() const;

private:
    std::int64_t m_num = 0;
    std::int64_t m_den = 0;
    std::int64_t m_packets = 0;
    std::int64_t m_first = 0;
    std::int64_t m_lastEnd = 0;
    bool m_lastHadDuration = true;
};

// A file path as an encoder argument: a path that ffmpeg could read as an option (leading "-")
// or as a protocol ("name:...", but not a Windows drive "C:") is made unambiguous with the
// "file:" prefix; every other path passes unchanged.
std::string EncoderPathArgument(const std::string& path, Platform platform = HostPlatform);

// The video file a recording writes, before it is made unique: during the probe
// dataFolder + baseFileName + ".mp4"; for the "video" piece dataFolder + "video." + format in
// lower case; otherwise outputFolder + separator + baseFileName + "." + format in lower case.
// dataFolder ends with a separator; outputFolder is used as typed.
std::string VideoOutputPath(bool probeRunning, const std::string& dataFolder,
                            const std::string& outputFolder, const std::string& baseFileName,
                            const std::string& format);

// The given path, or the first free variant "stem (n).ext" with n from 2 upward. Only files
// count as taken, not folders. Throws std::invalid_argument on control characters.
std::string MakeUniqueFileName(const std::string& path);

// Free space (bytes) that a recording leaves on the disks it writes to, so that neither the
// recording nor anything else running there finds the disk full.
inline constexpr std::int64_t DiskReserveBytes = 64LL << 20;

// Whether a recording finished by a merge may go on (or start, with no piece yet): the output
// folder's disk must still take the final file, about as large as the piece so far, and keep
// the reserve; the pieces' disk must keep the reserve. Free space unknown (< 0) stops nothing.
bool RoomToGoOn(std::int64_t freeForPieces, std::int64_t freeForOutput, std::int64_t pieceBytes);

// The command as one line for messages (arguments with blanks are shown in double quotes).
std::string DisplayCommandLine(const Command& command);

} // namespace brelo
