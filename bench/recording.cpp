// Records ten seconds of an animated display with the real encoder and prints what a user
// feels: encoding speed, duplicated and dropped frames, the recorder's own CPU time and memory
// (the encoder excluded), RECORD -> first frame and STOP -> file closed latencies.
// Then, in the same run, the capture commands alone against a plain grab of the same display
// (no encoding at all, the same constant frame rate) as the baseline: speed, duplicated and
// dropped frames, the encoder's CPU use and the file size per minute, for each codec the
// formats use, and for ffmpeg's own defaults as the recorder had them before.
// Run: tools/with-harness.sh --size 1920x1080 build/bench/bench_recording
#include "MovingPicture.h"
#include "platform/Monitors.h"
#include "recording/CaptureCommands.h"
#include "recording/ProcessRunner.h"
#include "recording/RecordingEngine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

// The engine reads its request through currentRequest, which returns the request field that main
// fills with the output folder and monitor. State changes are ignored, and messages go to stderr
// so that stdout carries only the figures.
class BenchHost : public brelo::RecorderHost {
public:
    brelo::RecordingRequest request;
    brelo::RecordingRequest currentRequest() override { return request; }
    void stateChanged(const brelo::ControlState&) override {}
    void showMessage(brelo::MessageIcon, const QString& caption, const QString& text) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
};

// Adds user and system time, seconds and microseconds separately. RUSAGE_SELF leaves out child
// processes, so the encoder the engine starts is not counted here.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// RUSAGE_CHILDREN counts only children that have ended and been waited for. The difference taken
// in runCapture therefore covers the encoder only once waitForFinished has reaped it.
double childCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Reads the first field of /proc/loadavg, the one-minute load average; load stays 0 when the file
// cannot be read.
double loadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

// One encoder run of the comparison: a command recorded for `seconds`, then ended with "q".
struct CaptureFigures {
    QString last;           // ffmpeg's last progress line
    double wallSeconds = 0; // start -> file closed
    double cpuSeconds = 0;  // the encoder's own CPU time
    // Sampled just before the start and just after the close, these show whether other work shared
    // the machine during the run.
    double loadBefore = 0, loadAfter = 0;
    // Stays -1 when there is no output file (the null-muxer baseline), and printComparison then
    // prints no size.
    qint64 bytes = -1;
    // Finds "name=", optional blanks and a number in the last progress line. For "frame=  301 ...
    // speed=1.00x", stat("frame") gives 301 and stat("speed") gives 1.00; a missing key gives 0.
    double stat(const char* name) const {
        const auto m = QRegularExpression(QString(name) + R"(=\s*([0-9.]+))").match(last);
        return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
    }
};

// The first element of the command is the program and the rest are its arguments. The encoder runs
// for `seconds` while its output is collected, is then asked to stop, and is given up to 60 s to
// finish the file.
CaptureFigures runCapture(const brelo::Command& command, const QString& output, int seconds) {
    CaptureFigures f;
    f.loadBefore = loadAverage();
    QStringList args;
    for (std::size_t i = 1; i < command.size(); ++i)
        args << QString::fromStdString(command[i]);
    const double cpuBefore = childCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QProcess encoder;
    // ffmpeg writes its progress to stderr, so merging the channels lets readAll collect it.
    encoder.setProcessChannelMode(QProcess::MergedChannels);
    encoder.start(QString::fromStdString(command.front()), args);
    encoder.waitForStarted();
    QByteArray text;
    // Waiting in 200 ms slices lets the loop notice both the deadline and an encoder that exits
    // early.
    while (clock.elapsed() < seconds * 1000 && encoder.state() == QProcess::Running) {
        encoder.waitForReadyRead(200);
        text += encoder.readAll();
    }
    // ffmpeg takes "q" on its standard input as a request to stop and finish the file, so the wall
    // time below includes closing it.
    encoder.write("q\r\n");
    encoder.waitForFinished(60000);
    text += encoder.readAll();
    f.wallSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
    f.cpuSeconds = childCpuSeconds() - cpuBefore;
    f.loadAfter = loadAverage();
    // ffmpeg ends its running progress updates with carriage returns, so these become newlines
    // before the split; the last line starting with "frame=" is kept as the final figures.
    for (const QByteArray& line : text.replace('\r', '\n').split('\n'))
        if (line.startsWith("frame="))
            f.last = QString::fromUtf8(line);
    // An empty output path (the baseline) leaves bytes at -1.
    if (!output.isEmpty())
        f.bytes = QFileInfo(output).size();
    return f;
}

// Prints one row per run. Lost frames are dup plus drop as a share of all frames: 3 dup and 0 drop
// of 300 frames gives 1.0 %. Cores are encoder CPU seconds per wall second. Size is scaled to a
// minute: 12 MB in 10 s gives 12 * 60 / 10 = 72 MB/min.
void printComparison(const char* name, const CaptureFigures& f, const CaptureFigures* baseline,
                     int seconds) {
    const double frames = f.stat("frame");
    const double lost = f.stat("dup") + f.stat("drop");
    std::printf("%-30s speed %5.3fx", name, f.stat("speed"));
    // Without a baseline (the baseline row itself), blanks of the ratio's width keep the later
    // columns aligned.
    if (baseline)
        std::printf(" (%5.3f of the baseline)", f.stat("speed") / baseline->stat("speed"));
    else
        std::printf("                        ");
    std::printf("  dup %3.0f drop %3.0f of %4.0f frames (%4.1f %%)  encoder CPU %4.2f cores",
                f.stat("dup"), f.stat("drop"), frames, frames > 0 ? 100.0 * lost / frames : 0.0,
                f.cpuSeconds / f.wallSeconds);
    // Sizes are in decimal megabytes.
    if (f.bytes >= 0)
        std::printf("  %6.1f MB/min", static_cast<double>(f.bytes) / 1e6 * 60.0 / seconds);
    std::printf("  load %.1f->%.1f\n", f.loadBefore, f.loadAfter);
}

// The capture commands against the plain grab, one after the other on the same display.
void compareWithPlainGrab(const brelo::CaptureRegion& monitor, const QString& folder, int seconds) {
    const std::string display = brelo::platform::captureDisplayName();
    const std::string size = std::to_string(monitor.Width) + "x" + std::to_string(monitor.Height);
    // x11grab's input is the display and screen number followed by the offset of the area. A
    // monitor at 1920,0 on display ":1" gives ":1.0+1920,0".
    const std::string input =
        display + ".0+" + std::to_string(monitor.Left) + "," + std::to_string(monitor.Top);
    // The shared prefix grabs the monitor's area at 30 fps with the pointer drawn. Every other
    // command adds its own output options to it.
    const brelo::Command grab{"ffmpeg", "-f",          "x11grab", "-draw_mouse", "1",  "-framerate",
                              "30",     "-video_size", size,      "-i",          input};

    std::printf("\n%d s each; the baseline grabs at a constant 30 fps and encodes nothing\n",
                seconds);
    brelo::Command plain = grab;
    // The baseline's output uses a constant frame rate and goes to the null muxer. An empty output
    // path is passed to runCapture, so no size is reported.
    plain.insert(plain.end(), {"-fps_mode", "cfr", "-f", "null", "-"});
    // The baseline runs first and is kept, since every later row divides its speed by the
    // baseline's.
    const CaptureFigures baseline = runCapture(plain, {}, seconds);
    printComparison("plain grab (baseline)", baseline, nullptr, seconds);

    const QString before = folder + "/defaults.mp4";
    brelo::Command defaults = grab;
    // Only an output path is appended, so ffmpeg chooses the codec and its settings from the .mp4
    // extension.
    defaults.push_back(before.toStdString());
    printComparison("ffmpeg defaults, MP4 (before)", runCapture(defaults, before, seconds),
                    &baseline, seconds);

    // Only the output file's extension differs between the rows' command inputs.
    struct Row {
        const char* name;
        const char* extension;
    } const rows[] = {{"H.264 (MP4 MOV MKV FLV AVI)", "mp4"},
                      {"MPEG-1 video (MPEG)", "mpeg"},
                      {"MS-MPEG-4 v3 (WMV)", "wmv"},
                      {"lossless RGB (GIF piece)", "nut"}};
    for (const Row& row : rows) {
        brelo::VideoCommandInput in;
        // The same monitor and display as the grab, so every row captures the same area as the
        // baseline.
        in.monitor = monitor;
        in.x11Display = display;
        in.outputPath = (folder + "/ours." + row.extension).toStdString();
        printComparison(row.name,
                        runCapture(brelo::VideoCaptureCommand(in),
                                   QString::fromStdString(in.outputPath), seconds),
                        &baseline, seconds);
    }
}

} // namespace

// With --animate, the binary becomes the animated full-screen window. Otherwise it measures,
// running itself with that flag as the picture to record.
int main(int argc, char** argv) {
    if (argc > 1 && QString(argv[1]) == "--animate") {
        QApplication app(argc, argv);
        brelo::bench::MovingPicture a(30);
        a.showFullScreen();
        return QApplication::exec();
    }
    QCoreApplication app(argc, argv);
    // A positive BRELO_BENCH_SECONDS sets the length. Unset, zero or non-numeric values give 10.
    const int seconds = qEnvironmentVariableIntValue("BRELO_BENCH_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("BRELO_BENCH_SECONDS")
                            : 10;

    QProcess animation;
    animation.start(QCoreApplication::applicationFilePath(), {"--animate"});
    animation.waitForStarted();
    QElapsedTimer settle;
    settle.start();
    // Running events for 1.5 s lets the animation window appear before any capture starts.
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    // Only the first monitor is recorded and compared.
    const auto monitors = brelo::platform::monitors();
    if (monitors.empty()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    QTemporaryDir out;
    BenchHost host;
    // The recording goes to a temporary folder that QTemporaryDir removes when main returns.
    host.request.outputFolder = out.path();
    host.request.monitor = monitors.front();
    brelo::RecordingEngine engine(host, out.path());
    engine.setCaptureDisplay(QString::fromStdString(brelo::platform::captureDisplayName()));
    engine.endProbe();

    // The clock starts just before RECORD, so every millisecond figure counts from RECORD; -1
    // marks an event that has not happened.
    QElapsedTimer clock;
    qint64 firstLineMs = -1;
    int firstLineFrames = 0;
    qint64 stopMs = -1;
    qint64 closedMs = -1;
    QString lastStats;
    static const QRegularExpression frameRe(R"(frame=\s*(\d+))");
    // Only whole lines starting with "frame=" are kept. The first one fixes the time and frame
    // count used for the first-frame estimate.
    QObject::connect(&engine.videoRunner(), &brelo::ProcessRunner::OnNewLine,
                     [&](const QString& line, brelo::OutputType type) {
                         if (type != brelo::OutputType::otEntireLine || !line.startsWith("frame="))
                             return;
                         lastStats = line;
                         if (firstLineMs < 0) {
                             firstLineMs = clock.elapsed();
                             firstLineFrames = frameRe.match(line).captured(1).toInt();
                         }
                     });
    // The end of the encoder process marks the file as closed; quitting the loop hands control
    // back to main for the report.
    QObject::connect(&engine.videoRunner(), &brelo::ProcessRunner::OnTerminated, [&] {
        closedMs = clock.elapsed();
        QCoreApplication::quit();
    });

    const double cpuBefore = cpuSeconds();
    clock.start();
    engine.ButtonRecordClick();
    // If recording did not begin, main returns before exec, since no termination signal would come
    // to quit the loop.
    if (!engine.recording())
        return 1;
    // stopMs is taken right before STOP, so STOP -> closed is measured from the click.
    QTimer::singleShot(seconds * 1000, [&] {
        stopMs = clock.elapsed();
        engine.ButtonStopClick();
    });
    QCoreApplication::exec();
    const double cpu = cpuSeconds() - cpuBefore;
    animation.kill();
    animation.waitForFinished();

    // On Linux, ru_maxrss is the peak resident size in KiB.
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    auto stat = [&](const char* name) {
        const auto m = QRegularExpression(QString(name) + R"(=\s*([0-9.]+))").match(lastStats);
        return m.hasMatch() ? m.captured(1) : QString("0");
    };
    const double wall = static_cast<double>(closedMs) / 1000.0;
    // With csv=p=0, ffprobe prints only the container duration in seconds, which is read as the
    // media length.
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                            engine.VideoFile()});
    probe.waitForFinished();
    const double media = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble();

    std::printf("display                         %lldx%lld\n",
                static_cast<long long>(monitors.front().Width),
                static_cast<long long>(monitors.front().Height));
    std::printf("recorded (wall, RECORD->STOP)   %.2f s\n", stopMs / 1000.0);
    std::printf("media duration                  %.2f s\n", media);
    // Speed is media seconds per RECORD -> STOP wall second: 9.9 s of media over 10.0 s gives
    // 0.99x.
    std::printf("encoding speed (media s/wall s) %.2fx (ffmpeg's last report: %sx)\n",
                media / (stopMs / 1000.0), qPrintable(stat("speed")));
    std::printf("frames encoded                  %s\n", qPrintable(stat("frame")));
    std::printf("duplicated frames               %s\n", qPrintable(stat("dup")));
    std::printf("dropped frames                  %s\n", qPrintable(stat("drop")));
    std::printf("recorder CPU time (no encoder)  %.3f s\n", cpu);
    std::printf("recorder peak memory (RSS)      %ld KiB\n", self.ru_maxrss);
    std::printf("RECORD -> first progress line   %lld ms (reporting %d frames)\n", firstLineMs,
                firstLineFrames);
    // Subtracts the time the first reported frames take at 30 fps. A first line at 1400 ms
    // reporting 15 frames gives 1400 - 500 = 900 ms.
    std::printf("RECORD -> first frame (est.)    %lld ms\n",
                firstLineMs - static_cast<qint64>(firstLineFrames * 1000.0 / 30.0));
    std::printf("STOP -> file closed             %lld ms\n", closedMs - stopMs);
    std::printf("total wall                      %.2f s\n", wall);

    // The first animation was killed, so a new one is started and given 1.5 s to appear before the
    // comparison.
    QProcess comparisonAnimation;
    comparisonAnimation.start(QCoreApplication::applicationFilePath(), {"--animate"});
    comparisonAnimation.waitForStarted();
    settle.restart();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    compareWithPlainGrab(monitors.front(), out.path(), seconds);
    comparisonAnimation.kill();
    comparisonAnimation.waitForFinished();
    return 0;
}
