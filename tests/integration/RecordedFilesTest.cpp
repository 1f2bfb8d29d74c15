// Recordings made with the capture and merge commands by the real encoder, on an X server of
// the test's own, judged as a player judges them: does the file open, does it decode whole, how
// sharp is a still page, and how much of it is left when the encoder is killed.
#include "recording/CaptureCommands.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace brelo::test {
namespace {

constexpr int PageWidth = 1280;
constexpr int PageHeight = 720;
const char* const Formats[] = {"MP4", "MOV", "MKV", "FLV", "AVI", "MPEG", "WMV", "GIF"};

QString q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

QStringList arguments(const Command& command) {
    QStringList args;
    for (std::size_t i = 1; i < command.size(); ++i) {
        args << QString::fromStdString(command[i]);
    }
    return args;
}

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// An X server of our own at the page's size, so that no window of another test lands in the
// picture and the root window can show the page.
class PrivateDisplay {
public:
    PrivateDisplay() {
        // Xvfb picks a free display and writes its number to the given descriptor: our stdout.
        m_server.start("Xvfb", {"-displayfd", "1", "-screen", "0",
                                QString("%1x%2x24").arg(PageWidth).arg(PageHeight), "-nolisten",
                                "tcp", "-noreset"});
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(20000)) {
            number += m_server.readAllStandardOutput();
        }
        if (number.trimmed().isEmpty()) {
            m_error = "Xvfb did not report a display: " + m_server.readAllStandardError();
            return;
        }
        m_name = ":" + QString::fromUtf8(number.trimmed());
    }
    ~PrivateDisplay() {
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    bool ok() const { return !m_name.isEmpty(); }
    const QString& name() const { return m_name; }
    const QByteArray& error() const { return m_error; }

    // Sets the picture as the root window's background, where every grab sees it.
    RunResult showOnRoot(const fs::path& picture) const {
        QProcess show;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_name);
        show.setProcessEnvironment(env);
        show.setProcessChannelMode(QProcess::MergedChannels);
        show.start("display", {"-window", "root", q(picture)});
        RunResult result;
        if (show.waitForFinished(30000)) {
            result.exitCode = show.exitCode();
        }
        result.output = QString::fromUtf8(show.readAll());
        return result;
    }

private:
    QProcess m_server;
    QString m_name;
    QByteArray m_error;
};

// A capture command running, with what its output told so far.
class RunningCapture {
public:
    explicit RunningCapture(const Command& command) {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QString::fromStdString(command.front()), arguments(command));
    }
    ~RunningCapture() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Reads the encoder's output until its progress line reports `seconds` of media written.
    bool waitForMedia(double seconds, int timeoutMs = 60000) {
        QElapsedTimer waited;
        waited.start();
        while (m_mediaSeconds < seconds && waited.elapsed() < timeoutMs) {
            if (!m_process.waitForReadyRead(1000) && m_process.state() == QProcess::NotRunning) {
                break;
            }
            read();
        }
        return m_mediaSeconds >= seconds;
    }

    // "q" as the recorder sends it, then the wait for the file to be closed.
    bool quit(int timeoutMs = 60000) {
        m_process.write("q\r\n");
        const bool ended = m_process.waitForFinished(timeoutMs);
        read();
        return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    // SIGKILL; returns the wall-clock moment of the kill in seconds since the epoch.
    double kill() {
        read();
        const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        m_process.kill();
        m_process.waitForFinished(10000);
        return now;
    }

    // The grab's "start:", the wall-clock stamp of its first frame (x11grab stamps frames with
    // the wall clock).
    std::optional<double> grabStart() const {
        static const QRegularExpression start(R"(start: (\d+\.\d+))");
        const auto m = start.match(QString::fromUtf8(m_output));
        if (!m.hasMatch()) {
            return std::nullopt;
        }
        return m.captured(1).toDouble();
    }
    const QByteArray& output() const { return m_output; }

private:
    void read() {
        m_output += m_process.readAll();
        static const QRegularExpression time(R"(time=(\d+):(\d+):(\d+\.\d+))");
        auto matches = time.globalMatch(QString::fromUtf8(m_output.right(400)));
        while (matches.hasNext()) {
            const auto m = matches.next();
            m_mediaSeconds = m.captured(1).toDouble() * 3600 + m.captured(2).toDouble() * 60 +
                             m.captured(3).toDouble();
        }
    }

    QProcess m_process;
    QByteArray m_output;
    double m_mediaSeconds = 0;
};

// The time stamps of every frame a decoder gets out of the file, in seconds.
std::vector<double> decodedFrameTimes(const fs::path& file) {
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "frame=best_effort_timestamp_time", "-of", "csv=p=0", q(file)});
    probe.waitForFinished(120000);
    std::vector<double> times;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        bool ok = false;
        const double t = line.trimmed().replace(",", "").toDouble(&ok);
        if (ok) {
            times.push_back(t);
        }
    }
    return times;
}

// The whole file through the decoder, as a player would read it: errors and exit code.
RunResult decodeWhole(const fs::path& file) {
    // Every frame at its own time: a recording keeps its frames' grab times, two of which may lie
    // within one 1/30 s step, and the null output would otherwise complain of its own rounding.
    return runProgram("ffmpeg",
                      {"-v", "error", "-nostdin", "-i", q(file), "-fps_mode", "passthrough",
                       "-enc_time_base:v", "-1", "-f", "null", "-"},
                      120000);
}

// The frame `seconds` into the file against the picture, both cut by `area` (a crop, or
// nothing) and made RGB, measured by ffmpeg's `metric` filter: its figure over all planes
// ("inf" counts as 100), negative when nothing was measured.
double compareWithPicture(const fs::path& file, const fs::path& picture, int seconds,
                          const QString& area, const QString& metric) {
    const QString prepare = area.isEmpty() ? "format=gbrp" : area + ",format=gbrp";
    const RunResult run = runProgram(
        "ffmpeg", {"-hide_banner", "-nostdin", "-i", q(file), "-i", q(picture), "-lavfi",
                   QString("[0:v]trim=start=%1,setpts=PTS-STARTPTS,%2[rec];[1:v]%2[page];"
                           "[rec][page]%3=shortest=1")
                       .arg(seconds)
                       .arg(prepare, metric),
                   "-frames:v", "1", "-f", "null", "-"});
    static const QRegularExpression figure(R"((?:SSIM .* All|PSNR .* average):(inf|\d+\.\d+))");
    const auto m = figure.match(run.output);
    if (!m.hasMatch()) {
        return -1.0;
    }
    return m.captured(1) == "inf" ? 100.0 : m.captured(1).toDouble();
}

// SSIM over all three colour planes (RGB) of the frame `seconds` into the file.
double ssimAgainst(const fs::path& file, const fs::path& picture, int seconds = 1) {
    return compareWithPicture(file, picture, seconds, {}, "ssim");
}

// PSNR in dB (RGB) of the page's blue block one second into the file: a player that reads the
// colour tags gets the page's colours back only when the tags say what the conversion did.
double colourPsnrAgainst(const fs::path& file, const fs::path& picture) {
    return compareWithPicture(file, picture, 1, "crop=360:220:780:100", "psnr");
}

// The top-level boxes of an MP4/MOV file in order, and whether its movie box announces
// fragments.
struct BoxLayout {
    std::vector<std::string> topLevel;
    bool fragmented = false;
};

BoxLayout boxLayout(const fs::path& file) {
    const std::string bytes = readBytes(file);
    BoxLayout layout;
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        auto byte = [&](std::size_t i) {
            return static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i]));
        };
        std::uint64_t size = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        const std::string type = bytes.substr(at + 4, 4);
        std::size_t header = 8;
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                size = size << 8 | byte(at + 8 + i);
            }
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        if (size < header) {
            break;
        }
        layout.topLevel.push_back(type);
        if (type == "moov" &&
            bytes.substr(at, static_cast<std::size_t>(size)).find("mvex") != std::string::npos) {
            layout.fragmented = true;
        }
        at += static_cast<std::size_t>(size);
    }
    return layout;
}

std::ptrdiff_t indexOf(const std::vector<std::string>& names, const std::string& name) {
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : it - names.begin();
}

// The still page every sharpness test records: 14 px text in black and in a link colour, and
// two coloured blocks, drawn once for the whole program.
class Page {
public:
    static const Page& get() {
        static Page page;
        return page;
    }
    const fs::path& picture() const { return m_picture; }
    const fs::path& micPiece() const { return m_mic; }
    const fs::path& sysPiece() const { return m_sys; }
    const std::string& error() const { return m_error; }

private:
    Page() {
        static const char* words[] = {"the",    "quick",  "brown", "fox",     "jumps",
                                      "over",   "lazy",   "dog",   "screen",  "capture",
                                      "frame",  "packet", "muxer", "palette", "window",
                                      "button", "menu",   "sharp", "text",    "settings"};
        unsigned seed = 7;
        std::ofstream text(m_dir / "text.txt");
        std::ofstream link(m_dir / "link.txt");
        for (int line = 0; line < 34; ++line) {
            const int count = 8 + static_cast<int>(seed % 7);
            for (int w = 0; w < count; ++w) {
                seed = seed * 1103515245u + 12345u;
                text << words[(seed >> 16) % 20] << (w + 1 < count ? " " : "\n");
                if (line < 6) {
                    link << words[(seed >> 8) % 20] << (w + 1 < count ? " " : "\n");
                }
            }
        }
        text.close();
        link.close();
        const QString font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        const QString draw =
            QString("drawbox=x=760:y=80:w=400:h=260:color=0x2a7de1:t=fill,"
                    "drawbox=x=800:y=400:w=300:h=120:color=0xe8453c:t=fill,"
                    "drawtext=fontfile=%1:fontsize=14:fontcolor=black:textfile=%2:x=40:y=40:"
                    "line_spacing=4,"
                    "drawtext=fontfile=%1:fontsize=14:fontcolor=0x1a0dab:textfile=%3:x=760:"
                    "y=560:line_spacing=4")
                .arg(font, q(m_dir / "text.txt"), q(m_dir / "link.txt"));
        m_picture = m_dir / "page.png";
        m_mic = m_dir / "audio.mp3";
        m_sys = m_dir / "sysaudio.wav";
        const std::vector<std::pair<QStringList, fs::path>> makes = {
            {{"-f", "lavfi", "-i", QString("color=white:s=%1x%2").arg(PageWidth).arg(PageHeight),
              "-vf", draw, "-frames:v", "1"},
             m_picture},
            {{"-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:a", "libmp3lame", "-ac",
              "1"},
             m_mic},
            {{"-f", "lavfi", "-i", "sine=frequency=880:duration=2.5", "-ac", "2", "-c:a",
              "pcm_s16le"},
             m_sys},
        };
        for (const auto& [args, file] : makes) {
            const RunResult made =
                runProgram("ffmpeg", QStringList{"-v", "error", "-nostdin"} + args << q(file));
            if (made.exitCode != 0) {
                m_error += made.output.toStdString();
            }
        }
    }

    TempDir m_dir;
    fs::path m_picture, m_mic, m_sys;
    std::string m_error;
};

VideoCommandInput pageCapture(const QString& display, CaptureRegion area, std::string output) {
    VideoCommandInput in;
    in.platform = Platform::Linux;
    in.pointer = PointerOption::NoPointer;
    in.area = CaptureAreaChoice::CurrentMonitor;
    in.monitor = area;
    in.encoder = EncoderChoice::Software;
    in.x11Display = display.toStdString();
    in.outputPath = std::move(output);
    return in;
}

// Each test gets a display showing the page and a folder of its own, one instance per
// recording format.
class RecordedFile : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        BRELO_NEEDS_HARNESS(!QStandardPaths::findExecutable("Xvfb").isEmpty() &&
                                !QStandardPaths::findExecutable("display").isEmpty(),
                            "needs Xvfb and ImageMagick's display");
        ASSERT_EQ(Page::get().error(), "");
        m_display = std::make_unique<PrivateDisplay>();
        ASSERT_TRUE(m_display->ok()) << m_display->error().toStdString();
        m_display->showOnRoot(Page::get().picture());
        // The page is on the screen: one grabbed frame equals it.
        const fs::path grab = m_dir / "grab.png";
        const RunResult grabbed =
            runProgram("ffmpeg", {"-v", "error", "-nostdin", "-f", "x11grab", "-draw_mouse", "0",
                                  "-i", m_display->name() + ".0", "-frames:v", "1", q(grab)});
        ASSERT_EQ(grabbed.exitCode, 0) << grabbed.output.toStdString();
        ASSERT_GE(ssimAgainst(grab, Page::get().picture(), 0), 0.999);
    }

    std::string format() const { return GetParam(); }
    // Where the capture writes: the piece of the data folder when the format goes through one.
    fs::path capturePath() const {
        return m_dir / (NeedsPiece(format()) ? "video." + PieceExtension(format())
                                             : "output." + lower(format()));
    }

    TempDir m_dir;
    std::unique_ptr<PrivateDisplay> m_display;
};

std::string formatName(const ::testing::TestParamInfo<const char*>& info) {
    return info.param;
}

// A recording that ends with "q" and, where the format asks for it, the rewrite at STOP: the
// file decodes whole without a single error, shows the still page sharply, and an MP4 or MOV is
// an ordinary fast-start file. Merged with both audio pieces it holds the video and one mixed
// audio stream (a GIF holds no sound) and decodes whole too.
TEST_P(RecordedFile, StoppedRecordingIsSharpAndPlaysWhole) {
    const fs::path captured = capturePath();
    {
        RunningCapture capture(VideoCaptureCommand(
            pageCapture(m_display->name(), {0, 0, PageWidth, PageHeight}, captured.string())));
        ASSERT_TRUE(capture.waitForMedia(2.0)) << capture.output().toStdString();
        ASSERT_TRUE(capture.quit()) << capture.output().toStdString();
    }
    const std::string extension = lower(format());
    fs::path final = captured;
    if (NeedsPiece(format()) || RewrittenAtStop(format())) {
        final = m_dir / ("final." + extension);
        const RunResult merged = runProgram(
            "ffmpeg", arguments(MergeCommand(captured.string(), "", "", final.string())), 120000);
        ASSERT_EQ(merged.exitCode, 0) << merged.output.toStdString();
    }

    const MediaInfo info = probeMedia(final);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_EQ(info.videoStreams, 1);
    EXPECT_EQ(info.width, PageWidth);
    EXPECT_EQ(info.height, PageHeight);
    const RunResult decoded = decodeWhole(final);
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.output.toStdString(), "");

    const double ssim = ssimAgainst(final, Page::get().picture());
    const double wanted = format() == "GIF" ? 0.97 : 0.99;
    EXPECT_GE(ssim, wanted);
    // A colour matrix other than the one the tags name costs 20 dB here.
    EXPECT_GE(colourPsnrAgainst(final, Page::get().picture()), 45.0);
    const auto bytes = fs::file_size(final);
    std::printf("[ page ] %-4s SSIM (RGB) %.4f, %6.1f KB for %.2f s\n", format().c_str(), ssim,
                static_cast<double>(bytes) / 1024.0, info.durationSeconds);
    RecordProperty("ssim", std::to_string(ssim));
    RecordProperty("bytes", std::to_string(bytes));

    if (NeedsPiece(format())) {
        // The piece holds no more frames than the GIF shows: none is grabbed, encoded and stored
        // only to be dropped, which kept the piece at three times its size. Frames keep their
        // grab times, so a busy machine that grabs late spaces them wider, never closer.
        const std::vector<double> times = decodedFrameTimes(captured);
        ASSERT_GE(times.size(), 10u);
        EXPECT_GE((times.back() - times.front()) / static_cast<double>(times.size() - 1),
                  1.0 / GifFrameRate - 0.005);
    }
    if (format() == "GIF") {
        // Ten frames a second: delays of whole hundredths that every viewer keeps.
        const std::vector<double> times = decodedFrameTimes(final);
        ASSERT_GE(times.size(), 10u);
        EXPECT_NEAR((times.back() - times.front()) / static_cast<double>(times.size() - 1), 0.1,
                    0.005);
    }
    if (extension == "mp4" || extension == "mov") {
        const BoxLayout layout = boxLayout(final);
        const auto moov = indexOf(layout.topLevel, "moov");
        const auto mdat = indexOf(layout.topLevel, "mdat");
        ASSERT_GE(moov, 0);
        ASSERT_GE(mdat, 0);
        EXPECT_LT(moov, mdat) << "the index follows the media: not fast-start";
        EXPECT_FALSE(layout.fragmented);
        EXPECT_EQ(indexOf(layout.topLevel, "moof"), -1);
    }

    const fs::path withAudio = m_dir / ("with audio." + extension);
    const RunResult merged =
        runProgram("ffmpeg",
                   arguments(MergeCommand(captured.string(), Page::get().micPiece().string(),
                                          Page::get().sysPiece().string(), withAudio.string())),
                   120000);
    ASSERT_EQ(merged.exitCode, 0) << merged.output.toStdString();
    const MediaInfo mixed = probeMedia(withAudio);
    ASSERT_TRUE(mixed.ok) << mixed.error.toStdString();
    EXPECT_EQ(mixed.videoStreams, 1);
    EXPECT_EQ(mixed.audioStreams, format() == "GIF" ? 0 : 1);
    const RunResult mixedDecoded = decodeWhole(withAudio);
    EXPECT_EQ(mixedDecoded.exitCode, 0);
    EXPECT_EQ(mixedDecoded.output.toStdString(), "");
}

// The encoder killed outright while recording (the recorder crashed, the machine ran out of
// memory): what it wrote opens and decodes, and holds the recording up to at most 2 s before
// the kill. The grab is small so that the encoder keeps up even on a busy machine: what is
// lost is what the file format holds back, not what the processor fell behind on.
TEST_P(RecordedFile, KilledEncoderLeavesAFileThatPlaysUpToTheKill) {
    const fs::path captured = capturePath();
    RunningCapture capture(
        VideoCaptureCommand(pageCapture(m_display->name(), {16, 16, 320, 240}, captured.string())));
    ASSERT_TRUE(capture.waitForMedia(3.0)) << capture.output().toStdString();
    const double killedAt = capture.kill();
    const std::optional<double> grabStart = capture.grabStart();
    ASSERT_TRUE(grabStart.has_value()) << capture.output().toStdString();
    const double recorded = killedAt - *grabStart;

    const MediaInfo info = probeMedia(captured);
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_EQ(info.videoStreams, 1);
    // A killed file may end in half a packet; the decoder must get through the rest of it.
    const RunResult decoded = decodeWhole(captured);
    EXPECT_EQ(decoded.exitCode, 0) << decoded.output.toStdString();
    const std::vector<double> times = decodedFrameTimes(captured);
    ASSERT_FALSE(times.empty());
    const double survived = *std::max_element(times.begin(), times.end()) -
                            *std::min_element(times.begin(), times.end()) +
                            1.0 / CaptureRate(format());
    std::printf("[ kill ] %-4s recorded %.2f s, %zu frames play: %.2f s, lost %.2f s\n",
                format().c_str(), recorded, times.size(), survived, recorded - survived);
    EXPECT_GE(survived, recorded - 2.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, RecordedFile, ::testing::ValuesIn(Formats), formatName);

// The frame rate and quality choices, judged by the files they give (Matroska keeps each frame
// at its grab time).
class EncodingChoice : public RecordedFile {};

// Each offered rate is the file's rate: the frames lie 1/rate apart. A small area keeps even a
// busy machine on time, so that the spacing is the rate asked for, not the processor's.
TEST_P(EncodingChoice, TheFileHasTheChosenFrameRate) {
    for (int rate : {15, 24, 60}) {
        SCOPED_TRACE(rate);
        const fs::path file = m_dir / ("rate" + std::to_string(rate) + ".mkv");
        VideoCommandInput in = pageCapture(m_display->name(), {16, 16, 320, 240}, file.string());
        in.frameRate = rate;
        {
            RunningCapture capture(VideoCaptureCommand(in));
            ASSERT_TRUE(capture.waitForMedia(2.0)) << capture.output().toStdString();
            ASSERT_TRUE(capture.quit()) << capture.output().toStdString();
        }
        std::vector<double> times = decodedFrameTimes(file);
        ASSERT_GE(times.size(), 20u);
        std::vector<double> steps;
        for (std::size_t i = 1; i < times.size(); ++i)
            steps.push_back(times[i] - times[i - 1]);
        std::nth_element(steps.begin(),
                         steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2),
                         steps.end());
        const double median = steps[steps.size() / 2];
        const double average = (times.back() - times.front()) / static_cast<double>(steps.size());
        std::printf("[ rate ] asked %2d: median step %.4f s, average %.4f s (%zu frames)\n", rate,
                    median, average, times.size());
        EXPECT_NEAR(median, 1.0 / rate, 0.1 / rate);
        EXPECT_NEAR(average, 1.0 / rate, 0.25 / rate);
    }
}

// Smaller file, balanced and best differ in what the encoder writes, not only in what it is
// told: the file sizes of one still page come in that order, and the best is at least as sharp.
TEST_P(EncodingChoice, QualityOrdersTheFileSizesAndKeepsTheTextSharp) {
    std::map<VideoQuality, std::pair<std::uintmax_t, double>> results;
    for (VideoQuality quality : VideoQualities) {
        const fs::path file =
            m_dir / ("quality-" + std::string(VideoQualityName(quality)) + ".mkv");
        VideoCommandInput in =
            pageCapture(m_display->name(), {0, 0, PageWidth, PageHeight}, file.string());
        in.quality = quality;
        {
            RunningCapture capture(VideoCaptureCommand(in));
            ASSERT_TRUE(capture.waitForMedia(1.5)) << capture.output().toStdString();
            ASSERT_TRUE(capture.quit()) << capture.output().toStdString();
        }
        const double ssim = ssimAgainst(file, Page::get().picture());
        results[quality] = {fs::file_size(file), ssim};
        std::printf("[ quality ] %-8s %7.1f KB, SSIM %.4f\n",
                    std::string(VideoQualityName(quality)).c_str(),
                    static_cast<double>(fs::file_size(file)) / 1024.0, ssim);
    }
    const auto& smaller = results[VideoQuality::SmallerFile];
    const auto& balanced = results[VideoQuality::Balanced];
    const auto& best = results[VideoQuality::Best];
    EXPECT_LT(smaller.first, balanced.first);
    EXPECT_LT(balanced.first, best.first);
    EXPECT_GE(balanced.second, 0.99);
    EXPECT_GE(best.second, balanced.second);
    EXPECT_LE(smaller.second, balanced.second);
}

INSTANTIATE_TEST_SUITE_P(Matroska, EncodingChoice, ::testing::Values("MKV"), formatName);

} // namespace
} // namespace brelo::test
