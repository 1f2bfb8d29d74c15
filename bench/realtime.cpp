// Whether a large or fast recording keeps real time, before and after the software encoder's
// speed follows the pixel rate: for one size and frame rate, on a display of its own, the share
// of frames lost (grabbed late, repeated or dropped, as the recorder itself judges it) while a
// busy picture moves, and how sharp a still page of 14 px text stays (SSIM against the page).
// "before" is the encoding every size had (superfast, rate factor 25), "after" the one chosen
// now; the plain grab (no encoding) is the baseline.
// Run: tools/with-harness.sh build/bench/bench_realtime 1920x1080 60 [SECONDS]
#include "MovingPicture.h"
#include "recording/CaptureCommands.h"
#include "recording/OutputMonitor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>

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

// Runs a capture command for `seconds`, ends it with "q", returns its last progress line.
QString capture(brelo::Command command, const QString& display, int seconds) {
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
    encoder.write("q\r\n");
    encoder.waitForFinished(60000);
    text += encoder.readAll();
    QString last;
    for (const QByteArray& line : text.replace('\r', '\n').split('\n'))
        if (line.startsWith("frame="))
            last = QString::fromUtf8(line);
    return last;
}

double ssim(const QString& file, const QString& picture) {
    const QString out = run(
        "ffmpeg", {"-nostdin", "-ss", "1", "-i", file, "-i", picture, "-frames:v", "1", "-lavfi",
                   "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]ssim", "-f", "null", "-"});
    const auto m = QRegularExpression(R"(All:([0-9.]+))").match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// The encoding every size had before its speed followed the pixel rate.
brelo::Command before(brelo::Command command) {
    for (std::size_t i = 0; i + 1 < command.size(); ++i) {
        if (command[i] == "-preset")
            command[i + 1] = "superfast";
        if (command[i] == "-crf")
            command[i + 1] = "25";
    }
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
    const int width = size.section('x', 0, 0).toInt(), height = size.section('x', 1, 1).toInt();
    if (width <= 0 || height <= 0 || brelo::OfferedFrameRate(rate) != rate || seconds <= 0) {
        std::fprintf(stderr, "usage: bench_realtime WxH FPS [SECONDS]\n");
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
    brelo::Command beforeCommand = before(after);
    beforeCommand.back() = (dir.path() + "/before.mkv").toStdString();
    const Row rows[] = {{"before", beforeCommand}, {"after", after}};
    for (const Row& row : rows) {
        capture(row.command, display, 2);
        std::printf("  %-7s still page SSIM %.4f\n", row.name,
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
    const Row moving[] = {{"plain grab", plain}, {"before", beforeCommand}, {"after", after}};
    for (const Row& row : moving) {
        const QString last = capture(row.command, display, seconds);
        const double lost = brelo::LostFrameShare(last.toStdString(), rate);
        std::printf("  %-10s moving picture: %5.1f %% of frames lost   [%s]\n", row.name,
                    lost * 100.0, qPrintable(last.simplified()));
    }
    animation.kill();
    animation.waitForFinished();
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
