// brelo-record on a Wayland desktop (run inside tools/with-wayland.sh [--size WxH]): how many
// frames a second the desktop delivers and the recording holds while the screen changes all the
// time, what brelo-record and its encoder take of the processor meanwhile, and how far apart
// sound and picture are (a native window flashes white at the instant a click is played into
// the session's speakers, and is compared with its click from the moment the desktop drew it;
// see tests/support/WaylandFlash.h). The goal for the offsets is every flash within 33 ms and
// the mean within 15 ms.
//
//   tools/with-wayland.sh --size 1920x1080 build/bench/bench_wayland_av [--seconds S]
//                                                                        [--flashes N] [--busy N]
#include "recording/RecordingJournal.h"
#include "support/WaylandFlash.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// The picture's first frame (wall clock, µs) once both pieces have begun; 0 before.
qint64 pictureStart(const QString& cache) {
    const QDir root(cache + "/brelo-screen-recorder/recordings");
    for (const QString& name : root.entryList({"recording-*"}, QDir::Dirs))
        if (const auto j = brelo::ReadJournal(root.filePath(name)))
            return j->videoStartUs > 0 && j->sysStartUs > 0 ? j->videoStartUs : 0;
    return 0;
}

// Processor seconds a process has used so far (0 when it is gone).
double cpuSeconds(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The fields after the program's name, which may hold blanks, in brackets.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The encoder brelo-record started (its one child that is still running).
qint64 childOf(qint64 pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task) + "/children");
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& child : f.readAll().split(' '))
                if (child.trimmed().toLongLong() > 0)
                    return child.trimmed().toLongLong();
    }
    return 0;
}

QString encoderOutput(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("ffmpeg", args);
    p.waitForFinished(600000);
    return QString::fromUtf8(p.readAll());
}

// Frames the file holds, and how many differ from the one before (the desktop's own frames,
// not the repeats of a still screen).
struct FrameFigures {
    int frames = 0;
    int distinct = 0;
    double seconds = 0;
};
FrameFigures frameFigures(const QString& file) {
    static const QRegularExpression frame(R"(frame=\s*(\d+))");
    static const QRegularExpression time(R"(time=(\d+):(\d+):(\d+\.\d+))");
    FrameFigures f;
    const auto last = [](const QRegularExpression& re, const QString& text) {
        QRegularExpressionMatch m;
        for (auto it = re.globalMatch(text); it.hasNext();)
            m = it.next();
        return m;
    };
    const QString all =
        encoderOutput({"-hide_banner", "-nostdin", "-i", file, "-an", "-f", "null", "-"});
    f.frames = last(frame, all).captured(1).toInt();
    if (const auto m = last(time, all); m.hasMatch())
        f.seconds =
            m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toDouble();
    const QString kept = encoderOutput({"-hide_banner", "-nostdin", "-i", file, "-an", "-vf",
                                        "mpdecimate", "-fps_mode", "vfr", "-f", "null", "-"});
    f.distinct = last(frame, kept).captured(1).toInt();
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption secondsOption(
        "seconds", "Length of the moving-screen part (default 10).", "S", "10");
    const QCommandLineOption flashesOption("flashes", "Flashes to draw (default 8).", "N", "8");
    const QCommandLineOption busyOption("busy", "Busy processes (default 0).", "N", "0");
    parser.addOptions({secondsOption, flashesOption, busyOption});
    parser.addHelpOption();
    parser.process(app);
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::fprintf(stderr, "run inside tools/with-wayland.sh\n");
        return 2;
    }
    const int flashes = std::max(2, parser.value(flashesOption).toInt());
    const double movingSeconds = std::max(2.0, parser.value(secondsOption).toDouble());
    brelo::avsync::WaylandFlashAndClick stimulus;
    if (!stimulus.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(stimulus.error()));
        return 1;
    }
    const QString size = stimulus.window().size();
    const brelo::avsync::BusyProcesses busy(parser.value(busyOption).toInt());
    QTemporaryDir dir, cache;
    QProcess recording;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", cache.path());
    recording.setProcessEnvironment(env);
    recording.start(QStringLiteral(BRELO_RECORD),
                    {"--system-audio", "--format", "mkv", "--output-folder", dir.path()});
    QElapsedTimer waited;
    waited.start();
    qint64 startUs = 0;
    while ((startUs = pictureStart(cache.path())) == 0) {
        if (waited.elapsed() > 60000 || recording.state() == QProcess::NotRunning) {
            std::fprintf(stderr, "the recording did not begin: %s\n",
                         recording.readAllStandardError().constData());
            return 1;
        }
        QThread::msleep(50);
    }
    QThread::msleep(1000);

    // The screen changes at every refresh of the desktop: dark greys one after the other, each
    // step large enough for the count of distinct frames.
    const qint64 encoder = childOf(recording.processId());
    const double recorderBefore = cpuSeconds(recording.processId());
    const double encoderBefore = cpuSeconds(encoder);
    QElapsedTimer moving;
    moving.start();
    const double movingFrom =
        static_cast<double>(QDateTime::currentMSecsSinceEpoch() * 1000 - startUs) / 1e6;
    int level = 0;
    while (moving.elapsed() < movingSeconds * 1000) {
        level = (level + 1) % 4;
        stimulus.window().show(static_cast<std::uint8_t>(level * 32));
    }
    const double movedSeconds = static_cast<double>(moving.elapsed()) / 1000.0;
    const double recorderCpu = (cpuSeconds(recording.processId()) - recorderBefore) / movedSeconds;
    const double encoderCpu = (cpuSeconds(encoder) - encoderBefore) / movedSeconds;
    stimulus.window().show(0);
    QThread::msleep(1500);

    std::vector<double> shownLateMs;
    for (int i = 0; i < flashes; ++i) {
        shownLateMs.push_back(stimulus.flash());
        QThread::msleep(1500 + QRandomGenerator::global()->bounded(100));
    }
    ::kill(static_cast<pid_t>(recording.processId()), SIGINT);
    recording.waitForFinished(300000);
    const QString file = QString::fromUtf8(recording.readAllStandardOutput()).trimmed();
    if (recording.exitCode() != 0 || !QFile::exists(file)) {
        std::fprintf(stderr, "the recording failed: %s\n",
                     recording.readAllStandardError().constData());
        return 1;
    }
    // The moving stretch alone, without its first and last moments.
    const QString moved = dir.path() + "/moving.mkv";
    encoderOutput({"-hide_banner", "-nostdin", "-y", "-i", file, "-an", "-vf",
                   QStringLiteral("trim=%1:%2,setpts=PTS-STARTPTS")
                       .arg(movingFrom + 0.2)
                       .arg(movingFrom + movedSeconds - 0.2),
                   "-c:v", "ffv1", moved});
    const FrameFigures f = frameFigures(moved);
    const brelo::avsync::Offsets o =
        brelo::avsync::MeasureOffsets(file, flashes, dir.path(), shownLateMs);
    std::printf("%s, %d busy processes, screen changing for %.1f s:\n", qPrintable(size),
                parser.value(busyOption).toInt(), movedSeconds);
    std::printf("  frames a second delivered by the desktop %.1f, held by the file %.1f (%d "
                "distinct of %d in %.2f s)\n",
                f.seconds > 0 ? f.distinct / f.seconds : 0.0,
                f.seconds > 0 ? f.frames / f.seconds : 0.0, f.distinct, f.frames, f.seconds);
    std::printf("  processor: brelo-record %.0f %%, its encoder %.0f %% (of one core)\n",
                recorderCpu * 100, encoderCpu * 100);
    if (!o.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(o.error));
        return 1;
    }
    std::printf("  sound - picture (ms):");
    for (const double ms : o.ms)
        std::printf(" %.1f", ms);
    std::printf("\n  click outside the frames around each flash (ms):");
    for (const double ms : o.outsideMs)
        std::printf(" %.1f", ms);
    std::printf("\n  the desktop drew each flash (ms after its click):");
    for (const double ms : shownLateMs)
        std::printf(" %.1f", ms);
    std::printf("\n  %zu of %d flashes measured: mean %.1f ms, worst %.1f ms (goal: every flash "
                "within 33 ms, mean within 15 ms)\n",
                o.ms.size(), flashes, o.mean(), o.worst());
    return !o.ms.empty() && std::abs(o.worst()) <= 33.0 && std::abs(o.mean()) <= 15.0 ? 0 : 1;
}
