// Whether a large or fast recording keeps real time, before and after the software encoder's
// speed follows the pixel rate: for one size and frame rate, on a display of its own, the share
// of frames lost (grabbed late, repeated or dropped, as the recorder itself judges it) while a
// busy picture moves, the processor time the encoder took (in cores: 1.00 is one core all the
// time) with the load average then, and how sharp a still page of 14 px text stays (SSIM
// against the page). "before" is the encoding every size had (superfast, rate factor 25, the
// default conversion on one thread), "by rate" the preset chosen by the pixel rate with the
// default conversion, "after" the encoding chosen now; the plain grab (no encoding) is the
// baseline. The moving rows run ROUNDS times in turn, so that a machine whose load changes
// weighs on each alike.
// Run: tools/with-harness.sh build/bench/bench_realtime 1920x1080 60 [SECONDS [ROUNDS]]
#include "MovingPicture.h"
#include "recording/CaptureCommands.h"
#include "recording/OutputMonitor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

QProcessEnvironment onDisplay(const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    return env;
}

QString run(const QString& program, const QStringList& args, const QString& display = {},
            int timeoutMs = 120000) {
    QProcess p;
    if (!display.isEmpty())
        p.setProcessEnvironment(onDisplay(display));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(timeoutMs);
    return QString::fromUtf8(p.readAll());
}

// Processor time a process has taken so far, in seconds.
double processorSeconds(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the name, which is in parentheses and may hold blanks.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / sysconf(_SC_CLK_TCK);
}

QString loadAverage() {
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).section(' ', 0, 2)
                                          : QString("?");
}

struct Captured {
    QString last;     // the last progress line
    double cores = 0; // processor time over the time it ran
    QString load;     // the load average at its end
};

// Runs a capture command for `seconds` and ends it with "q".
Captured capture(brelo::Command command, const QString& display, int seconds) {
    QStringList args;
    for (std::size_t i = 1; i < command.size(); ++i)
        args << QString::fromStdString(command[i]);
    QProcess encoder;
    encoder.setProcessEnvironment(onDisplay(display));
    encoder.setProcessChannelMode(QProcess::MergedChannels);
    encoder.start("ffmpeg", args);
    encoder.waitForStarted();
    QElapsedTimer clock;
    clock.start();
    QByteArray text;
    while (clock.elapsed() < seconds * 1000 && encoder.state() == QProcess::Running) {
        encoder.waitForReadyRead(200);
        text += encoder.readAll();
    }
    Captured result;
    result.cores = processorSeconds(encoder.processId()) / (clock.elapsed() / 1000.0);
    result.load = loadAverage();
    encoder.write("q\r\n");
    encoder.waitForFinished(60000);
    text += encoder.readAll();
    for (const QByteArray& line : text.replace('\r', '\n').split('\n'))
        if (line.startsWith("frame="))
            result.last = QString::fromUtf8(line);
    return result;
}

double ssim(const QString& file, const QString& picture) {
    const QString out = run(
        "ffmpeg", {"-nostdin", "-ss", "1", "-i", file, "-i", picture, "-frames:v", "1", "-lavfi",
                   "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]ssim", "-f", "null", "-"});
    const auto m = QRegularExpression(R"(All:([0-9.]+))").match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// The command with swscale's default conversion: on every core where `threaded`, otherwise the
// filter left out.
brelo::Command defaultConversion(brelo::Command command, bool threaded) {
    const auto filter = std::find(command.begin(), command.end(), "-vf");
    if (filter != command.end() && threaded)
        *(filter + 1) = "scale=threads=0";
    else if (filter != command.end())
        command.erase(filter, filter + 2);
    return command;
}

// The encoding every size had before its speed followed the pixel rate.
brelo::Command before(brelo::Command command) {
    for (std::size_t i = 0; i + 1 < command.size(); ++i) {
        if (command[i] == "-preset")
            command[i + 1] = "superfast";
        if (command[i] == "-crf")
            command[i + 1] = "25";
    }
    return defaultConversion(command, false);
}

brelo::Command writingTo(brelo::Command command, const QString& file) {
    command.back() = file.toStdString();
    return command;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && QString(argv[1]) == "--animate") {
        QApplication app(argc, argv);
        brelo::bench::MovingPicture a(60);
        a.showFullScreen();
        return QApplication::exec();
    }
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const QString size = a.value(1, "1920x1080");
    const int rate = a.value(2, "30").toInt();
    const int seconds = a.value(3, "10").toInt();
    const int rounds = a.value(4, "1").toInt();
    const int width = size.section('x', 0, 0).toInt(), height = size.section('x', 1, 1).toInt();
    if (width <= 0 || height <= 0 || brelo::OfferedFrameRate(rate) != rate || seconds <= 0 ||
        rounds <= 0) {
        std::fprintf(stderr, "usage: bench_realtime WxH FPS [SECONDS [ROUNDS]]\n");
        return 2;
    }

    QProcess server;
    server.start("Xvfb",
                 {"-displayfd", "1", "-screen", "0", size + "x24", "-nolisten", "tcp", "-noreset"});
    QByteArray number;
    while (!number.contains('\n') && server.waitForReadyRead(20000))
        number += server.readAllStandardOutput();
    if (number.trimmed().isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    const QString display = ":" + QString::fromUtf8(number.trimmed());
    QTemporaryDir dir;

    brelo::VideoCommandInput in;
    in.platform = brelo::Platform::Linux;
    in.pointer = brelo::PointerOption::NoPointer;
    in.monitor = {0, 0, width, height};
    in.x11Display = display.toStdString();
    in.frameRate = rate;
    in.outputPath = (dir.path() + "/after.mkv").toStdString();
    const brelo::Command after = brelo::VideoCaptureCommand(in);
    const brelo::SoftwareH264Settings chosen =
        brelo::SoftwareH264For(in.quality, brelo::PixelRate(in));
    std::printf("%s at %d fps (%.0f Mpixel/s), %d s each; after: %s, rate factor %d\n",
                qPrintable(size), rate, static_cast<double>(brelo::PixelRate(in)) / 1e6, seconds,
                chosen.preset.c_str(), chosen.crf);

    // The still page: 14 px text over the whole screen.
    const QString page = dir.path() + "/page.png";
    run("ffmpeg", {"-v", "error", "-nostdin", "-f", "lavfi", "-i",
                   QString("color=white:s=%1").arg(size), "-vf",
                   "drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:"
                   "fontsize=14:fontcolor=black:line_spacing=4:x=20:y=20:text='" +
                       QString("the quick brown fox jumps over the lazy dog screen capture frame "
                               "packet muxer palette window button menu sharp text settings\n")
                           .repeated(height / 20) +
                       "'",
                   "-frames:v", "1", page});
    run("display", {"-window", "root", page}, display);
    struct Row {
        const char* name;
        brelo::Command command;
    };
    const Row rows[] = {{"before", writingTo(before(after), dir.path() + "/before.mkv")},
                        {"by rate", writingTo(defaultConversion(after, chosen.threadedConversion),
                                              dir.path() + "/rate.mkv")},
                        {"after", after}};
    for (const Row& row : rows) {
        capture(row.command, display, 4);
        std::printf("  %-10s still page SSIM %.4f\n", row.name,
                    ssim(QString::fromStdString(row.command.back()), page));
    }

    QProcess animation;
    animation.setProcessEnvironment(onDisplay(display));
    animation.start(QCoreApplication::applicationFilePath(), {"--animate"});
    animation.waitForStarted();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    brelo::Command plain{"ffmpeg",
                         "-f",
                         "x11grab",
                         "-draw_mouse",
                         "0",
                         "-framerate",
                         std::to_string(rate),
                         "-video_size",
                         size.toStdString(),
                         "-i",
                         display.toStdString() + ".0+0,0",
                         "-fps_mode",
                         "cfr",
                         "-f",
                         "null",
                         "-"};
    for (int round = 0; round < rounds; ++round) {
        for (const Row& row : {Row{"plain grab", plain}, rows[0], rows[1], rows[2]}) {
            const Captured c = capture(row.command, display, seconds);
            const double lost = brelo::LostFrameShare(c.last.toStdString(), rate);
            std::printf("  %-10s moving picture: %5.1f %% of frames lost, %.2f cores, load %s   "
                        "[%s]\n",
                        row.name, lost * 100.0, c.cores, qPrintable(c.load),
                        qPrintable(c.last.simplified()));
            std::fflush(stdout);
        }
    }
    animation.kill();
    animation.waitForFinished();
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
