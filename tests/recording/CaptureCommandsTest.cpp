/*
 * Checks the pure functions that compose the recorder's encoder command lines: screen capture by
 * platform, encoder and container, the merge and join of picture and sound, encoder pieces, output
 * paths and a few helpers. Most tests compare a composed Command, word for word, with an expected
 * one built by cat from shared parts. kH264 is cut out of a real software capture command when the
 * program starts, so the expected commands follow whatever software arguments the composer emits.
 * Other tests hand the composed commands to the installed ffmpeg and ffprobe through runCommand or
 * runProgram and check the files that come out. Those need the programs on PATH, and the
 * microphone test also needs the harness's PulseAudio server.
 */
#include "recording/CaptureCommands.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <set>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;
using namespace brelo;

namespace {

// Builds the path from the UTF-8 bytes as a u8string, so non-ASCII names such as the test folders
// are read as UTF-8 and not in the narrow encoding that the plain string constructor assumes.
fs::path u8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

// Gives back the path's UTF-8 bytes in a std::string, the form the functions under test and
// QString::fromStdString take.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Writes one byte, so the name exists as a regular file. The content is never read.
void touch(const fs::path& file) {
    std::ofstream(file) << "x";
}

// The result of runCommand. exitCode stays -1 unless the program started, finished in time and
// exited normally.
struct CommandRun {
    // -1 stands for "no exit code": not started, timed out and killed, or crashed.
    int exitCode = -1;
    // Standard output and standard error merged, or Qt's error text when the start failed.
    std::string output;
};

// Runs a composed command as the recorder does: program from PATH, arguments untouched.
CommandRun runCommand(const Command& command, const fs::path& workingDir = {},
                      int timeoutMs = 60000) {
    // Each word of the Command goes to the program as one argument, and no shell splits or expands
    // it, so paths with blanks, quotes or a leading dash arrive intact.
    QProcess process;
    // Merged channels put ffmpeg's option errors, which it writes to standard error, into output,
    // where optionProblem looks for them.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.empty()) {
        process.setWorkingDirectory(QString::fromStdString(utf8(workingDir)));
    }
    QStringList args;
    // Element 0 is the program. The arguments start at index 1.
    for (std::size_t i = 1; i < command.size(); ++i) {
        args << QString::fromStdString(command[i]);
    }
    process.start(QString::fromStdString(command.front()), args);
    CommandRun run;
    // When the program can't start, exitCode stays -1 and output holds the reason, so a missing
    // ffmpeg shows in the failure message.
    if (!process.waitForStarted(10000)) {
        run.output = process.errorString().toStdString();
        return run;
    }
    // Closing standard input lets a program that reads it see its end instead of waiting for keys.
    process.closeWriteChannel();
    // On timeout the process is killed and given five more seconds to go. exitCode keeps -1, so a
    // hung encoder fails the exit-code checks.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    // Read after the process has ended, so the buffer holds everything the process printed.
    run.output = process.readAll().toStdString();
    return run;
}

// ------------------------------------------------------------------------------------------
// Screen-capture command

struct VideoCase {
    // Names the case in SCOPED_TRACE so a failing row can be told apart.
    const char* name;
    VideoCommandInput input;
    Command expected;
};

// Sets only the fields the capture tables vary. The others keep VideoCommandInput's defaults. The
// default display ":99" is why the Linux cases expect ":99.0" as the grab input.
VideoCommandInput videoInput(Platform platform, CaptureAreaChoice area, PointerOption pointer,
                             EncoderChoice encoder, CaptureRegion region, CaptureRegion monitor,
                             std::string output, std::string display = ":99") {
    VideoCommandInput in;
    in.platform = platform;
    in.area = area;
    in.pointer = pointer;
    in.encoder = encoder;
    in.region = region;
    in.monitor = monitor;
    in.outputPath = std::move(output);
    in.x11Display = std::move(display);
    return in;
}

// Frames keep their grab times, as the merge lines the sound up by them.
const Command kMkvOptions{"-fps_mode",           "passthrough", "-enc_time_base:v", "-1",
                          "-cluster_time_limit", "1000",        "-flush_packets",   "1"};
// Fragmented MP4 with an empty moov and one-second fragments (frag_duration counts microseconds)
// keeps the file readable even when the encoder is stopped hard. -flush_packets 1 writes each
// packet at once. The Matroska options above do the same with one-second clusters.
const Command kMp4Options{"-fps_mode",        "passthrough",
                          "-enc_time_base:v", "-1",
                          "-movflags",        "+frag_keyframe+empty_moov+default_base_moof",
                          "-frag_duration",   "1000000",
                          "-flush_packets",   "1"};

// Joins the parts in the given order. An empty part adds nothing, so a case whose command has no
// encoder piece can pass {} in its place.
Command cat(std::initializer_list<Command> parts) {
    Command whole;
    for (const Command& part : parts) {
        whole.insert(whole.end(), part.begin(), part.end());
    }
    return whole;
}

// The software encoder's arguments, as a software capture into Matroska holds them between its
// input and its container options. The cases below place them; what they make of a picture is
// checked on a real file (SoftwareH264, below).
Command softwareH264() {
    // Only platform, area and an .mkv path are set, so the command is a plain all-monitors
    // software grab into Matroska. For example: ffmpeg -y -f x11grab -draw_mouse 1 -framerate 30
    // -i <display> <software args> <8 Matroska options> /v/output.mkv.
    VideoCommandInput in;
    in.platform = Platform::Linux;
    in.area = CaptureAreaChoice::AllMonitors;
    in.outputPath = "/v/output.mkv";
    const Command command = VideoCaptureCommand(in);
    // The software arguments start two words after "-i": the flag itself and its input name.
    const auto input = std::find(command.begin(), command.end(), "-i");
    // At least 3 + 8 words must follow from "-i" on: "-i", the input, the eight Matroska options
    // and the path. Otherwise the slice below would be an invalid range, so an empty piece is
    // returned instead and the comparisons fail plainly.
    if (input == command.end() || command.end() - input < 3 + std::ptrdiff_t(kMkvOptions.size()))
        return {};
    // Ends one word (the path) plus the eight Matroska options before the end, leaving just the
    // encoder's arguments.
    return Command(input + 2, command.end() - 1 - std::ptrdiff_t(kMkvOptions.size()));
}
// Computed once at static initialisation, before any test runs. SoftwareH264 asserts that it holds
// libx264, so an empty slice is caught there.
const Command kH264 = softwareH264();

// gdigrab gives the capture area as separate options: -offset_x, -offset_y and -video_size,
// followed by the fixed input "desktop".
TEST(VideoCaptureCommand, WindowsGdigrabCommands) {
    const CaptureRegion primary{0, 0, 1920, 1080};
    const std::string out = R"(C:\Users\Ana\Videos\output.mkv)";
    // All monitors ignores both the region and the monitor: no offset or size words. A region adds
    // -show_region 1, a monitor does not. A hardware encoder's piece takes the place of kH264. The
    // odd region 641x481 at 101,201 is grabbed as 640x480 with its origin kept, and the 1366x767
    // monitor as 1366x766. The path "-Videos\output.mp4" gets the file: prefix and, by its .mp4
    // extension, the MP4 options.
    const VideoCase cases[] = {
        {"all monitors, software, pointer drawn",
         videoInput(Platform::Windows, CaptureAreaChoice::AllMonitors, PointerOption::Draw,
                    EncoderChoice::Software, {5, 5, 100, 100}, primary, out),
         cat({{"ffmpeg", "-y", "-f", "gdigrab", "-draw_mouse", "1", "-framerate", "30", "-i",
               "desktop"},
              kH264,
              kMkvOptions,
              {out}})},
        {"region with NVIDIA h264, no pointer",
         videoInput(Platform::Windows, CaptureAreaChoice::Region, PointerOption::NoPointer,
                    EncoderChoice::NVIDIAh264, {100, 200, 640, 480}, primary, out),
         cat({{"ffmpeg",      "-y",         "-f",           "gdigrab", "-draw_mouse", "0",
               "-framerate",  "30",         "-offset_x",    "100",     "-offset_y",   "200",
               "-video_size", "640x480",    "-show_region", "1",       "-i",          "desktop",
               "-c:v",        "h264_nvenc", "-qp",          "0"},
              kMkvOptions,
              {out}})},
        {"monitor left of the primary, highlighted pointer",
         videoInput(Platform::Windows, CaptureAreaChoice::CurrentMonitor, PointerOption::Highlight,
                    EncoderChoice::AMDhevc, {100, 200, 640, 480}, {-1280, -24, 1280, 1024}, out),
         cat({{"ffmpeg",    "-y",         "-f",          "gdigrab",   "-draw_mouse",
               "1",         "-framerate", "30",          "-offset_x", "-1280",
               "-offset_y", "-24",        "-video_size", "1280x1024", "-i",
               "desktop",   "-c:v",       "hevc_amf",    "-qp",       "0"},
              kMkvOptions,
              {out}})},
        {"odd region is grabbed one pixel smaller, origin kept",
         videoInput(Platform::Windows, CaptureAreaChoice::Region, PointerOption::Draw,
                    EncoderChoice::Software, {101, 201, 641, 481}, primary, out),
         cat({{"ffmpeg", "-y", "-f", "gdigrab", "-draw_mouse", "1", "-framerate", "30", "-offset_x",
               "101", "-offset_y", "201", "-video_size", "640x480", "-show_region", "1", "-i",
               "desktop"},
              kH264,
              kMkvOptions,
              {out}})},
        {"odd monitor height",
         videoInput(Platform::Windows, CaptureAreaChoice::CurrentMonitor, PointerOption::Draw,
                    EncoderChoice::Software, {}, {0, 0, 1366, 767}, out),
         cat({{"ffmpeg", "-y", "-f", "gdigrab", "-draw_mouse", "1", "-framerate", "30", "-offset_x",
               "0", "-offset_y", "0", "-video_size", "1366x766", "-i", "desktop"},
              kH264,
              kMkvOptions,
              {out}})},
        {"output path with a leading dash is not an option",
         videoInput(Platform::Windows, CaptureAreaChoice::AllMonitors, PointerOption::Draw,
                    EncoderChoice::Software, {}, primary, "-Videos\\output.mp4"),
         cat({{"ffmpeg", "-y", "-f", "gdigrab", "-draw_mouse", "1", "-framerate", "30", "-i",
               "desktop"},
              kH264,
              kMp4Options,
              {"file:-Videos\\output.mp4"}})},
    };
    // Each case is checked on its own, and the trace names it in a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VideoCaptureCommand(c.input), c.expected);
    }
}

// x11grab takes only the size as an option. The origin goes into the input name as display+x,y.
TEST(VideoCaptureCommand, LinuxX11grabCommands) {
    const CaptureRegion primary{0, 0, 1920, 1080};
    const std::string out = "/home/ana/Videos/output.mkv";
    // The region 100,200 becomes ":99.0+100,200". The monitor at -1280,-24 becomes
    // ":99.0+-1280,-24", signs and all. The second monitor becomes ":99.0+1920,0". The odd region
    // 321x243 is grabbed as 320x242 at 3,5. A display that already names its screen, ":1.0", gets
    // no second ".0". All monitors takes the bare screen ":99.0" with no size.
    const VideoCase cases[] = {
        {"all monitors, software, pointer drawn: the whole screen",
         videoInput(Platform::Linux, CaptureAreaChoice::AllMonitors, PointerOption::Draw,
                    EncoderChoice::Software, {5, 5, 100, 100}, primary, out),
         cat({{"ffmpeg", "-y", "-f", "x11grab", "-draw_mouse", "1", "-framerate", "30", "-i",
               ":99.0"},
              kH264,
              kMkvOptions,
              {out}})},
        {"region with NVIDIA h264, no pointer",
         videoInput(Platform::Linux, CaptureAreaChoice::Region, PointerOption::NoPointer,
                    EncoderChoice::NVIDIAh264, {100, 200, 640, 480}, primary, out),
         cat({{"ffmpeg", "-y", "-f", "x11grab", "-draw_mouse", "0", "-framerate", "30",
               "-video_size", "640x480", "-show_region", "1", "-i", ":99.0+100,200", "-c:v",
               "h264_nvenc", "-qp", "0"},
              kMkvOptions,
              {out}})},
        {"monitor with a negative origin keeps its minus signs",
         videoInput(Platform::Linux, CaptureAreaChoice::CurrentMonitor, PointerOption::Highlight,
                    EncoderChoice::Software, {}, {-1280, -24, 1280, 1024}, out),
         cat({{"ffmpeg", "-y", "-f", "x11grab", "-draw_mouse", "1", "-framerate", "30",
               "-video_size", "1280x1024", "-i", ":99.0+-1280,-24"},
              kH264,
              kMkvOptions,
              {out}})},
        {"second monitor",
         videoInput(Platform::Linux, CaptureAreaChoice::CurrentMonitor, PointerOption::Draw,
                    EncoderChoice::Software, {}, {1920, 0, 1280, 1024}, out),
         cat({{"ffmpeg", "-y", "-f", "x11grab", "-draw_mouse", "1", "-framerate", "30",
               "-video_size", "1280x1024", "-i", ":99.0+1920,0"},
              kH264,
              kMkvOptions,
              {out}})},
        {"odd region is grabbed one pixel smaller, origin kept",
         videoInput(Platform::Linux, CaptureAreaChoice::Region, PointerOption::Draw,
                    EncoderChoice::Software, {3, 5, 321, 243}, primary, out),
         cat({{"ffmpeg", "-y", "-f", "x11grab", "-draw_mouse", "1", "-framerate", "30",
               "-video_size", "320x242", "-show_region", "1", "-i", ":99.0+3,5"},
              kH264,
              kMkvOptions,
              {out}})},
        {"display that already names its screen",
         videoInput(Platform::Linux, CaptureAreaChoice::Region, PointerOption::Draw,
                    EncoderChoice::Software, {10, 20, 200, 100}, primary, out, ":1.0"),
         cat({{"ffmpeg", "-y", "-f", "x11grab", "-draw_mouse", "1", "-framerate", "30",
               "-video_size", "200x100", "-show_region", "1", "-i", ":1.0+10,20"},
              kH264,
              kMkvOptions,
              {out}})},
        {"output path with a leading dash is not an option",
         videoInput(Platform::Linux, CaptureAreaChoice::AllMonitors, PointerOption::NoPointer,
                    EncoderChoice::Software, {}, primary, "-rec/output.mp4"),
         cat({{"ffmpeg", "-y", "-f", "x11grab", "-draw_mouse", "0", "-framerate", "30", "-i",
               ":99.0"},
              kH264,
              kMp4Options,
              {"file:-rec/output.mp4"}})},
    };
    // Each case is checked on its own, and the trace names it in a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VideoCaptureCommand(c.input), c.expected);
    }
}

// The part of a software capture command after the input, by the output's extension.
TEST(VideoCaptureCommand, SoftwareCodecAndContainerOptionsFollowTheExtension) {
    // Parts of the expected tails for the formats that keep a fixed encoder rate.
    const Command flush{"-flush_packets", "1"};
    const Command rate30{"-r", "30"};
    struct Case {
        const char* output;
        Command afterInput; // without the output path
    } const cases[] = {
        {"/v/output.mp4", cat({kH264, kMp4Options})},
        {"/v/output.MOV", cat({kH264, kMp4Options})},
        {"/v/output.mkv", cat({kH264, kMkvOptions})},
        // The others count time in the encoder's rate: the one asked for, never a guess.
        {"/v/output.flv", cat({kH264, rate30, flush})},
        {"/v/output.avi", cat({kH264, rate30, flush})},
        {"/v/output.mpeg", cat({{"-c:v", "mpeg1video", "-q:v", "3", "-g", "120"}, rate30, flush})},
        {"/v/output.wmv", cat({{"-c:v", "msmpeg4", "-q:v", "3", "-g", "120"}, rate30, flush})},
        {"/v/video.nut",
         cat({{"-c:v", "libx264rgb", "-preset", "ultrafast", "-tune", "zerolatency", "-qp", "0"},
              {"-r", "10"},
              flush})},
        // Formats the recorder doesn't write keep the encoder program's own choice.
        {"/v/output.gif", {}},
        {"/v/output.webm", {}},
        {"/v.mkv/output", {}},
        {R"(C:\Videos\output.avi)", cat({kH264, rate30, flush})},
    };
    // The same all-monitors software grab each time. Only the path changes, so any difference in
    // the tail comes from the extension alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        VideoCommandInput in;
        in.platform = Platform::Linux;
        in.area = CaptureAreaChoice::AllMonitors;
        in.outputPath = c.output;
        // ".MOV" getting the MP4 options shows the extension is matched without regard to case.
        // "/v.mkv/output" getting nothing shows a dot in a folder name is not an extension. The
        // Windows path's ".avi" is found after a backslash.
        const Command command = VideoCaptureCommand(in);
        const auto input = std::find(command.begin(), command.end(), "-i");
        ASSERT_NE(input, command.end());
        // The slice skips "-i" and its input at the front and the output path at the end. For
        // .gif, .webm or no extension it is empty: nothing at all between input and path.
        EXPECT_EQ(Command(input + 2, command.end() - 1), c.afterInput);
    }
}

// Covers both platforms and all six hardware encoders: twelve commands.
TEST(VideoCaptureCommand, EncoderPieceSitsBetweenInputAndOutput) {
    for (Platform platform : {Platform::Windows, Platform::Linux}) {
        for (EncoderChoice encoder :
             {EncoderChoice::AMDh264, EncoderChoice::AMDhevc, EncoderChoice::INTELh264,
              EncoderChoice::INTELhevc, EncoderChoice::NVIDIAh264, EncoderChoice::NVIDIAhevc}) {
            VideoCommandInput in;
            in.platform = platform;
            in.area = CaptureAreaChoice::AllMonitors;
            in.encoder = encoder;
            in.outputPath = "out.mp4";
            // The .mp4 path brings in kMp4Options, which must follow the hardware piece unchanged.
            const Command command = VideoCaptureCommand(in);
            const std::vector<std::string> piece = EncoderPiece(platform, encoder);
            const auto input = std::find(command.begin(), command.end(), "-i");
            ASSERT_NE(input, command.end());
            // The hardware piece replaces the software codec; the container's options stay.
            EXPECT_EQ(Command(input + 2, command.end() - 1), cat({piece, kMp4Options}));
            // "out.mp4" starts with no dash and holds no colon, so it stays without the file:
            // prefix.
            EXPECT_EQ(command.back(), "out.mp4");
        }
    }
}

// Traced through the expected graph: the offset 0.25 delays the microphone by 250 ms (adelay), and
// -1.5 trims the first 1.500 s of the system sound (atrim start). sysChannels 2 formats both to
// stereo before amix. videoSeconds 12.0 pads each mix with silence and then cuts it at 12.000 s,
// so the sound ends with the picture.
TEST(MergeCommand, SoundPiecesAreLinedUpWithTheFirstFrameAndFittedToThePicture) {
    AudioOffsets offsets{true, 0.25, -1.5};
    offsets.videoSeconds = 12.0;
    offsets.sysChannels = 2;
    EXPECT_EQ(
        MergeCommand("v.mkv", "a.mp3", "s.wav", "o.mkv", Platform::Linux, offsets),
        (Command{"ffmpeg", "-y", "-i", "v.mkv", "-i", "a.mp3", "-i", "s.wav", "-filter_complex",
                 "[1:a]adelay=delays=250:all=1[a1];[2:a]atrim=start=1.500,asetpts=PTS-"
                 "STARTPTS[a2];[a1]aformat=channel_layouts=stereo[m1];"
                 "[a2]aformat=channel_layouts=stereo[m2];"
                 "[m1][m2]amix=inputs=2:duration=longest,asetpts=N/SR/TB[a];"
                 "[a]apad=whole_dur=12.000,atrim=end=12.000[out]",
                 "-map", "0:v", "-map", "[out]", "-c:v", "copy", "-c:a", "aac", "o.mkv"}));
    // Without a microphone, the system sound becomes input 1. Its trim remains, there is no mix,
    // and AVI takes libmp3lame.
    EXPECT_EQ(
        MergeCommand("v.avi", "", "s.wav", "o.avi", Platform::Linux, offsets),
        (Command{"ffmpeg", "-y", "-i", "v.avi", "-i", "s.wav", "-filter_complex",
                 "[1:a]atrim=start=1.500,asetpts=PTS-STARTPTS[a1];"
                 "[a1]apad=whole_dur=12.000,atrim=end=12.000[out]",
                 "-map", "0:v", "-map", "[out]", "-c:v", "copy", "-c:a", "libmp3lame", "o.avi"}));
    // The picture is never cut to the sound, whatever is known of it.
    for (const AudioOffsets& o :
         {AudioOffsets{}, AudioOffsets{true, 0.1, 0.2}, AudioOffsets{false, 0, 0, 3.0, 6}}) {
        // Three offsets: the defaults, a small pair, and one whose first flag is false. None may
        // add -shortest, which would end the output with the shorter stream and cut the picture.
        const Command c = MergeCommand("v.mkv", "a.mp3", "s.wav", "o.mkv", Platform::Linux, o);
        EXPECT_EQ(std::count(c.begin(), c.end(), "-shortest"), 0) << DisplayCommandLine(c);
    }
}

// A microphone whose stream the sound server moved to another device: only what it recorded
// before the move is read, and the rest of the track is silence up to the picture's end.
TEST(MergeCommand, AMovedMicrophonePieceIsReadUpToTheMove) {
    // micSeconds 3.5 turns into the input option "-t 3.500", set before the microphone's "-i", so
    // ffmpeg reads only the first 3.5 s. apad then fills the track to 12 s.
    AudioOffsets offsets{true, 0.25, 0};
    offsets.videoSeconds = 12.0;
    offsets.micSeconds = 3.5;
    EXPECT_EQ(
        MergeCommand("v.mkv", "a.mp3", "", "o.mkv", Platform::Linux, offsets),
        (Command{"ffmpeg", "-y", "-i", "v.mkv", "-t", "3.500", "-i", "a.mp3", "-filter_complex",
                 "[1:a]adelay=delays=250:all=1[a1];"
                 "[a1]apad=whole_dur=12.000,atrim=end=12.000[out]",
                 "-map", "0:v", "-map", "[out]", "-c:v", "copy", "-c:a", "aac", "o.mkv"}));
    // The system sound is read whole.
    const Command both = MergeCommand("v.mkv", "a.mp3", "s.wav", "o.mkv", Platform::Linux, offsets);
    // With a system sound as well, exactly one "-t" appears, for the microphone alone.
    EXPECT_EQ(std::count(both.begin(), both.end(), "-t"), 1) << DisplayCommandLine(both);
    // Three words after "-t" comes the path it limits: "-t", "3.500", "-i", "a.mp3".
    EXPECT_EQ(*(std::find(both.begin(), both.end(), "-t") + 3), "a.mp3");
    // In a paused recording, only the stretch whose microphone moved is cut short.
    const JoinStretch whole{"v1.mkv", "a1.mp3", "s1.wav", {true, 0, 0, 2.0, 2}};
    // The sixth value, 1.25, is what this stretch has and the first one lacks. It shows up below
    // as "-t 1.250" before a2.mp3.
    const JoinStretch moved{"v2.mkv", "a2.mp3", "s2.wav", {true, 0, 0, 4.0, 2, 1.25}};
    // The only -t in the joined command must belong to the moved stretch. The whole stretch is
    // read without limit.
    const Command joined = JoinCommand("list", {whole, moved}, true, "o.mkv", Platform::Linux);
    EXPECT_EQ(std::count(joined.begin(), joined.end(), "-t"), 1) << DisplayCommandLine(joined);
    const auto limit = std::find(joined.begin(), joined.end(), "-t");
    ASSERT_NE(limit, joined.end());
    EXPECT_EQ(Command(limit, limit + 4), (Command{"-t", "1.250", "-i", "a2.mp3"}));
}

// sysChannels maps to a layout: 1 to mono, 2 to stereo, 6 to 5.1, 8 to 7.1. 0 (unknown) and 12 (no
// named layout) add no aformat, so amix picks the layout.
TEST(MergeCommand, TheMixKeepsTheSystemSoundsChannels) {
    struct Case {
        int channels;
        const char* layout; // empty: left to the mix
    } const cases[] = {{1, "mono"}, {2, "stereo"}, {6, "5.1"}, {8, "7.1"}, {0, ""}, {12, ""}};
    for (const auto& c : cases) {
        AudioOffsets o;
        o.sysChannels = c.channels;
        // Index 9 is the graph: ffmpeg, -y, then three pairs of -i and path, then -filter_complex
        // at index 8. Default offsets add no delay, trim or pad, so the unknown cases leave the
        // bare amix.
        const std::string graph =
            MergeCommand("v.mkv", "a.mp3", "s.wav", "o.mkv", Platform::Linux, o)[9];
        SCOPED_TRACE(graph);
        if (*c.layout) {
            EXPECT_NE(graph.find(std::string("[a1]aformat=channel_layouts=") + c.layout),
                      std::string::npos);
            EXPECT_NE(graph.find(std::string("[a2]aformat=channel_layouts=") + c.layout),
                      std::string::npos);
        } else {
            EXPECT_EQ(graph, "[1:a][2:a]amix=inputs=2:duration=longest,asetpts=N/SR/TB[a]");
        }
    }
}

// Only GIF records into a piece (a .nut file). Only MP4 and MOV are rewritten when recording
// stops. The lowercase "mp4" row shows the format names are matched without regard to case.
TEST(PieceOfAFormat, GIFGoesThroughAPieceAndMP4AndMOVAreRewrittenAtStop) {
    struct Case {
        const char* format;
        bool piece;
        bool rewritten;
        const char* extension;
    } const cases[] = {
        {"MP4", false, true, "mp4"},    {"MOV", false, true, "mov"},  {"GIF", true, false, "nut"},
        {"MKV", false, false, "mkv"},   {"FLV", false, false, "flv"}, {"AVI", false, false, "avi"},
        {"MPEG", false, false, "mpeg"}, {"WMV", false, false, "wmv"}, {"mp4", false, true, "mp4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NeedsPiece(c.format), c.piece) << c.format;
        EXPECT_EQ(RewrittenAtStop(c.format), c.rewritten) << c.format;
        EXPECT_EQ(PieceExtension(c.format), c.extension) << c.format;
    }
    // ".finishing" goes before the extension, or at the end when there is none. As
    // "/tmp/no.such/output" shows, a dot in a folder is not taken for an extension. The folders
    // don't exist, so the name is worked out from the text alone.
    EXPECT_EQ(RewriteFileName("/tmp/no such folder/output.mp4"),
              "/tmp/no such folder/output.finishing.mp4");
    EXPECT_EQ(RewriteFileName("/tmp/no.such/output"), "/tmp/no.such/output.finishing");
}

// Each side is rounded down to an even number on its own and the origin is left alone: 1025x769 at
// -7,-3 gives 1024x768 at -7,-3, 3x3 gives 2x2, and 0x0 stays 0x0.
TEST(EvenCaptureSize, OddSidesLoseOnePixel) {
    struct Case {
        CaptureRegion in, expected;
    } const cases[] = {
        {{0, 0, 640, 480}, {0, 0, 640, 480}}, {{0, 0, 641, 480}, {0, 0, 640, 480}},
        {{0, 0, 640, 481}, {0, 0, 640, 480}}, {{-7, -3, 1025, 769}, {-7, -3, 1024, 768}},
        {{5, 5, 3, 3}, {5, 5, 2, 2}},         {{0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    // Prints all four numbers of the failing input, since CaptureRegion itself has no printer
    // here.
    for (const auto& c : cases) {
        EXPECT_EQ(EvenCaptureSize(c.in), c.expected)
            << c.in.Left << "," << c.in.Top << "," << c.in.Width << "," << c.in.Height;
    }
}

// ------------------------------------------------------------------------------------------
// Encoder pieces

std::vector<std::pair<EncoderChoice, VideoQuality>> everyEncoderAndQuality() {
    // Seven encoders, software first, times every entry of VideoQualities.
    std::vector<std::pair<EncoderChoice, VideoQuality>> all;
    for (EncoderChoice encoder :
         {EncoderChoice::Software, EncoderChoice::AMDh264, EncoderChoice::AMDhevc,
          EncoderChoice::INTELh264, EncoderChoice::INTELhevc, EncoderChoice::NVIDIAh264,
          EncoderChoice::NVIDIAhevc})
        for (VideoQuality quality : VideoQualities)
            all.emplace_back(encoder, quality);
    return all;
}

// Balanced is what every recording had; the other qualities move each encoder's own control,
// and a smaller file never asks any of them for a finer quantiser.
TEST(EncoderPiece, QualityMovesEachEncodersOwnControl) {
    // Software is skipped: its quality is set through SoftwareH264For, tested below.
    for (Platform platform : {Platform::Windows, Platform::Linux}) {
        for (const auto& [encoder, quality] : everyEncoderAndQuality()) {
            if (encoder == EncoderChoice::Software)
                continue;
            SCOPED_TRACE(std::to_string(static_cast<int>(encoder)) + " " +
                         std::string(VideoQualityName(quality)));
            // The piece with no quality given is what Balanced must equal.
            const auto piece = EncoderPiece(platform, encoder, quality);
            const auto balanced = EncoderPiece(platform, encoder);
            // The same encoder, whatever the quality.
            const auto codec = std::find(piece.begin(), piece.end(), "-c:v");
            ASSERT_NE(codec, piece.end());
            // The codec chosen at this quality must also appear in the Balanced piece, so a
            // quality can never switch to another encoder.
            EXPECT_NE(std::find(balanced.begin(), balanced.end(), *(codec + 1)), balanced.end());
            // Only SmallerFile may differ. Best must equal Balanced, since the hardware pieces
            // already ask for -qp 0.
            if (quality == VideoQuality::SmallerFile)
                EXPECT_NE(piece, balanced);
            else
                EXPECT_EQ(piece, balanced); // already the encoder's finest quantiser
        }
    }
}

// speedSteps counts the steps the machine has fallen behind. expected holds the preset, the rate
// factor and a third member that every ultrafast row below sets and no other row does.
struct SoftwareCase {
    const char* name;
    VideoQuality quality;
    std::int64_t pixelsPerSecond;
    int speedSteps;
    SoftwareH264Settings expected;
};

// The preset follows the pixels a second; a machine that fell behind gets one step faster.
TEST(SoftwareH264For, PresetFollowsThePixelRateAndQualityTheRateFactor) {
    // Pixels per frame. The cases multiply them by the frame rate.
    constexpr std::int64_t p1080 = 1920LL * 1080, p2160 = 3840LL * 2160, p720 = 1280LL * 720;
    // The preset threshold sits at 1920 x 1080 x 30 = 62,208,000 pixels a second: that rate is
    // superfast, one pixel more is ultrafast. 720p60 (55,296,000) and 1080p24 (49,766,400) stay
    // superfast. 720p30 (27,648,000) at SmallerFile gets veryfast. One speed step turns 1080p30
    // ultrafast, and three steps from ultrafast stay there. The quality sets the rate factor
    // alone: Balanced 25, SmallerFile 30, Best 18, whatever the preset.
    const SoftwareCase cases[] = {
        {"1080p30 balanced: as always", VideoQuality::Balanced, p1080 * 30, 0, {"superfast", 25}},
        {"1080p30 smaller", VideoQuality::SmallerFile, p1080 * 30, 0, {"superfast", 30}},
        {"1080p30 best", VideoQuality::Best, p1080 * 30, 0, {"superfast", 18}},
        {"720p30 smaller has time for better compression",
         VideoQuality::SmallerFile,
         p720 * 30,
         0,
         {"veryfast", 30}},
        {"1080p60", VideoQuality::Balanced, p1080 * 60, 0, {"ultrafast", 25, true}},
        {"2160p30", VideoQuality::Balanced, p2160 * 30, 0, {"ultrafast", 25, true}},
        {"2160p30 best", VideoQuality::Best, p2160 * 30, 0, {"ultrafast", 18, true}},
        {"1080p30 where it fell behind before",
         VideoQuality::Balanced,
         p1080 * 30,
         1,
         {"ultrafast", 25, true}},
        {"nothing is faster than ultrafast",
         VideoQuality::Balanced,
         p2160 * 30,
         3,
         {"ultrafast", 25, true}},
        {"720p60 encodes fewer pixels than 1080p30",
         VideoQuality::Balanced,
         p720 * 60,
         0,
         {"superfast", 25}},
        {"1080p24", VideoQuality::Balanced, p1080 * 24, 0, {"superfast", 25}},
        {"just above 1080p30", VideoQuality::Balanced, p1080 * 30 + 1, 0, {"ultrafast", 25, true}},
        {"1080p60 best", VideoQuality::Best, p1080 * 60, 0, {"ultrafast", 18, true}},
        {"1080p60 smaller", VideoQuality::SmallerFile, p1080 * 60, 0, {"ultrafast", 30, true}},
        {"2160p60", VideoQuality::Balanced, p2160 * 60, 0, {"ultrafast", 25, true}},
    };
    // Each case is checked on its own, and the trace names it in a failure.
    for (const SoftwareCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SoftwareH264For(c.quality, c.pixelsPerSecond, c.speedSteps), c.expected);
    }
}

// The conversion from the screen's RGB runs on every core where the encoder has the least time,
// always with the cheaper colour reading.
TEST(VideoCaptureCommand, ConversionIsThreadedWhereTheEncoderIsFast) {
    // The filter gains ":threads=0" in the same rows that get ultrafast above: 1080p60, 2160p30
    // and a 1080p30 that fell behind. 720p30 and plain 1080p30 keep the single-thread filter.
    struct Case {
        const char* name;
        int width, height, rate, speedSteps;
        const char* filter;
    } const cases[] = {
        {"720p30", 1280, 720, 30, 0, "scale=flags=area+full_chroma_inp"},
        {"1080p30", 1920, 1080, 30, 0, "scale=flags=area+full_chroma_inp"},
        {"1080p30 that fell behind before", 1920, 1080, 30, 1,
         "scale=flags=area+full_chroma_inp:threads=0"},
        {"1080p60", 1920, 1080, 60, 0, "scale=flags=area+full_chroma_inp:threads=0"},
        {"2160p30", 3840, 2160, 30, 0, "scale=flags=area+full_chroma_inp:threads=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoCommandInput in;
        in.platform = Platform::Linux;
        // Only the monitor is set, and it is what the pixel rate is measured on here.
        in.monitor = {0, 0, c.width, c.height};
        in.frameRate = c.rate;
        in.speedSteps = c.speedSteps;
        in.outputPath = "/v/output.mp4";
        const Command command = VideoCaptureCommand(in);
        const auto filter = std::find(command.begin(), command.end(), "-vf");
        ASSERT_NE(filter, command.end());
        EXPECT_EQ(*(filter + 1), c.filter);
    }
}

// -framerate carries each offered rate into the Matroska grab. The GIF piece is always grabbed at
// "10", and CaptureRate gives GifFrameRate for GIF and the asked rate otherwise.
TEST(VideoCaptureCommand, FrameRateReachesTheGrabberButNotTheGifPiece) {
    for (int rate : FrameRates) {
        VideoCommandInput in;
        in.platform = Platform::Linux;
        in.monitor = {0, 0, 1280, 720};
        in.frameRate = rate;
        in.outputPath = "/v/output.mkv";
        const Command mkv = VideoCaptureCommand(in);
        const auto framerate = std::find(mkv.begin(), mkv.end(), "-framerate");
        ASSERT_NE(framerate, mkv.end());
        EXPECT_EQ(*(framerate + 1), std::to_string(rate));
        in.outputPath = "/v/video.nut";
        const Command piece = VideoCaptureCommand(in);
        EXPECT_EQ(*(std::find(piece.begin(), piece.end(), "-framerate") + 1), "10");
        EXPECT_EQ(CaptureRate("GIF", rate), GifFrameRate);
        EXPECT_EQ(CaptureRate("MKV", rate), rate);
    }
    // All monitors are measured by the desktop's size, not the primary monitor's.
    VideoCommandInput all;
    all.area = CaptureAreaChoice::AllMonitors;
    all.monitor = {0, 0, 1920, 1080};
    all.desktopPixels = 3840LL * 1080;
    // 3840 x 1080 x 30 = 124,416,000: the desktop's pixels times the default rate of 30, not the
    // monitor's 1920 x 1080.
    EXPECT_EQ(PixelRate(all), 3840LL * 1080 * 30);
}

TEST(VideoQualityName, NamesAndRatesReadBack) {
    // The name is parsed back with its first letter raised, which assumes it starts with a
    // lowercase letter.
    for (VideoQuality q : VideoQualities) {
        VideoQuality read = VideoQuality::Balanced;
        std::string upper(VideoQualityName(q));
        upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
        EXPECT_TRUE(ParseVideoQuality(upper, read));
        EXPECT_EQ(read, q);
    }
    // A failed parse must leave the out value alone: it starts at Best and must still be Best
    // afterwards.
    VideoQuality untouched = VideoQuality::Best;
    // Refused: empty, an unknown word, a trailing blank, and "smallerfile".
    for (const char* bad : {"", "high", "balanced ", "smallerfile"})
        EXPECT_FALSE(ParseVideoQuality(bad, untouched)) << bad;
    EXPECT_EQ(untouched, VideoQuality::Best);
    // An offered rate passes through. 0, 25, -30 and 2^40 fall back to CaptureFrameRate.
    EXPECT_EQ(OfferedFrameRate(60), 60);
    for (long long bad : {0LL, 25LL, -30LL, 1LL << 40})
        EXPECT_EQ(OfferedFrameRate(bad), CaptureFrameRate) << bad;
}

// On Windows each hardware encoder is just -c:v with its codec and -qp 0. Software adds nothing,
// since kH264 comes from the capture command itself.
TEST(EncoderPiece, WindowsPiecesAsStored) {
    using P = std::vector<std::string>;
    const std::pair<EncoderChoice, P> cases[] = {
        {EncoderChoice::Software, {}},
        {EncoderChoice::AMDh264, {"-c:v", "h264_amf", "-qp", "0"}},
        {EncoderChoice::AMDhevc, {"-c:v", "hevc_amf", "-qp", "0"}},
        {EncoderChoice::NVIDIAh264, {"-c:v", "h264_nvenc", "-qp", "0"}},
        {EncoderChoice::NVIDIAhevc, {"-c:v", "hevc_nvenc", "-qp", "0"}},
        {EncoderChoice::INTELh264, {"-c:v", "h264_qsv", "-qp", "0"}},
        {EncoderChoice::INTELhevc, {"-c:v", "hevc_qsv", "-qp", "0"}},
    };
    for (const auto& [encoder, piece] : cases) {
        EXPECT_EQ(EncoderPiece(Platform::Windows, encoder), piece) << static_cast<int>(encoder);
    }
}

// Only the value after -c:v is pinned. The Linux pieces may carry more words, such as the
// -vaapi_device option handled further down.
TEST(EncoderPiece, LinuxPiecesUseTheEncoderOfEachVendor) {
    struct Case {
        EncoderChoice encoder;
        const char* codec; // the value after -c:v, empty for software
    } const cases[] = {
        {EncoderChoice::Software, ""},
        {EncoderChoice::AMDh264, "h264_vaapi"},
        {EncoderChoice::AMDhevc, "hevc_vaapi"},
        {EncoderChoice::INTELh264, "h264_qsv"},
        {EncoderChoice::INTELhevc, "hevc_qsv"},
        {EncoderChoice::NVIDIAh264, "h264_nvenc"},
        {EncoderChoice::NVIDIAhevc, "hevc_nvenc"},
    };
    for (const auto& c : cases) {
        const auto piece = EncoderPiece(Platform::Linux, c.encoder);
        // Looked up before the software check, but only used for the hardware rows.
        const auto codec = std::find(piece.begin(), piece.end(), "-c:v");
        if (*c.codec == '\0') {
            EXPECT_TRUE(piece.empty());
            continue;
        }
        ASSERT_NE(codec, piece.end()) << c.codec;
        // Guards against "-c:v" being the last word before reading its value.
        ASSERT_NE(codec + 1, piece.end()) << c.codec;
        EXPECT_EQ(*(codec + 1), c.codec);
    }
}

// What ffmpeg prints when it could not make sense of the options, as opposed to failing to
// open hardware that this machine lacks.
std::string optionProblem(const std::string& output) {
    for (const char* marker :
         {"Unrecognized option", "not found", "has not been used for any stream",
          "Missing argument", "Error splitting the argument list", "Unknown encoder",
          "No such filter", "Invalid option", "Error parsing options"}) {
        const auto at = output.find(marker);
        if (at != std::string::npos) {
            // With no newline before the marker, begin is npos and the line starts at 0. The
            // length end - begin - 1 then wraps around to end, so the substring is still exactly
            // the first line.
            const auto begin = output.rfind('\n', at);
            const auto end = output.find('\n', at);
            return output.substr(begin == std::string::npos ? 0 : begin + 1,
                                 end == std::string::npos ? std::string::npos : end - begin - 1);
        }
    }
    return {};
}

CommandRun encodeTestPattern(const std::vector<std::string>& piece) {
    // A generated pattern of 0.2 s at 10 frames a second, so two 160x120 frames. -nostdin keeps
    // ffmpeg from reading the terminal.
    Command command{"ffmpeg",
                    "-hide_banner",
                    "-nostdin",
                    "-f",
                    "lavfi",
                    "-i",
                    "testsrc=duration=0.2:size=160x120:rate=10"};
    command.insert(command.end(), piece.begin(), piece.end());
    // The null muxer encodes and discards, so the pieces are run without writing any file.
    command.insert(command.end(), {"-f", "null", "-"});
    return runCommand(command);
}

TEST(EncoderPiece, LinuxPiecesParseWithTheInstalledEncoderProgram) {
    // The checker must recognise an option that the chosen encoder ignores.
    ASSERT_NE(optionProblem(encodeTestPattern({"-c:v", "h264_qsv", "-qp", "0"}).output), "");

    // Every encoder at every quality on Linux. Hardware runs may fail for want of a device, but
    // never because an option was misread.
    for (const auto& [encoder, quality] : everyEncoderAndQuality()) {
        auto piece = EncoderPiece(Platform::Linux, encoder, quality);
        SCOPED_TRACE(DisplayCommandLine(piece));
        const CommandRun whole = encodeTestPattern(piece);
        EXPECT_EQ(optionProblem(whole.output), "") << whole.output;
        // Only software must actually finish, since its encoder is always available where the
        // harness runs.
        if (encoder == EncoderChoice::Software) {
            EXPECT_EQ(whole.exitCode, 0) << whole.output;
        }
        // Without a VA-API device ffmpeg stops at the global device option, before it reads
        // the stream options; read those on their own as well.
        const auto device = std::find(piece.begin(), piece.end(), "-vaapi_device");
        if (device != piece.end()) {
            // Drops "-vaapi_device" and its value, so the run that follows gets far enough to
            // parse the stream options.
            piece.erase(device, device + 2);
            const CommandRun rest = encodeTestPattern(piece);
            EXPECT_EQ(optionProblem(rest.output), "") << rest.output;
        }
    }
}

// ------------------------------------------------------------------------------------------
// Microphone and merge commands

TEST(MicrophoneCommand, DeviceNameIsOneArgument) {
    const std::string mic = "/data/audio.mp3";
    // dshow takes "audio=" plus the device name as a single word, with its blanks, brackets and
    // non-ASCII kept. The sound is mono mp3 at 44.1 kHz and 320k, flushed per packet.
    EXPECT_EQ(MicrophoneCommand(Platform::Windows, "Mikrofon (Realtek® Audio)", mic),
              (Command{"ffmpeg", "-y", "-f", "dshow", "-i", "audio=Mikrofon (Realtek® Audio)",
                       "-c:a", "libmp3lame", "-ar", "44100", "-b:a", "320k", "-ac", "1",
                       "-flush_packets", "1", mic}));
    // Quotes inside the name are passed through unchanged. The output path's leading dash gets the
    // file: prefix.
    EXPECT_EQ(MicrophoneCommand(Platform::Windows, "Mic \"USB\"", "-audio.mp3"),
              (Command{"ffmpeg", "-y", "-f", "dshow", "-i", "audio=Mic \"USB\"", "-c:a",
                       "libmp3lame", "-ar", "44100", "-b:a", "320k", "-ac", "1", "-flush_packets",
                       "1", "file:-audio.mp3"}));
    // The pulse source's name is the input as it stands, with no prefix.
    EXPECT_EQ(MicrophoneCommand(Platform::Linux, "alsa_input.usb-Mic_1.analog-stereo", mic),
              (Command{"ffmpeg", "-y", "-f", "pulse", "-i", "alsa_input.usb-Mic_1.analog-stereo",
                       "-c:a", "libmp3lame", "-ar", "44100", "-b:a", "320k", "-ac", "1",
                       "-flush_packets", "1", mic}));
}

// The microphone encoder ended by its quit request, and killed: either way the file holds the
// sound up to about a second before the end (every packet goes to disk at once).
TEST(MicrophoneCommand, RecordsThePulseMicrophoneUntilQuitOrKill) {
    // Skips the test, with this message, when the harness's PulseAudio server is not running.
    BRELO_NEEDS_HARNESS(brelo::test::havePulse(),
                        "needs the private PulseAudio server (tools/with-harness.sh)");
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "quit request");
        brelo::test::TempDir dir;
        const fs::path mic = dir / "audio.mp3";
        // "default" is the name handed to pulse as the input.
        const Command command = MicrophoneCommand(Platform::Linux, "default", utf8(mic));
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args;
        for (std::size_t i = 1; i < command.size(); ++i) {
            args << QString::fromStdString(command[i]);
        }
        // Started directly rather than through runCommand, since this run must be stopped midway
        // and its standard input stays open for the quit key.
        process.start(QString::fromStdString(command.front()), args);
        ASSERT_TRUE(process.waitForStarted(10000));
        // Until the encoder reports three seconds taken in.
        QByteArray output;
        // Matches a reported time of 3 to 9 seconds, which is at least three seconds of sound
        // taken in.
        const QRegularExpression taken("time=00:00:0([3-9])");
        QElapsedTimer waited;
        waited.start();
        // Reads in one-second waits until the time shows, the encoder ends, or 30 s pass. The
        // assert that follows tells these apart.
        while (!taken.match(QString::fromLatin1(output)).hasMatch() &&
               process.state() == QProcess::Running && waited.elapsed() < 30000) {
            process.waitForReadyRead(1000);
            output += process.readAll();
        }
        ASSERT_TRUE(taken.match(QString::fromLatin1(output)).hasMatch()) << output.toStdString();
        if (killed) {
            process.kill();
        } else {
            // "q" is ffmpeg's interactive quit key. It lets the encoder finish the file. kill
            // gives it no chance.
            process.write("q\r\n");
        }
        ASSERT_TRUE(process.waitForFinished(15000)) << output.toStdString();
        const auto info = brelo::test::probeMedia(mic);
        ASSERT_TRUE(info.ok) << info.error.toStdString() << output.toStdString();
        EXPECT_EQ(info.audioStreams, 1);
        EXPECT_EQ(info.videoStreams, 0);
        // More than 2 s out of at least 3 s taken in: in either case at most about a second at the
        // end is lost.
        EXPECT_GT(info.durationSeconds, 2.0);
    }
}

// No platform or offsets given, so the plain table applies. Mic and system sound are mixed by amix
// with timestamps rebuilt from sample counts. One piece alone is added without a filter graph. No
// piece means the picture is only copied, with no audio codec.
TEST(MergeCommand, FourRowsByPiecesPresent) {
    const std::string v = "/d/video.mkv", m = "/d/audio.mp3", s = "/d/sysaudio.wav",
                      o = "/out/output.mkv";
    struct Case {
        std::string mic, sys;
        Command expected;
    } const cases[] = {
        {m,
         s,
         {"ffmpeg", "-y", "-i", v, "-i", m, "-i", s, "-filter_complex",
          "[1:a][2:a]amix=inputs=2:duration=longest,asetpts=N/SR/TB[a]", "-map", "0:v", "-map",
          "[a]", "-c:v", "copy", "-c:a", "aac", o}},
        {m, "", {"ffmpeg", "-y", "-i", v, "-i", m, "-c:v", "copy", "-c:a", "aac", o}},
        {"", s, {"ffmpeg", "-y", "-i", v, "-i", s, "-c:v", "copy", "-c:a", "aac", o}},
        {"", "", {"ffmpeg", "-y", "-i", v, "-c:v", "copy", o}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mic=" + c.mic + " sys=" + c.sys);
        EXPECT_EQ(MergeCommand(v, c.mic, c.sys, o), c.expected);
    }
}

TEST(MergeCommand, AudioCodecAndFinalOptionsFollowTheOutputContainer) {
    // The video's unknown ".x" extension shows that the output's extension alone picks the codec
    // and options.
    const std::string v = "/d/video.x", m = "/d/audio.mp3";
    // +faststart moves the MP4/MOV index to the front when the file is written.
    const Command faststart{"-movflags", "+faststart"};
    struct Case {
        const char* output;
        const char* audioCodec;
        Command finalOptions;
    } const cases[] = {
        {"/o/output.mp4", "aac", faststart}, {"/o/output.mov", "aac", faststart},
        {"/o/output.mkv", "aac", {}},        {"/o/output.flv", "aac", {}},
        {"/o/output.avi", "libmp3lame", {}}, {"/o/output.mpeg", "mp2", {}},
        {"/o/output.wmv", "wmav2", {}},
    };
    // MP4 and MOV take aac plus faststart. MKV and FLV take aac. AVI takes libmp3lame, MPEG mp2
    // and WMV wmav2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(MergeCommand(v, m, "", c.output),
                  cat({{"ffmpeg", "-y", "-i", v, "-i", m, "-c:v", "copy", "-c:a", c.audioCodec},
                       c.finalOptions,
                       {c.output}}));
        // Without audio the piece is copied into the final container.
        EXPECT_EQ(MergeCommand(v, "", "", c.output),
                  cat({{"ffmpeg", "-y", "-i", v, "-c:v", "copy"}, c.finalOptions, {c.output}}));
    }
}

// The GIF is drawn from the piece at 10 frames a second. Each frame gets a palette of its own
// (stats_mode=single, new=1), and only the changed rectangle is redrawn.
TEST(MergeCommand, GifIsMadeWithPalettesFromTheRecordingAndWithoutSound) {
    const Command expected{"ffmpeg",
                           "-y",
                           "-i",
                           "/d/video.nut",
                           "-vf",
                           "fps=10,split[frames][stats];"
                           "[stats]palettegen=stats_mode=single[palette];"
                           "[frames][palette]paletteuse=new=1:diff_mode=rectangle",
                           "/o/output.gif"};
    // Sound pieces given or not, the command is the same: they are never read.
    EXPECT_EQ(MergeCommand("/d/video.nut", "", "", "/o/output.gif"), expected);
    EXPECT_EQ(MergeCommand("/d/video.nut", "/d/audio.mp3", "/d/sysaudio.wav", "/o/output.gif"),
              expected);
}

TEST(MergeCommand, EveryPathIsProtectedFromBeingReadAsAnOption) {
    // All four paths start with "-", and each gets file:, inputs and output alike.
    EXPECT_EQ(
        MergeCommand("-v.mkv", "-m.mp3", "-s.wav", "-o.mkv"),
        (Command{"ffmpeg", "-y", "-i", "file:-v.mkv", "-i", "file:-m.mp3", "-i", "file:-s.wav",
                 "-filter_complex", "[1:a][2:a]amix=inputs=2:duration=longest,asetpts=N/SR/TB[a]",
                 "-map", "0:v", "-map", "[a]", "-c:v", "copy", "-c:a", "aac", "file:-o.mkv"}));
}

TEST(MergeCommand, WindowsDrivePathsPassUnchanged) {
    // Drive-letter paths are left alone on Windows. The .mp4 output brings aac and +faststart.
    const std::string v = R"(C:\Brelo\video.mp4)", s = R"(C:\Brelo\sysaudio.wav)",
                      o = R"(D:\Videos\output.mp4)";
    EXPECT_EQ(MergeCommand(v, "", s, o, Platform::Windows),
              (Command{"ffmpeg", "-y", "-i", v, "-i", s, "-c:v", "copy", "-c:a", "aac", "-movflags",
                       "+faststart", o}));
}

// Read from the cases: a leading "-" gets file: on both platforms. So does a colon behind a name
// with no blank or slash before it, as in "rec:<digits>/" or ":x/". A blank before the colon ("my
// videos:...") gets nothing. A dash after the start gets nothing. Drive letters get the prefix on
// Linux only, and the empty path stays empty.
TEST(EncoderPathArgument, OnlyAmbiguousPathsGetTheFileProtocol) {
    struct Case {
        std::string path, onLinux, onWindows;
    } const cases[] = {
        {"/home/ana/Videos/output.mp4", "/home/ana/Videos/output.mp4",
         "/home/ana/Videos/output.mp4"},
        {"output.mp4", "output.mp4", "output.mp4"},
        {"-rec/output.mp4", "file:-rec/output.mp4", "file:-rec/output.mp4"},
        {"-", "file:-", "file:-"},
        {"/tmp/-x/output.mp4", "/tmp/-x/output.mp4", "/tmp/-x/output.mp4"},
        {"rec:2024/output.mp4", "file:rec:2024/output.mp4", "file:rec:2024/output.mp4"},
        {":x/output.mp4", "file::x/output.mp4", "file::x/output.mp4"},
        {"my videos:2024/output.mp4", "my videos:2024/output.mp4", "my videos:2024/output.mp4"},
        {R"(C:\Videos\output.mp4)", R"(file:C:\Videos\output.mp4)", R"(C:\Videos\output.mp4)"},
        {"c:/Videos/output.mp4", "file:c:/Videos/output.mp4", "c:/Videos/output.mp4"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncoderPathArgument(c.path, Platform::Linux), c.onLinux) << c.path;
        EXPECT_EQ(EncoderPathArgument(c.path, Platform::Windows), c.onWindows) << c.path;
    }
}

TEST(EncoderPathArgument, RealEncoderWritesIntoAFolderThatLooksLikeAProtocol) {
    brelo::test::TempDir dir;
    // A folder whose name, before its colon, reads like a protocol name.
    fs::create_directory(dir / "rec:2024");
    const Command command{"ffmpeg",
                          "-hide_banner",
                          "-nostdin",
                          "-f",
                          "lavfi",
                          "-i",
                          "testsrc=duration=0.3:size=64x48:rate=10",
                          EncoderPathArgument("rec:2024/clip.mkv")};
    // Run from the temporary folder, so the output path stays relative and only the file: prefix
    // keeps ffmpeg from taking "rec" for a protocol.
    const CommandRun run = runCommand(command, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(fs::is_regular_file(dir / "rec:2024" / "clip.mkv")) << run.output;
}

// ------------------------------------------------------------------------------------------
// Output paths

TEST(VideoOutputPath, ProbeVideoPieceAndOutput) {
    // Ends with "/", so the data folder is joined to the name without an added separator.
    const std::string data = "/home/ana/.config/CORVANE/Brelo Screen Recorder/";
    const std::string folder = "/home/ana/Desktop/Brelo Videos";
    // The host's separator, as a one-character string.
    const std::string sep(1, HostPathSeparator);
    // A probe goes to the data folder as .mp4 whatever the format. Here the MKV and MPEG rows
    // named "video" go to the data folder too, while "output" as MP4 or WMV goes to the typed
    // folder behind a separator.
    struct Case {
        bool probe;
        const char* base;
        const char* format;
        std::string expected;
    } const cases[] = {
        {true, "test", "MKV", data + "test.mp4"},
        {true, "test", "GIF", data + "test.mp4"},
        {false, "video", "MKV", data + "video.mkv"},
        {false, "video", "MPEG", data + "video.mpeg"},
        {false, "output", "MP4", folder + sep + "output.mp4"},
        {false, "output", "WMV", folder + sep + "output.wmv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VideoOutputPath(c.probe, data, folder, c.base, c.format), c.expected)
            << c.base << " " << c.format;
    }
    // The typed folder is used as it is, even with a separator of its own at the end.
    EXPECT_EQ(VideoOutputPath(false, data, folder + sep, "output", "FLV"),
              folder + sep + sep + "output.flv");
}

// " (n)" goes before the last extension. Numbering starts at 2, the first free number is taken so
// gaps are reused, and only regular files count as taken. The stem of the given path is kept, so
// "output.mp4" with (2) taken leads to "output (3).mp4".
TEST(MakeUniqueFileName, FirstFreeVariantBeforeTheExtension) {
    brelo::test::TempDir dir;
    const fs::path videos = dir / "Videos";
    fs::create_directory(videos);
    fs::create_directory(dir / "my.folder");
    // The non-ASCII folder, made through u8 so its bytes are read as UTF-8.
    fs::create_directory(u8(utf8(dir.path()) + "/Ünïcødé 録画"));

    struct Case {
        const char* name;
        std::vector<std::string> files;   // existing files, relative to dir
        std::vector<std::string> folders; // existing folders, relative to dir
        std::string path;                 // relative to dir
        std::string expected;
    } const cases[] = {
        {"free name", {}, {}, "Videos/output.mp4", "Videos/output.mp4"},
        {"taken once", {"Videos/output.mp4"}, {}, "Videos/output.mp4", "Videos/output (2).mp4"},
        {"taken twice: the stem of the given path, counting on",
         {"Videos/output.mp4", "Videos/output (2).mp4"},
         {},
         "Videos/output.mp4",
         "Videos/output (3).mp4"},
        {"a gap is reused",
         {"Videos/output.mp4", "Videos/output (3).mp4"},
         {},
         "Videos/output.mp4",
         "Videos/output (2).mp4"},
        {"a folder of that name blocks nothing",
         {},
         {"Videos/output.mp4"},
         "Videos/output.mp4",
         "Videos/output.mp4"},
        {"a folder blocks nothing further on",
         {"Videos/output.mp4"},
         {"Videos/output (2).mp4"},
         "Videos/output.mp4",
         "Videos/output (2).mp4"},
        {"no extension", {"Videos/output"}, {}, "Videos/output", "Videos/output (2)"},
        {"dotted folder, no extension",
         {"my.folder/output"},
         {},
         "my.folder/output",
         "my.folder/output (2)"},
        {"dotted folder with extension",
         {"my.folder/output.mkv"},
         {},
         "my.folder/output.mkv",
         "my.folder/output (2).mkv"},
        {"only the last dot starts the extension",
         {"Videos/clip.final.mp4"},
         {},
         "Videos/clip.final.mp4",
         "Videos/clip.final (2).mp4"},
        {"non-ASCII names",
         {"Ünïcødé 録画/録画.mp4"},
         {},
         "Ünïcødé 録画/録画.mp4",
         "Ünïcødé 録画/録画 (2).mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Paths are built as UTF-8 text, as the recorder hands them over.
        const std::string root = utf8(dir.path()) + "/";
        for (const auto& f : c.files) {
            touch(u8(root + f));
        }
        for (const auto& f : c.folders) {
            fs::create_directory(u8(root + f));
        }
        // The result keeps the given path's form, with only the file name changed.
        EXPECT_EQ(MakeUniqueFileName(root + c.path), root + c.expected);
        // Each case's files and folders are removed again, so later cases start from the same
        // empty folders.
        for (const auto& f : c.files) {
            fs::remove(u8(root + f));
        }
        for (const auto& f : c.folders) {
            fs::remove(u8(root + f));
        }
    }
}

TEST(MakeUniqueFileName, LinksCountAsTheirTarget) {
    brelo::test::TempDir dir;
    fs::create_directory(dir / "folder");
    touch(dir / "file");
    // A link to a folder, whose name ends in .mp4.
    fs::create_directory_symlink(dir / "folder", dir / "to-folder.mp4");
    fs::create_symlink(dir / "file", dir / "to-file.mp4");
    // A dangling link would send the encoder's output to wherever it points.
    fs::create_symlink(dir / "nowhere", dir / "dangling.mp4");
    const std::string root = utf8(dir.path()) + "/";
    // A link to a folder is not taken, just like a real folder.
    EXPECT_EQ(MakeUniqueFileName(root + "to-folder.mp4"), root + "to-folder.mp4");
    // A link to a file counts as a taken file.
    EXPECT_EQ(MakeUniqueFileName(root + "to-file.mp4"), root + "to-file (2).mp4");
    // A dangling link counts as taken too, so the encoder never writes to where it points.
    EXPECT_EQ(MakeUniqueFileName(root + "dangling.mp4"), root + "dangling (2).mp4");
}

TEST(MakeUniqueFileName, ControlCharactersAreRefused) {
    for (const std::string& path :
         {std::string("/tmp/out\x01put.mp4"), std::string("/tmp/Vid\neos/output.mp4"),
          std::string("/tmp/out\tput.mp4"), std::string("/tmp/out\0put.mp4", 16)}) {
        try {
            MakeUniqueFileName(path);
            // Reached only when MakeUniqueFileName returned instead of throwing.
            ADD_FAILURE() << "no error for " << DisplayCommandLine({path});
        } catch (const std::invalid_argument& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("Invalid path"), std::string::npos) << message;
            // The message must not carry the control characters, so it stays on one line wherever
            // it is shown.
            EXPECT_EQ(message.find_first_of("\n\t\r"), std::string::npos) << message;
        }
    }
}

TEST(DisplayCommandLine, QuotesArgumentsWithBlanksOrQuotes) {
    // Words with blanks or quotes are wrapped in double quotes, and inner quotes get a backslash.
    // "[a]" stays bare, and an empty word shows as "".
    EXPECT_EQ(DisplayCommandLine({"ffmpeg", "-i", "/tmp/My Videos/video.mkv", "-map", "[a]",
                                  "say \"hi\"", "", "/tmp/out.mp4"}),
              R"(ffmpeg -i "/tmp/My Videos/video.mkv" -map [a] "say \"hi\"" "" /tmp/out.mp4)");
    // A newline is written as \x0A, so the command shows on one line.
    EXPECT_EQ(DisplayCommandLine({"ffmpeg", "a\nb"}), "ffmpeg a\\x0Ab");
    EXPECT_EQ(DisplayCommandLine({}), "");
}

// What the software encoder's arguments make of a screen's RGB picture: H.264 that every player
// opens (High profile, 4:2:0), tagged with the conversion it went through.
TEST(SoftwareH264, MakesA420HighProfileFileTaggedWithItsColours) {
    // Fails at once if the slice taken from the capture command lost the encoder.
    ASSERT_NE(std::find(kH264.begin(), kH264.end(), "libx264"), kH264.end())
        << "no software encoder piece found";
    brelo::test::TempDir dir;
    const std::string file = utf8(dir / "software.mkv");
    // bgr0 makes the pattern a 32-bit RGB picture, as a screen grab hands it over. It is 1 s at 30
    // frames a second, 320x240.
    QStringList args{"-hide_banner", "-nostdin",
                     "-f",           "lavfi",
                     "-i",           "testsrc=duration=1:size=320x240:rate=30,format=bgr0"};
    for (const std::string& word : kH264)
        args << QString::fromStdString(word);
    args << QString::fromStdString(file);
    const auto made = brelo::test::runProgram("ffmpeg", args);
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    const auto probed = brelo::test::runProgram(
        "ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name,profile,pix_fmt,color_space,color_primaries,color_transfer,"
                    "color_range",
                    "-of", "default=noprint_wrappers=1", QString::fromStdString(file)});
    ASSERT_EQ(probed.exitCode, 0) << probed.output.toStdString();
    // Lines are trimmed to shed carriage returns and sorted, so the check does not hang on
    // ffprobe's field order.
    QStringList fields = probed.output.split('\n', Qt::SkipEmptyParts);
    for (QString& field : fields)
        field = field.trimmed();
    fields.sort();
    // 4:2:0 in High profile, limited ("tv") range, with the colour space, primaries and transfer
    // the conversion writes in.
    EXPECT_EQ(fields.join(' ').toStdString(),
              "codec_name=h264 color_primaries=bt709 color_range=tv color_space=smpte170m "
              "color_transfer=iec61966-2-1 pix_fmt=yuv420p profile=High");
}

// ------------------------------------------------------------------------------------------
// The merge command run by the real encoder into a folder whose name holds everything that a
// re-split command line would break on.

class MergeIntoAwkwardFolder : public ::testing::Test {
protected:
    // A leading dash, double quotes, blanks and non-ASCII letters: each would break a command line
    // that gets joined and split again.
    static constexpr const char* kFolder = "-\"Mein Ordner\" Ünïcødé 録画";

    // Three inputs: 1 s of 160x120 video at 10 frames a second, 1 s of a 440 Hz mono mp3, and 1.5
    // s of an 880 Hz wav.
    void SetUp() override {
        // Built from UTF-8 bytes through u8, so the non-ASCII part of the name comes through
        // unchanged.
        m_folder = u8(utf8(m_dir.path()) + "/" + kFolder);
        fs::create_directory(m_folder);
        make({"-f", "lavfi", "-i", "testsrc=duration=1:size=160x120:rate=10", "-c:v", "libx264",
              "-pix_fmt", "yuv420p"},
             "video.mkv");
        make({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "libmp3lame"},
             "audio.mp3");
        make({"-f", "lavfi", "-i", "sine=frequency=880:duration=1.5", "-c:a", "pcm_s16le"},
             "sysaudio.wav");
    }

    // The output path, in the awkward folder, goes last. A failed encode records a fatal failure
    // and leaves only this helper. In SetUp that keeps the test body from running.
    void make(QStringList args, const std::string& name) {
        args.prepend("-nostdin");
        args.prepend("-hide_banner");
        args << QString::fromStdString(utf8(m_folder / name));
        const auto result = brelo::test::runProgram("ffmpeg", args);
        ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    }

    // File names only, as UTF-8, compared as a set whatever the order they were listed in.
    std::set<std::string> folderContents() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            names.insert(utf8(entry.path().filename()));
        }
        return names;
    }

    // The temporary root. m_folder is its only entry, as the last check of
    // EveryRowWritesTheExactFileName asserts.
    brelo::test::TempDir m_dir;
    fs::path m_folder;
};

// The picture decides the length: a sound piece that ended early is padded with silence, a
// longer one trimmed, and the microphone joins the system sound's stereo in the middle.
TEST_F(MergeIntoAwkwardFolder, SoundIsFittedToThePictureAndKeepsTheSystemSoundsChannels) {
    // A 3 s picture. The sound pieces are 1 s, 1.5 s, or 5 s and stereo (below), so some must be
    // padded and others cut.
    make({"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=10", "-c:v", "libx264",
          "-pix_fmt", "yuv420p"},
         "long video.mkv");
    make({"-f", "lavfi", "-i", "sine=frequency=880:duration=5", "-ac", "2", "-c:a", "pcm_s16le"},
         "long sysaudio.wav");
    struct Case {
        const char* mic;
        const char* sys;
        // Channels expected in the output: 1 for the mono mic alone, 2 whenever the stereo system
        // sound is in, and 1 for mic plus the mono 1.5 s wav.
        int channels;
    } const cases[] = {{"audio.mp3", "", 1},
                       {"", "long sysaudio.wav", 2},
                       {"audio.mp3", "long sysaudio.wav", 2},
                       {"audio.mp3", "sysaudio.wav", 1}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "fitted " + std::to_string(++n) + ".mkv";
        SCOPED_TRACE(name);
        // The microphone starts 0.5 s late (adelay), and videoSeconds 3.0 fits every mix to 3 s.
        AudioOffsets o{true, 0.5, 0.0};
        o.videoSeconds = 3.0;
        o.sysChannels = c.channels;
        // An empty name stays empty, so MergeCommand leaves that piece out.
        const auto in = [&](const char* piece) {
            return *piece ? utf8(m_folder / piece) : std::string();
        };
        const Command command = MergeCommand(utf8(m_folder / "long video.mkv"), in(c.mic),
                                             in(c.sys), utf8(m_folder / name), Platform::Linux, o);
        const CommandRun run = runCommand(command);
        ASSERT_EQ(run.exitCode, 0) << DisplayCommandLine(command) << "\n" << run.output;
        const auto stream = [&](const char* entries) {
            return brelo::test::runProgram("ffprobe",
                                           {"-v", "error", "-select_streams", "a:0",
                                            "-show_entries", entries, "-of", "csv=p=0",
                                            QString::fromStdString(utf8(m_folder / name))})
                .output.trimmed();
        };
        const auto info = brelo::test::probeMedia(m_folder / name);
        ASSERT_TRUE(info.ok) << info.error.toStdString();
        EXPECT_EQ(info.videoStreams, 1);
        EXPECT_NEAR(info.durationSeconds, 3.0, 0.1);
        // Matroska keeps a stream's length as a tag.
        const QString audioLength = stream("stream_tags=DURATION");
        const QStringList hms = audioLength.split(':');
        ASSERT_EQ(hms.size(), 3) << audioLength.toStdString();
        EXPECT_NEAR(hms[1].toDouble() * 60 + hms[2].toDouble(), 3.0, 0.1);
        // The channel count shows the mix kept the system sound's layout and did not fold it down.
        EXPECT_EQ(stream("stream=channels").toInt(), c.channels);
    }
}

TEST_F(MergeIntoAwkwardFolder, EveryRowWritesTheExactFileName) {
    struct Case {
        bool mic, sys;
        int audioStreams;
    } const cases[] = {{true, true, 1}, {true, false, 1}, {false, true, 1}, {false, false, 0}};

    // Counts on across both passes, so each of the eight outputs gets a name of its own.
    int n = 0;
    for (bool relative : {false, true}) {
        // Relative paths start with "-", which the encoder would otherwise take for an option.
        const std::string base = relative ? std::string(kFolder) : utf8(m_folder);
        const fs::path workingDir = relative ? m_dir.path() : fs::path();
        for (const auto& c : cases) {
            const std::string name = "output " + std::to_string(++n) + ".mp4";
            SCOPED_TRACE((relative ? "relative " : "absolute ") + name);
            // Default platform and offsets: the plain table, with no padding, so the mix runs as
            // long as its longer input.
            const Command command =
                MergeCommand(base + "/video.mkv", c.mic ? base + "/audio.mp3" : "",
                             c.sys ? base + "/sysaudio.wav" : "", base + "/" + name);
            const CommandRun run = runCommand(command, workingDir);
            EXPECT_EQ(run.exitCode, 0) << DisplayCommandLine(command) << "\n" << run.output;

            // The expected name is looked for as UTF-8, so a misencoded or re-split name counts as
            // missing.
            const fs::path written = m_folder / u8(name);
            ASSERT_TRUE(fs::is_regular_file(written)) << run.output;
            const auto info = brelo::test::probeMedia(written);
            ASSERT_TRUE(info.ok) << info.error.toStdString();
            EXPECT_EQ(info.videoStreams, 1);
            EXPECT_EQ(info.audioStreams, c.audioStreams);
            EXPECT_EQ(info.width, 160);
            // The 1.5 s system sound outlasts the 1 s mic, so the mix is longer than 1.3 s.
            if (c.mic && c.sys) {
                // The mix lasts as long as the longer piece.
                EXPECT_GT(info.durationSeconds, 1.3);
            }
        }
    }
    // Nothing was written under any other name, in the folder or beside it.
    std::set<std::string> expected{"video.mkv", "audio.mp3", "sysaudio.wav"};
    for (int i = 1; i <= n; ++i) {
        expected.insert("output " + std::to_string(i) + ".mp4");
    }
    // Only the three inputs and the eight outputs. A path split at a blank or quote would have
    // left other names here.
    EXPECT_EQ(folderContents(), expected);
    // The root holds the awkward folder and nothing else, so no relative run wrote beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 1);
}

// From the cases: each known free space must be at least R. The output disk must also keep R after
// the coming piece, so R + 100 with a piece of 100 passes and 101 fails. -1 is not held against
// going on ({-1, -1, 2^40} passes), but a known short side still stops it: {R - 1, -1} and {-1, R
// + 5} with a piece of 6.
TEST(RoomToGoOn, TheOutputDiskKeepsRoomForTheFinalFileAndBothKeepTheReserve) {
    constexpr std::int64_t R = DiskReserveBytes;
    struct Case {
        std::int64_t pieces, output, piece;
        bool goOn;
    } const cases[] = {
        {R, R, 0, true},         {R - 1, R, 0, false},     {R, R - 1, 0, false},
        {R, R + 100, 100, true}, {R, R + 100, 101, false}, {-1, -1, 1LL << 40, true},
        {R - 1, -1, 0, false},   {-1, R + 5, 6, false},    {1LL << 40, 1LL << 40, 1 << 20, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoomToGoOn(c.pieces, c.output, c.piece), c.goOn)
            << c.pieces << " " << c.output << " " << c.piece;
}

} // namespace

// Portal when a Wayland display is set, or when the session type says wayland in any letter case,
// even with an X display beside it. X11Grab only with an X display in a non-Wayland session. None
// without either: "tty" alone or nothing at all.
TEST(ChooseScreenBackEnd, AWaylandSessionIsSharedByTheDesktopEvenUnderXWayland) {
    struct Case {
        const char* wayland;
        const char* sessionType;
        const char* x11;
        ScreenBackEnd expected;
    } const cases[] = {
        {"wayland-0", "wayland", "", ScreenBackEnd::Portal},
        {"wayland-0", "", ":0", ScreenBackEnd::Portal}, // XWayland beside the compositor
        {"", "wayland", ":0", ScreenBackEnd::Portal},   // only the session says so
        {"", "Wayland", "", ScreenBackEnd::Portal},
        {"", "x11", ":0", ScreenBackEnd::X11Grab},
        {"", "", ":99", ScreenBackEnd::X11Grab},
        {"", "tty", "", ScreenBackEnd::None},
        {"", "", "", ScreenBackEnd::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wayland) + "|" + c.sessionType + "|" + c.x11);
        EXPECT_EQ(ChooseScreenBackEnd(c.wayland, c.sessionType, c.x11), c.expected);
    }
}

// The same input once as a grab and once fed, compared word for word.
TEST(VideoCaptureCommand, FedFramesAreReadFromDescriptorThreeWithTheSameEncoding) {
    for (const char* output : {"/v/output.mp4", "/v/video.nut"}) {
        SCOPED_TRACE(output);
        VideoCommandInput in;
        in.platform = Platform::Linux;
        // The fed frames come already cropped, so the region adds no grab options. Its 333x222
        // size is not the pipe's 640x360.
        in.area = CaptureAreaChoice::Region; // already cropped by the feeder: no grab options
        in.region = {10, 20, 333, 222};
        in.durationSeconds = 5;
        in.outputPath = output;
        const Command grabbed = VideoCaptureCommand(in);
        // The pipe's frame size and pixel format are what the black-frame input below repeats.
        in.framePipe = FramePipeInput{640, 360, "rgb0"};
        const Command fed = VideoCaptureCommand(in);
        const bool gif = std::string(output).ends_with(".nut");
        // Matroska read from descriptor 3 ("pipe:3") replaces the grab's input options entirely.
        const Command input{"ffmpeg", "-y", "-f", "matroska", "-i", "pipe:3"};
        ASSERT_GT(fed.size(), input.size());
        EXPECT_EQ(Command(fed.begin(), fed.begin() + static_cast<long>(input.size())), input);
        // Encoder, container options, time limit and file as for a grab, the times the frames
        // were shown kept as a grab's are, and the GIF's piece in its own rate.
        const auto grabbedInput = std::find(grabbed.begin(), grabbed.end(), "-i");
        ASSERT_NE(grabbedInput, grabbed.end());
        // Everything after the grab's input: encoder, container options, time limit and path.
        const Command grabEncoding(grabbedInput + 2, grabbed.end());
        // The MP4 keeps frame times through -fps_mode, while the GIF piece sets the fixed rate -r
        // instead.
        EXPECT_EQ(std::find(grabEncoding.begin(), grabEncoding.end(), "-fps_mode") !=
                      grabEncoding.end(),
                  !gif);
        EXPECT_EQ(std::find(grabEncoding.begin(), grabEncoding.end(), "-r") != grabEncoding.end(),
                  gif);
        // After its own input, the fed command must equal the grab's tail exactly.
        EXPECT_EQ(Command(fed.begin() + static_cast<long>(input.size()), fed.end()), grabEncoding);

        // The encoder probe's black frames of the same size stand in for the fed ones.
        in.framePipe->blackFrames = true;
        const Command black = VideoCaptureCommand(in);
        // A lavfi colour source in the pipe's size and pixel format, at 30 frames a second, or 10
        // for the GIF piece.
        const Command blackInput{
            "ffmpeg",
            "-y",
            "-f",
            "lavfi",
            "-i",
            std::string("color=c=black:s=640x360:r=") + (gif ? "10" : "30") + ",format=rgb0"};
        ASSERT_GT(black.size(), blackInput.size());
        EXPECT_EQ(Command(black.begin(), black.begin() + static_cast<long>(blackInput.size())),
                  blackInput);
        // Only the input differs. The encoding that follows is the fed command's.
        EXPECT_EQ(Command(black.begin() + static_cast<long>(blackInput.size()), black.end()),
                  Command(fed.begin() + static_cast<long>(input.size()), fed.end()));
    }
}

TEST(JoinCommand, EachStretchsSoundIsFittedToItsOwnPictureAndJoinedInOrder) {
    // Stretch one: video and mic, with the mic 0.05 s late and 2.0 s of picture.
    JoinStretch first{"/p/video.mkv", "/p/audio.mp3", "", {true, 0.05, 0, 2.0, 0}};
    // Stretch two: no sound, 1.5 s of picture, and a trailing 2.25 that becomes its outpoint in
    // the list.
    JoinStretch second{"/p/it's (2).mkv", "", "", {true, 0, 0, 1.5, 0}, 2.25};
    // Each file gets file: and single quotes, with an inner quote written as '\''. Durations have
    // six decimals, and only the second stretch gets an outpoint.
    EXPECT_EQ(JoinList({first, second}),
              "ffconcat version 1.0\n"
              "file 'file:/p/video.mkv'\nduration 2.000000\n"
              "file 'file:/p/it'\\''s (2).mkv'\nduration 1.500000\noutpoint 2.250000\n");
    const Command c = JoinCommand("/p/list", {first, second}, true, "/o/out.mp4", Platform::Linux);
    // The graph is the word after -filter_complex.
    const std::string graph = c[std::find(c.begin(), c.end(), "-filter_complex") - c.begin() + 1];
    // The second stretch lost its sound: it is silent for exactly its picture's length.
    EXPECT_EQ(graph, "[1:a]adelay=delays=50:all=1[s1a1];"
                     "[s1a1]apad=whole_dur=2.000000,atrim=end=2.000000[s1out];"
                     "anullsrc=channel_layout=stereo:sample_rate=48000,atrim=end=1.500000"
                     "[s2silence];[s1out][s2silence]concat=n=2:v=0:a=1[a]");
    // The concat demuxer reads the list with -safe 0, which lets it take any path. After the list
    // come only the sound inputs that exist: here the one mic.
    EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 10),
              (std::vector<std::string>{"ffmpeg", "-y", "-f", "concat", "-safe", "0", "-i",
                                        "/p/list", "-i", "/p/audio.mp3"}));
    EXPECT_EQ(c.back(), "/o/out.mp4");
    // The .mp4 output still gets +faststart.
    EXPECT_NE(std::find(c.begin(), c.end(), "+faststart"), c.end());
    // A GIF holds no sound, and without sound the picture is only copied.
    const Command gif = JoinCommand("/p/list", {first, second}, true, "/o/out.gif");
    EXPECT_EQ(std::find(gif.begin(), gif.end(), "-filter_complex"), gif.end());
    const Command silent = JoinCommand("/p/list", {first}, false, "/o/out.mkv");
    // Eight words precede this: ffmpeg, -y, -f concat, -safe 0, -i and the list. With no sound the
    // picture is only copied, and there is no filter graph.
    EXPECT_EQ(std::vector<std::string>(silent.begin() + 8, silent.end()),
              (std::vector<std::string>{"-map", "0:v", "-c:v", "copy", "/o/out.mkv"}));
}

TEST(PieceTimingReader, MeasuresFromTheFirstFrameToTheEndOfTheLast) {
    // Reads ffmpeg's per-packet lines: stream, decoding time, presentation time, duration, size
    // and hash, counted in the time base from the "#tb" line.
    PieceTimingReader r;
    for (const char* line : {"#software: Lavf59.27.100", "#tb 0: 1/1000", "#media_type 0: video",
                             "0,       1000,       1000,       33,     2535, 0xe72e8ff0",
                             "0,       1033,       1033,       33,       56, 0x45ec16ae, F=0x0",
                             "0,       2967,       2967,       33,      177, 0x882954f2, F=0x0"})
        r.feed(line);
    EXPECT_EQ(r.packets(), 3);
    // With a 1/1000 base, the first frame is at 1000 and the last ends at 2967 + 33 = 3000, so 3.0
    // - 1.0 = 2.0 s.
    EXPECT_DOUBLE_EQ(r.seconds(0.1), 2.0);
    EXPECT_DOUBLE_EQ(r.firstSeconds(), 1.0);
    // A last packet without a duration lasts a frame.
    r.feed("0,       3100,       3100,        0,      177, 0x882954f2, F=0x0");
    // A zero duration counts as the 0.1 s frame passed in: 3.100 + 0.1 - 1.0 = 2.2 s.
    EXPECT_DOUBLE_EQ(r.seconds(0.1), 2.2);
    // With no packets read, the length is 0.
    EXPECT_EQ(PieceTimingReader{}.seconds(0.1), 0.0);
    // Packets stamped with their decoding time only (AVI, MPEG).
    PieceTimingReader avi;
    for (const char* line :
         {"#tb 0: 1/30", "0,          0, -9223372036854775808,        1,      777",
          "0,         29, -9223372036854775808,        1,       21"})
        avi.feed(line);
    // The presentation column holds ffmpeg's no-time value, so the decoding times are used: (29 +
    // 1) / 30 - 0 = 1.0 s.
    EXPECT_DOUBLE_EQ(avi.seconds(0.1), 1.0);
}
