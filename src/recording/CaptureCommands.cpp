#include "recording/CaptureCommands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace brelo {

namespace fs = std::filesystem;

namespace {

// The paths are UTF-8 text; a plain std::string would be read in the ANSI code page on Windows.
fs::path fromUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

bool isPathSeparator(char c) {
    if constexpr (HostPlatform == Platform::Windows) {
        return c == '\\' || c == '/';
    } else {
        return c == '/';
    }
}

std::string asciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// A character that no path on this host may hold. Windows also refuses the shell's reserved
// characters; on Linux only control characters (NUL among them) are refused, because such a
// name can neither be shown in a message nor typed back.
bool isForbiddenInPath(char c) {
    if (static_cast<unsigned char>(c) < 0x20) {
        return true;
    }
    if constexpr (HostPlatform == Platform::Windows) {
        return std::string_view("<>\"|?*").find(c) != std::string_view::npos;
    } else {
        return false;
    }
}

// Control characters made visible, so that the message about them stays on one line.
std::string printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(u));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// A name is taken by anything that is not a folder: a file, a link to a file, or a dangling
// link (the encoder would write through it into whatever it points at).
bool nameTaken(const fs::path& path) {
    std::error_code ec;
    const fs::file_status linkStatus = fs::symlink_status(path, ec);
    if (ec || !fs::exists(linkStatus)) {
        return false;
    }
    if (fs::is_directory(linkStatus)) {
        return false;
    }
    if (fs::is_symlink(linkStatus)) {
        const fs::file_status target = fs::status(path, ec);
        return ec || !fs::is_directory(target);
    }
    return true;
}

std::string sizeText(const CaptureRegion& area) {
    return std::to_string(area.Width) + "x" + std::to_string(area.Height);
}

// x11grab's input names the display and screen, then the grab origin: ":99.0+100,200".
std::string x11GrabInput(const std::string& display, const CaptureRegion* area) {
    std::string input = display.empty() ? std::string(":0") : display;
    const auto colon = input.rfind(':');
    const bool hasScreen =
        colon != std::string::npos && input.find('.', colon) != std::string::npos;
    if (!hasScreen) {
        input += ".0";
    }
    if (area) {
        input += "+" + std::to_string(area->Left) + "," + std::to_string(area->Top);
    }
    return input;
}

void append(Command& command, const std::vector<std::string>& piece) {
    command.insert(command.end(), piece.begin(), piece.end());
}

// The containers a recording can be written in, told by the output's extension.
enum class Container { Other, MP4, MOV, MKV, FLV, AVI, MPEG, WMV, GIF, Intermediate };

// The GIF recording's piece: NUT takes lossless RGB and, unlike a finished GIF, can be written
// while the capture runs; a killed encoder leaves it readable up to its last frame.
constexpr std::string_view IntermediateExtension = "nut";

Container containerOfExtension(const std::string& extension) {
    static const std::pair<std::string_view, Container> byExtension[] = {
        {"mp4", Container::MP4},  {"mov", Container::MOV},
        {"mkv", Container::MKV},  {"flv", Container::FLV},
        {"avi", Container::AVI},  {"mpeg", Container::MPEG},
        {"mpg", Container::MPEG}, {"wmv", Container::WMV},
        {"gif", Container::GIF},  {IntermediateExtension, Container::Intermediate},
    };
    for (const auto& [name, container] : byExtension) {
        if (extension == name) {
            return container;
        }
    }
    return Container::Other;
}

// The lower-case extension of a path's file name; both separators count, so that a Windows
// path composed on another host is read the same.
Container containerOfPath(const std::string& path) {
    const std::size_t nameStart = path.find_last_of("/\\");
    const std::string name = nameStart == std::string::npos ? path : path.substr(nameStart + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? Container::Other
                                    : containerOfExtension(asciiLower(name.substr(dot + 1)));
}

// Software H.264 that every player opens (4:2:0; libx264 would otherwise keep the screen's
// 4:4:4). zerolatency keeps no frames in the encoder, so a kill loses nothing there and "q"
// ends at once, and its sliced threads leave the grabbing thread a free core between frames,
// which keeps the grab on time. The preset and rate factor come from SoftwareH264For.
// The colour tags say what the conversion from the screen's RGB did (BT.601 coefficients,
// limited range) and what the screen is (sRGB); untagged HD video is decoded as BT.709 by
// players and browsers, which shifts every colour.
std::vector<std::string> softwareH264(const SoftwareH264Settings& settings) {
    // The screen's RGB reaches libx264 as 4:2:0 YUV. Read at full width ("full_chroma_inp") and
    // halved as the average of the pixels it covers ("area"), the colour costs swscale almost
    // half the time of its default (colour read pair by pair, then a bicubic filter): a quarter
    // of all the encoder's time at 2160p30, a fifth at 1080p30. Coloured text keeps its edges
    // better too (SSIM 0.9998 against 0.9990 for red text on cream at 2160p).
    std::vector<std::string> piece{"-vf", settings.threadedConversion
                                              ? "scale=flags=area+full_chroma_inp:threads=0"
                                              : "scale=flags=area+full_chroma_inp"};
    std::vector<std::string> encoder{"-c:v",
                                     "libx264",
                                     "-preset",
                                     settings.preset,
                                     "-tune",
                                     "zerolatency",
                                     "-crf",
                                     std::to_string(settings.crf),
                                     "-pix_fmt",
                                     "yuv420p",
                                     "-colorspace",
                                     "smpte170m",
                                     "-color_primaries",
                                     "bt709",
                                     "-color_trc",
                                     "iec61966-2-1",
                                     "-color_range",
                                     "tv"};
    piece.insert(piece.end(), encoder.begin(), encoder.end());
    return piece;
}

// The codec and its options for software encoding into this container.
std::vector<std::string> softwareVideoPiece(Container container, const VideoCommandInput& in) {
    // The fixed quantiser of the MPEG-1 and MPEG-4 v3 encoders: 3 keeps text sharp where the
    // default bit rate smears it.
    const std::string quantiser = in.quality == VideoQuality::SmallerFile ? "6"
                                  : in.quality == VideoQuality::Best      ? "2"
                                                                          : "3";
    switch (container) {
    case Container::MP4:
    case Container::MOV:
    case Container::MKV:
    case Container::FLV:
    case Container::AVI:
        return softwareH264(SoftwareH264For(in.quality, PixelRate(in), in.speedSteps));
    case Container::MPEG:
        // What an .mpeg file promises; intra refresh every 4 s (at 30 frames a second) keeps
        // the IDCT drift of MPEG-1 away.
        return {"-c:v", "mpeg1video", "-q:v", quantiser, "-g", "120"};
    case Container::WMV:
        // Windows Media's own MPEG-4 v3, as the default, but at a fixed quantiser.
        return {"-c:v", "msmpeg4", "-q:v", quantiser, "-g", "120"};
    case Container::Intermediate:
        // Exact colours for the GIF palette, and the cheapest encoding: no conversion at all.
        // Lossless H.264 stores a still screen in a tenth of what an intra-only codec (FFV1)
        // needs; on noise-like pictures only ultrafast keeps real time.
        return {"-c:v", "libx264rgb", "-preset", "ultrafast", "-tune", "zerolatency", "-qp", "0"};
    case Container::GIF:
    case Container::Other:
        return {};
    }
    return {};
}

// The container's own options, for every encoder: written so that a killed encoder leaves a
// file that plays up to about a second before the kill. Every packet is handed to the file at
// once (ffmpeg otherwise holds up to hundreds of kilobytes); MP4 and MOV are fragmented every
// second (the index of an ordinary one is written only at the end); Matroska closes a cluster
// every second (it holds the open one in memory).
std::vector<std::string> containerPiece(Container container) {
    switch (container) {
    case Container::MP4:
    case Container::MOV:
        return {"-movflags",      "+frag_keyframe+empty_moov+default_base_moof",
                "-frag_duration", "1000000",
                "-flush_packets", "1"};
    case Container::MKV:
        return {"-cluster_time_limit", "1000", "-flush_packets", "1"};
    case Container::FLV:
    case Container::AVI:
    case Container::MPEG:
    case Container::WMV:
    case Container::Intermediate:
        return {"-flush_packets", "1"};
    case Container::GIF:
    case Container::Other:
        return {};
    }
    return {};
}

// An audio codec the container holds and its players expect.
std::string audioCodec(Container container) {
    switch (container) {
    case Container::AVI:
        return "libmp3lame";
    case Container::MPEG:
        return "mp2";
    case Container::WMV:
        return "wmav2";
    default:
        return "aac";
    }
}

// GIFs play at GifFrameRate; the piece holds that rate already, and the filter only makes sure.
// Each frame gets a palette made from itself, so that nothing of the recording has to be held
// in memory until its end, and only the changed rectangle is dithered again.
const std::string GifFilterGraph = "fps=" + std::to_string(GifFrameRate) +
                                   ",split[frames][stats];"
                                   "[stats]palettegen=stats_mode=single[palette];"
                                   "[frames][palette]paletteuse=new=1:diff_mode=rectangle";

} // namespace

int CaptureRate(const std::string& format, int frameRate) {
    return containerOfExtension(asciiLower(format)) == Container::GIF ? GifFrameRate : frameRate;
}

std::string_view VideoQualityName(VideoQuality quality) {
    switch (quality) {
    case VideoQuality::SmallerFile:
        return "smaller";
    case VideoQuality::Balanced:
        return "balanced";
    case VideoQuality::Best:
        return "best";
    }
    return "balanced";
}

bool ParseVideoQuality(std::string_view name, VideoQuality& quality) {
    const std::string lower = asciiLower(std::string(name));
    for (VideoQuality q : VideoQualities) {
        if (lower == VideoQualityName(q)) {
            quality = q;
            return true;
        }
    }
    return false;
}

int OfferedFrameRate(long long rate) {
    for (int offered : FrameRates) {
        if (rate == offered)
            return offered;
    }
    return CaptureFrameRate;
}

SoftwareH264Settings SoftwareH264For(VideoQuality quality, std::int64_t pixelsPerSecond,
                                     int speedSteps) {
    // Fastest first. superfast takes a fifth less processor time than veryfast, which halves
    // the frames a busy machine duplicates or drops, for a third more bytes on moving pictures.
    // Above 1080p30 even superfast falls behind on two cores (a 2160p30 recording lost a sixth
    // of its frames); ultrafast costs a quarter less, for larger files, and the conversion
    // from RGB, which ffmpeg otherwise runs on one core between the frames, goes in slices.
    static constexpr const char* Presets[] = {"ultrafast", "superfast", "veryfast"};
    int step = pixelsPerSecond > SuperfastPixelRate ? 0 : 1;
    // A smaller file is worth the slower preset's better compression only where it has time
    // to spare.
    if (quality == VideoQuality::SmallerFile && pixelsPerSecond * 2 <= SuperfastPixelRate)
        step = 2;
    step = std::max(0, step - std::max(0, speedSteps));
    // The rate factor one step below libx264's default (25 against 23) brings back what the
    // fast preset costs in size, while text stays as sharp as the pixels 4:2:0 keeps.
    const int crf = quality == VideoQuality::SmallerFile ? 30
                    : quality == VideoQuality::Best      ? 18
                                                         : 25;
    return {Presets[step], crf, pixelsPerSecond > SuperfastPixelRate || speedSteps > 0};
}

bool NeedsPiece(const std::string& format) {
    return containerOfExtension(asciiLower(format)) == Container::GIF;
}

bool RewrittenAtStop(const std::string& format) {
    const Container container = containerOfExtension(asciiLower(format));
    return container == Container::MP4 || container == Container::MOV;
}

std::string PieceExtension(const std::string& format) {
    const std::string extension = asciiLower(format);
    if (containerOfExtension(extension) == Container::GIF) {
        return std::string(IntermediateExtension);
    }
    return extension;
}

bool RoomToGoOn(std::int64_t freeForPieces, std::int64_t freeForOutput, std::int64_t pieceBytes) {
    const bool piecesFit = freeForPieces < 0 || freeForPieces >= DiskReserveBytes;
    const bool outputFits = freeForOutput < 0 || (freeForOutput >= DiskReserveBytes &&
                                                  freeForOutput - DiskReserveBytes >= pieceBytes);
    return piecesFit && outputFits;
}

CaptureRegion EvenCaptureSize(const CaptureRegion& area) {
    CaptureRegion even = area;
    if (even.Width > 0 && even.Width % 2 != 0) {
        --even.Width;
    }
    if (even.Height > 0 && even.Height % 2 != 0) {
        --even.Height;
    }
    return even;
}

bool GrabAreaValid(Platform platform, const CaptureRegion& area) {
    const CaptureRegion even = EvenCaptureSize(area);
    if (even.Width <= 0 || even.Height <= 0)
        return false;
    return platform == Platform::Windows || (area.Left >= 0 && area.Top >= 0);
}

std::string RewriteFileName(const std::string& path) {
    std::size_t nameStart = 0;
    for (std::size_t i = path.size(); i > 0; --i) {
        if (isPathSeparator(path[i - 1])) {
            nameStart = i;
            break;
        }
    }
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        return MakeUniqueFileName(path + ".finishing");
    return MakeUniqueFileName(path.substr(0, dot) + ".finishing" + path.substr(dot));
}

namespace {

// A smaller file from each hardware encoder: constant quantisers in the range where their
// output still reads well (about libx264's rate factor 30), through each one's own control.
std::vector<std::string> smallerHardwarePiece(Platform platform, EncoderChoice encoder) {
    const bool windows = platform == Platform::Windows;
    switch (encoder) {
    case EncoderChoice::Software:
        return {};
    case EncoderChoice::AMDh264:
    case EncoderChoice::AMDhevc: {
        const std::string codec = encoder == EncoderChoice::AMDh264 ? "h264" : "hevc";
        if (windows)
            return {"-c:v", codec + "_amf", "-rc", "cqp", "-qp_i", "28", "-qp_p", "30"};
        return {"-vaapi_device", "/dev/dri/renderD128", "-vf", "format=nv12,hwupload",
                "-c:v",          codec + "_vaapi",      "-qp", "30"};
    }
    case EncoderChoice::INTELh264:
    case EncoderChoice::INTELhevc: {
        const std::string codec = encoder == EncoderChoice::INTELh264 ? "h264" : "hevc";
        if (windows)
            return {"-c:v", codec + "_qsv", "-q:v", "30"};
        return {"-pix_fmt", "nv12", "-c:v", codec + "_qsv", "-q:v", "30"};
    }
    case EncoderChoice::NVIDIAh264:
    case EncoderChoice::NVIDIAhevc:
        return {"-c:v", encoder == EncoderChoice::NVIDIAh264 ? "h264_nvenc" : "hevc_nvenc",
                "-rc",  "constqp",
                "-qp",  "30"};
    }
    return {};
}

} // namespace

std::vector<std::string> EncoderPiece(Platform platform, EncoderChoice encoder,
                                      VideoQuality quality) {
    if (quality == VideoQuality::SmallerFile)
        return smallerHardwarePiece(platform, encoder);
    if (platform == Platform::Windows) {
        switch (encoder) {
        case EncoderChoice::Software:
            return {};
        case EncoderChoice::AMDh264:
            return {"-c:v", "h264_amf", "-qp", "0"};
        case EncoderChoice::AMDhevc:
            return {"-c:v", "hevc_amf", "-qp", "0"};
        case EncoderChoice::INTELh264:
            return {"-c:v", "h264_qsv", "-qp", "0"};
        case EncoderChoice::INTELhevc:
            return {"-c:v", "hevc_qsv", "-qp", "0"};
        case EncoderChoice::NVIDIAh264:
            return {"-c:v", "h264_nvenc", "-qp", "0"};
        case EncoderChoice::NVIDIAhevc:
            return {"-c:v", "hevc_nvenc", "-qp", "0"};
        }
        return {};
    }
    // Linux reaches AMD through VA-API, Intel through Quick Sync, NVIDIA through NVENC.
    // VA-API encoders take only frames in video memory, so the grab is converted and uploaded;
    // their "-qp 0" means "not set", so 1 is the lowest constant QP they really use.
    // The Quick Sync encoders have no "-qp"; constant QP comes from "-q:v", and they derive the
    // I-frame QP as 0.8 * q where 0 means "library default", so 2 is the lowest that fixes all.
    switch (encoder) {
    case EncoderChoice::Software:
        return {};
    case EncoderChoice::AMDh264:
        return {"-vaapi_device", "/dev/dri/renderD128", "-vf", "format=nv12,hwupload",
                "-c:v",          "h264_vaapi",          "-qp", "1"};
    case EncoderChoice::AMDhevc:
        return {"-vaapi_device", "/dev/dri/renderD128", "-vf", "format=nv12,hwupload",
                "-c:v",          "hevc_vaapi",          "-qp", "1"};
    case EncoderChoice::INTELh264:
        return {"-pix_fmt", "nv12", "-c:v", "h264_qsv", "-q:v", "2"};
    case EncoderChoice::INTELhevc:
        return {"-pix_fmt", "nv12", "-c:v", "hevc_qsv", "-q:v", "2"};
    case EncoderChoice::NVIDIAh264:
        return {"-c:v", "h264_nvenc", "-qp", "0"};
    case EncoderChoice::NVIDIAhevc:
        return {"-c:v", "hevc_nvenc", "-qp", "0"};
    }
    return {};
}

ScreenBackEnd ChooseScreenBackEnd(const std::string& waylandDisplay, const std::string& sessionType,
                                  const std::string& x11Display) {
    if (!waylandDisplay.empty() || asciiLower(sessionType) == "wayland")
        return ScreenBackEnd::Portal;
    return x11Display.empty() ? ScreenBackEnd::None : ScreenBackEnd::X11Grab;
}

namespace {

// MP4, MOV and Matroska keep each grabbed frame at the moment it was grabbed (the grabber
// stamps it with the wall clock): by default the encoder drops the grabber's catch-up frames at
// the start and puts the rest on a 1/30 s grid of its own, which moved frames by +38 ms on
// average (up to +54) against the moment they show, and so against the sound that the merge
// lines up by the same clock. Frames fed by a Wayland desktop keep the time they were shown
// the same way; the feeder repeats the last one while the screen is still, so that the file
// keeps its rate.
// The other containers count time in the encoder's frame rate, which is otherwise guessed from
// the first frames' times: on a busy machine that guess was 119/6 instead of 10, so that two
// stretches of one paused recording had different time bases, and the join, which reads every
// piece in the first one's, misplaced the second stretch (most of its frames fell onto the
// first and were dropped). The rate asked for is the encoder's.
std::vector<std::string> grabTimesPiece(Container container, int frameRate) {
    switch (container) {
    case Container::MP4:
    case Container::MOV:
    case Container::MKV:
        return {"-fps_mode", "passthrough", "-enc_time_base:v", "-1"};
    case Container::Intermediate:
        return {"-r", std::to_string(GifFrameRate)};
    case Container::FLV:
    case Container::AVI:
    case Container::MPEG:
    case Container::WMV:
        return {"-r", std::to_string(frameRate)};
    default:
        return {};
    }
}

// What follows the input: the encoder, the container's options, the time limit, the file.
void appendEncoding(Command& command, const VideoCommandInput& in) {
    const Container container = containerOfPath(in.outputPath);
    append(command, in.encoder == EncoderChoice::Software
                        ? softwareVideoPiece(container, in)
                        : EncoderPiece(in.platform, in.encoder, in.quality));
    append(command, grabTimesPiece(container, in.frameRate));
    append(command, containerPiece(container));
    if (in.durationMs > 0) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%d.%03d", in.durationMs / 1000, in.durationMs % 1000);
        append(command, {"-t", limit});
    } else if (in.durationSeconds > 0) {
        append(command, {"-t", std::to_string(in.durationSeconds)});
    }
    command.push_back(EncoderPathArgument(in.outputPath, in.platform));
}

// The frames the recorder feeds in: nothing to grab, the same encoding and container after.
Command framePipeCommand(const VideoCommandInput& in) {
    const FramePipeInput& pipe = *in.framePipe;
    const Container container = containerOfPath(in.outputPath);
    const std::string rate =
        std::to_string(container == Container::Intermediate ? GifFrameRate : in.frameRate);
    const std::string size = std::to_string(pipe.width) + "x" + std::to_string(pipe.height);
    if (pipe.blackFrames) {
        Command command{
            "ffmpeg", "-y",
            "-f",     "lavfi",
            "-i",     "color=c=black:s=" + size + ":r=" + rate + ",format=" + pipe.pixelFormat};
        appendEncoding(command, in);
        return command;
    }
    // Each frame comes with the time it was on screen (see platform/linux/TimedFrames.h): the
    // stream says its size and layout itself.
    Command command{"ffmpeg", "-y", "-f", "matroska", "-i", "pipe:3"};
    appendEncoding(command, in);
    return command;
}

} // namespace

std::int64_t PixelRate(const VideoCommandInput& in) {
    CaptureRegion area;
    if (in.framePipe) {
        area.Width = in.framePipe->width;
        area.Height = in.framePipe->height;
    } else if (in.area == CaptureAreaChoice::Region) {
        area = EvenCaptureSize(in.region);
    } else if (in.area == CaptureAreaChoice::CurrentMonitor || in.desktopPixels <= 0) {
        area = EvenCaptureSize(in.monitor);
    } else {
        return in.desktopPixels * in.frameRate;
    }
    return std::max<std::int64_t>(area.Width, 0) * std::max<std::int64_t>(area.Height, 0) *
           in.frameRate;
}

Command VideoCaptureCommand(const VideoCommandInput& in) {
    if (in.framePipe)
        return framePipeCommand(in);
    const bool windows = in.platform == Platform::Windows;
    // "-y": the output is a name the recorder has claimed (an empty file of its own) or a piece in
    // a folder of its own; the encoder must never stop at its question whether to overwrite.
    Command command{"ffmpeg",
                    "-y",
                    "-f",
                    windows ? "gdigrab" : "x11grab",
                    "-draw_mouse",
                    in.pointer == PointerOption::NoPointer ? "0" : "1",
                    "-framerate",
                    std::to_string(containerOfPath(in.outputPath) == Container::Intermediate
                                       ? GifFrameRate
                                       : in.frameRate)};

    CaptureRegion area;
    const CaptureRegion* grabbed = nullptr;
    bool showRegion = false;
    switch (in.area) {
    case CaptureAreaChoice::AllMonitors:
        break;
    case CaptureAreaChoice::Region:
        area = EvenCaptureSize(in.region);
        grabbed = &area;
        showRegion = true;
        break;
    case CaptureAreaChoice::CurrentMonitor:
        area = EvenCaptureSize(in.monitor);
        grabbed = &area;
        break;
    }

    if (windows) {
        if (grabbed) {
            append(command, {"-offset_x", std::to_string(grabbed->Left), "-offset_y",
                             std::to_string(grabbed->Top), "-video_size", sizeText(*grabbed)});
        }
    } else if (grabbed) {
        append(command, {"-video_size", sizeText(*grabbed)});
    }
    if (showRegion) {
        append(command, {"-show_region", "1"});
    }
    append(command,
           {"-i", windows ? std::string("desktop") : x11GrabInput(in.x11Display, grabbed)});
    appendEncoding(command, in);
    return command;
}

Command MicrophoneCommand(Platform platform, const std::string& device,
                          const std::string& micFile) {
    Command command{"ffmpeg", "-y"};
    if (platform == Platform::Windows) {
        append(command, {"-f", "dshow", "-i", "audio=" + device});
    } else {
        append(command, {"-f", "pulse", "-i", device});
    }
    // Every packet goes to the file at once: a crash loses at most the last moment of sound, not
    // the whole buffer of the first seconds.
    append(command, {"-c:a", "libmp3lame", "-ar", "44100", "-b:a", "320k", "-ac", "1",
                     "-flush_packets", "1", EncoderPathArgument(micFile, platform)});
    return command;
}

namespace {

// The mix of two aligned sound pieces. amix stamps what it gives with its first input's times
// only: a first input that gives nothing (a microphone piece that ends before the first frame,
// trimmed away whole) leaves the mix without times, and a join then lays that stretch's sound
// over the end of the stretch before, where it is lost. Counting the samples gives the mix its
// times back, from the stretch's first frame on.
constexpr std::string_view MixFilter = "amix=inputs=2:duration=longest,asetpts=N/SR/TB";

// Lines one sound input up with the picture: a late one is delayed, an early one loses its
// head. Its label comes out as [name].
std::string alignedAudio(int input, double offsetSeconds, const std::string& name) {
    char filter[128];
    if (offsetSeconds >= 0) {
        std::snprintf(filter, sizeof filter, "[%d:a]adelay=delays=%lld:all=1[%s]", input,
                      static_cast<long long>(offsetSeconds * 1000.0 + 0.5), name.c_str());
    } else {
        std::snprintf(filter, sizeof filter, "[%d:a]atrim=start=%.3f,asetpts=PTS-STARTPTS[%s]",
                      input, -offsetSeconds, name.c_str());
    }
    return filter;
}

// The encoder's name for the usual speaker layout of a channel count; a mono microphone
// converted to it sounds from the middle (both front channels, or the centre speaker).
std::string channelLayout(int channels) {
    switch (channels) {
    case 1:
        return "mono";
    case 2:
        return "stereo";
    case 3:
        return "2.1";
    case 4:
        return "quad";
    case 5:
        return "5.0";
    case 6:
        return "5.1";
    case 7:
        return "6.1";
    case 8:
        return "7.1";
    default:
        return {};
    }
}

} // namespace

namespace {

// The input options that read a microphone piece only up to where the sound server moved its
// stream to another device.
std::vector<std::string> micReadLimit(const AudioOffsets& offsets) {
    if (offsets.micSeconds <= 0)
        return {};
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", offsets.micSeconds);
    return {"-t", seconds};
}

// One stretch's sound: each piece aligned with the first frame, the mix in the system sound's
// layout, fitted to the picture's length when known. Inputs are numbered from firstInput;
// labels get the prefix. Returns the label of the result, or empty when there is no sound.
std::string soundGraph(const std::string& mic, const std::string& sys, const AudioOffsets& offsets,
                       int firstInput, const std::string& prefix, std::string& graph) {
    std::vector<std::string> labels;
    int input = firstInput;
    for (const auto& [piece, offset] : {std::pair{mic, offsets.mic}, {sys, offsets.sys}}) {
        if (piece.empty())
            continue;
        labels.push_back(prefix + "a" + std::to_string(labels.size() + 1));
        const std::string& label = labels.back();
        graph += graph.empty() ? "" : ";";
        graph += offsets.known ? alignedAudio(input, offset, label)
                               : "[" + std::to_string(input) + ":a]anull[" + label + "]";
        ++input;
    }
    if (labels.empty())
        return {};
    std::string mixed = labels.front();
    if (labels.size() == 2) {
        const std::string layout = channelLayout(offsets.sysChannels);
        const std::string& a1 = labels[0];
        const std::string& a2 = labels[1];
        if (!layout.empty()) {
            graph += ";[" + a1 + "]aformat=channel_layouts=" + layout + "[" + prefix + "m1]";
            graph += ";[" + a2 + "]aformat=channel_layouts=" + layout + "[" + prefix + "m2]";
            graph += ";[" + prefix + "m1][" + prefix + "m2]" + std::string(MixFilter) + "[" +
                     prefix + "a]";
        } else {
            graph += ";[" + a1 + "][" + a2 + "]" + std::string(MixFilter) + "[" + prefix + "a]";
        }
        mixed = prefix + "a";
    }
    if (offsets.videoSeconds > 0) {
        char fit[200];
        std::snprintf(fit, sizeof fit, ";[%s]apad=whole_dur=%.6f,atrim=end=%.6f[%sout]",
                      mixed.c_str(), offsets.videoSeconds, offsets.videoSeconds, prefix.c_str());
        graph += fit;
        mixed = prefix + "out";
    }
    return mixed;
}

} // namespace

std::string JoinList(const std::vector<JoinStretch>& stretches) {
    std::string list = "ffconcat version 1.0\n";
    for (const JoinStretch& s : stretches) {
        // Quoted, with each quote closed, escaped and opened again.
        std::string quoted;
        for (const char c : "file:" + s.video)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        char duration[64];
        std::snprintf(duration, sizeof duration, "duration %.6f\n", s.offsets.videoSeconds);
        list += "file '" + quoted + "'\n" + duration;
        if (s.outpoint > 0) {
            std::snprintf(duration, sizeof duration, "outpoint %.6f\n", s.outpoint);
            list += duration;
        }
    }
    return list;
}

Command JoinCommand(const std::string& listFile, const std::vector<JoinStretch>& stretches,
                    bool withSound, const std::string& output, Platform platform) {
    const auto path = [platform](const std::string& p) { return EncoderPathArgument(p, platform); };
    const Container container = containerOfPath(output);
    Command command{"ffmpeg", "-y", "-f", "concat", "-safe", "0", "-i", path(listFile)};
    if (container == Container::GIF) {
        append(command, {"-vf", GifFilterGraph});
        command.push_back(path(output));
        return command;
    }
    if (withSound) {
        std::string graph;
        std::string joined;
        int input = 1;
        for (std::size_t i = 0; i < stretches.size(); ++i) {
            const JoinStretch& s = stretches[i];
            const std::string prefix = "s" + std::to_string(i + 1);
            if (!s.mic.empty())
                append(command, micReadLimit(s.offsets));
            for (const std::string& piece : {s.mic, s.sys})
                if (!piece.empty())
                    append(command, {"-i", path(piece)});
            std::string label = soundGraph(s.mic, s.sys, s.offsets, input, prefix, graph);
            input += (s.mic.empty() ? 0 : 1) + (s.sys.empty() ? 0 : 1);
            if (label.empty()) {
                // A stretch whose sound never came is silent for as long as its picture.
                char silence[200];
                std::snprintf(silence, sizeof silence,
                              "%sanullsrc=channel_layout=stereo:sample_rate=48000,atrim=end=%.6f["
                              "%ssilence]",
                              graph.empty() ? "" : ";", s.offsets.videoSeconds, prefix.c_str());
                graph += silence;
                label = prefix + "silence";
            }
            joined += "[" + label + "]";
        }
        graph += ";" + joined + "concat=n=" + std::to_string(stretches.size()) + ":v=0:a=1[a]";
        append(command, {"-filter_complex", graph, "-map", "0:v", "-map", "[a]", "-c:v", "copy",
                         "-c:a", audioCodec(container)});
    } else {
        append(command, {"-map", "0:v", "-c:v", "copy"});
    }
    if (container == Container::MP4 || container == Container::MOV)
        append(command, {"-movflags", "+faststart"});
    command.push_back(path(output));
    return command;
}

Command PieceTimingCommand(const std::string& video, Platform platform) {
    // The piece's own times, as the join's out point is read in.
    return {
        "ffmpeg", "-hide_banner", "-nostdin", "-copyts", "-i", EncoderPathArgument(video, platform),
        "-map",   "0:v:0",        "-c",       "copy",    "-f", "framecrc",
        "-"};
}

void PieceTimingReader::feed(const std::string& line) {
    long long a = 0, b = 0;
    if (std::sscanf(line.c_str(), "#tb 0: %lld/%lld", &a, &b) == 2) {
        m_num = a;
        m_den = b;
        return;
    }
    long long stream = 0, dts = 0, pts = 0, duration = 0;
    if (line.empty() || line[0] == '#' ||
        std::sscanf(line.c_str(), "%lld, %lld, %lld, %lld,", &stream, &dts, &pts, &duration) != 4 ||
        stream != 0)
        return;
    // Some containers (AVI, MPEG) stamp most packets with their decoding time only; that is the
    // time the join's out point is read in, too.
    constexpr long long none = std::numeric_limits<long long>::min();
    if (dts != none)
        pts = dts;
    else if (pts == none)
        return;
    if (m_packets == 0 || pts < m_first)
        m_first = pts;
    if (m_packets == 0 || pts + duration >= m_lastEnd) {
        m_lastEnd = pts + duration;
        m_lastHadDuration = duration > 0;
    }
    ++m_packets;
}

double PieceTimingReader::firstSeconds() const {
    if (m_packets == 0 || m_num <= 0 || m_den <= 0)
        return 0;
    return static_cast<double>(m_first) * static_cast<double>(m_num) / static_cast<double>(m_den);
}

double PieceTimingReader::seconds(double frameSeconds) const {
    if (m_packets == 0 || m_num <= 0 || m_den <= 0)
        return 0;
    const double span = static_cast<double>(m_lastEnd - m_first) * static_cast<double>(m_num) /
                        static_cast<double>(m_den);
    return span + (m_lastHadDuration ? 0.0 : frameSeconds);
}

Command PictureLengthCommand(const std::string& video, Platform platform) {
    return {"ffmpeg",
            "-hide_banner",
            "-nostdin",
            "-i",
            EncoderPathArgument(video, platform),
            "-map",
            "0:v:0",
            "-c",
            "copy",
            "-f",
            "null",
            "-"};
}

Command MergeCommand(const std::string& video, const std::string& mic, const std::string& sys,
                     const std::string& output, Platform platform, const AudioOffsets& offsets) {
    const auto path = [platform](const std::string& p) { return EncoderPathArgument(p, platform); };
    const Container container = containerOfPath(output);
    Command command{"ffmpeg", "-y", "-i", path(video)};
    if (container == Container::GIF) {
        // A GIF holds no sound: the audio pieces are left out.
        append(command, {"-vf", GifFilterGraph});
        command.push_back(path(output));
        return command;
    }
    const std::string audio = audioCodec(container);
    const bool mix = !mic.empty() && !sys.empty();
    const bool shaped = offsets.known || offsets.videoSeconds > 0 || offsets.micSeconds > 0 ||
                        (mix && !channelLayout(offsets.sysChannels).empty());
    if (shaped && (!mic.empty() || !sys.empty())) {
        // Each piece aligned with the first frame, the mix in the system sound's layout, and the
        // sound exactly as long as the picture: the file ends with the picture, never before.
        std::string graph;
        std::vector<std::string> labels;
        int input = 1;
        for (const auto& [piece, offset] : {std::pair{mic, offsets.mic}, {sys, offsets.sys}}) {
            if (piece.empty())
                continue;
            // The microphone's piece comes first when there is one.
            if (input == 1 && !mic.empty())
                append(command, micReadLimit(offsets));
            append(command, {"-i", path(piece)});
            labels.push_back("a" + std::to_string(input));
            const std::string& label = labels.back();
            graph += graph.empty() ? "" : ";";
            graph += offsets.known ? alignedAudio(input, offset, label)
                                   : "[" + std::to_string(input) + ":a]anull[" + label + "]";
            ++input;
        }
        std::string mixed = labels.front();
        if (labels.size() == 2) {
            const std::string layout = channelLayout(offsets.sysChannels);
            if (!layout.empty()) {
                graph += ";[a1]aformat=channel_layouts=" + layout + "[m1]";
                graph += ";[a2]aformat=channel_layouts=" + layout + "[m2]";
                graph += ";[m1][m2]" + std::string(MixFilter) + "[a]";
            } else {
                graph += ";[a1][a2]" + std::string(MixFilter) + "[a]";
            }
            mixed = "a";
        }
        if (offsets.videoSeconds > 0) {
            char fit[160];
            std::snprintf(fit, sizeof fit, ";[%s]apad=whole_dur=%.3f,atrim=end=%.3f[out]",
                          mixed.c_str(), offsets.videoSeconds, offsets.videoSeconds);
            graph += fit;
            mixed = "out";
        }
        append(command, {"-filter_complex", graph, "-map", "0:v", "-map", "[" + mixed + "]", "-c:v",
                         "copy", "-c:a", audio});
    } else if (mix) {
        append(command, {"-i", path(mic), "-i", path(sys), "-filter_complex",
                         "[1:a][2:a]" + std::string(MixFilter) + "[a]", "-map", "0:v", "-map",
                         "[a]", "-c:v", "copy", "-c:a", audio});
    } else if (!mic.empty() || !sys.empty()) {
        append(command, {"-i", path(mic.empty() ? sys : mic), "-c:v", "copy", "-c:a", audio});
    } else {
        append(command, {"-c:v", "copy"});
    }
    if (container == Container::MP4 || container == Container::MOV) {
        // An ordinary, unfragmented file with its index in front, so that players and browsers
        // start it before it has been read whole.
        append(command, {"-movflags", "+faststart"});
    }
    command.push_back(path(output));
    return command;
}

std::string EncoderPathArgument(const std::string& path, Platform platform) {
    static constexpr std::string_view fileProtocol = "file:";
    if (!path.empty() && path.front() == '-') {
        return std::string(fileProtocol) + path;
    }
    // ffmpeg takes a leading run of URL scheme characters (even none) followed by ":" as a
    // protocol name: "rec:2024/output.mp4" and ":x.mp4" fail with "Protocol not found". A drive
    // letter is no protocol on Windows.
    static constexpr std::string_view schemeChars =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.";
    const std::size_t schemeLength = path.find_first_not_of(schemeChars);
    const bool looksLikeProtocol = schemeLength != std::string::npos && path[schemeLength] == ':';
    const bool drivePath = platform == Platform::Windows && path.size() >= 2 && path[1] == ':';
    const bool subfile = path.starts_with("subfile,") && path.find(':', 8) != std::string::npos;
    if ((looksLikeProtocol || subfile) && !drivePath) {
        return std::string(fileProtocol) + path;
    }
    return path;
}

std::string VideoOutputPath(bool probeRunning, const std::string& dataFolder,
                            const std::string& outputFolder, const std::string& baseFileName,
                            const std::string& format) {
    if (probeRunning) {
        return dataFolder + baseFileName + ".mp4";
    }
    if (baseFileName == "video") {
        return dataFolder + "video." + asciiLower(format);
    }
    return outputFolder + HostPathSeparator + baseFileName + "." + asciiLower(format);
}

std::string MakeUniqueFileName(const std::string& path) {
    for (char c : path) {
        if (isForbiddenInPath(c)) {
            throw std::invalid_argument("Invalid path: \"" + printable(path) +
                                        "\" holds a character that is not allowed in paths");
        }
    }

    std::size_t nameStart = 0;
    for (std::size_t i = path.size(); i > 0; --i) {
        if (isPathSeparator(path[i - 1])) {
            nameStart = i;
            break;
        }
    }
    const std::string folder = path.substr(0, nameStart);
    const std::string name = path.substr(nameStart);
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);

    std::string candidate = path;
    for (long long n = 2; nameTaken(fromUtf8(candidate)); ++n) {
        candidate = folder + stem + " (" + std::to_string(n) + ")" + extension;
    }
    return candidate;
}

std::string DisplayCommandLine(const Command& command) {
    std::string line;
    for (const std::string& argument : command) {
        if (!line.empty()) {
            line += ' ';
        }
        const bool quote = argument.empty() || argument.find_first_of(" \t\"") != std::string::npos;
        std::string shown;
        for (char c : argument) {
            if (c == '"') {
                shown += "\\\"";
            } else {
                shown += c;
            }
        }
        shown = printable(shown);
        line += quote ? "\"" + shown + "\"" : shown;
    }
    return line;
}

} // namespace brelo
