// How far apart sound and picture are in a merged recording. brelo-record records the screen
// and the system sound (and, with --microphone, the default microphone) while this program
// turns the whole screen white and, at the same instant, plays a click into the speakers, at
// different moments within a frame, with busy processes loading the machine. In the merged
// file each click is compared with the frames around the flash's beginning (see
// tests/support/AvStimulus.h). Prints each flash's offset (sound minus picture), their mean,
// the worst, the first and the last; the goal is every flash within 33 ms and the mean within
// 15 ms.
//
//   bench_av_offset [--flashes N] [--seconds S | --minutes M] [--microphone] [--busy N]
//                   [--click-queue-ms MS]
//
// --seconds or --minutes spreads the flashes over a recording that long (the first after the
// start, the last before the end): with the harness's BRELO_SOUND_SPEED (a sound server whose
// clock runs fast or slow) the first and the last flash tell the drift. --click-queue-ms sets
// how much sound the click's stream keeps queued: an offset that grows with it would come from
// the speakers' own delay. Run: tools/with-harness.sh build/bench/bench_av_offset
#include "recording/RecordingJournal.h"
#include "support/AvStimulus.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

using namespace std::chrono_literals;

bool everyPieceStamped(const QString& cache, bool withMicrophone) {
    const QDir root(cache + "/brelo-screen-recorder/recordings");
    for (const QString& name : root.entryList({"recording-*"}, QDir::Dirs))
        if (const auto j = brelo::ReadJournal(root.filePath(name)))
            return j->videoStartUs > 0 && j->sysStartUs > 0 &&
                   (!withMicrophone || j->micStartUs > 0);
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption flashesOption("flashes", "Flashes to draw (default 12).", "N", "12");
    const QCommandLineOption secondsOption(
        "seconds", "Spread the flashes over a recording this long (default: 1.6 s apart).", "S");
    const QCommandLineOption minutesOption("minutes", "As --seconds, in minutes (60 for an hour).",
                                           "M");
    const QCommandLineOption microphoneOption("microphone", "Record the microphone too.");
    const QCommandLineOption busyOption("busy", "Busy processes (default 2).", "N", "2");
    const QCommandLineOption queueOption("click-queue-ms", "The click stream's queue (ms).", "MS",
                                         "20");
    parser.addOptions(
        {flashesOption, secondsOption, minutesOption, microphoneOption, busyOption, queueOption});
    parser.addHelpOption();
    parser.process(app);
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run inside tools/with-harness.sh\n");
        return 2;
    }
    const int flashes = std::max(2, parser.value(flashesOption).toInt());
    const bool withMicrophone = parser.isSet(microphoneOption);
    // Between flashes: 1.5 s at least, so that each click ends a silence of its own.
    const double seconds = parser.isSet(minutesOption) ? parser.value(minutesOption).toDouble() * 60
                           : parser.isSet(secondsOption) ? parser.value(secondsOption).toDouble()
                                                         : 0;
    const double gapSeconds = std::max(1.5, (seconds - 2.0) / (flashes - 1) - 0.6);

    brelo::avsync::FlashAndClick stimulus(parser.value(queueOption).toInt());
    if (!stimulus.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(stimulus.error()));
        return 1;
    }
    const brelo::avsync::BusyProcesses busy(parser.value(busyOption).toInt());
    QTemporaryDir dir, cache;
    QProcess recording;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", cache.path());
    recording.setProcessEnvironment(env);
    QStringList args{"--system-audio", "--format", "mkv", "--output-folder", dir.path()};
    if (withMicrophone)
        args << "--microphone"
             << "default";
    recording.start(QStringLiteral(BRELO_RECORD), args);
    if (!recording.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", BRELO_RECORD);
        return 1;
    }
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!everyPieceStamped(cache.path(), withMicrophone)) {
        if (std::chrono::steady_clock::now() > deadline ||
            recording.state() == QProcess::NotRunning) {
            std::fprintf(stderr, "the recording did not begin: %s\n",
                         recording.readAllStandardError().constData());
            return 1;
        }
        std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(1s);
    for (int i = 0; i < flashes; ++i) {
        stimulus.flash();
        if (i + 1 < flashes)
            std::this_thread::sleep_for(std::chrono::milliseconds(
                static_cast<int>(gapSeconds * 1000) + QRandomGenerator::global()->bounded(100)));
    }
    std::this_thread::sleep_for(1s);
    const double recordedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - (deadline - 60s)).count();
    ::kill(static_cast<pid_t>(recording.processId()), SIGINT);
    recording.waitForFinished(300000);
    const QString file = QString::fromUtf8(recording.readAllStandardOutput()).trimmed();
    if (recording.exitCode() != 0 || !QFile::exists(file)) {
        std::fprintf(stderr, "the recording failed: %s\n",
                     recording.readAllStandardError().constData());
        return 1;
    }

    const brelo::avsync::Offsets o = brelo::avsync::MeasureOffsets(file, flashes, dir.path());
    if (!o.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(o.error));
        return 1;
    }
    std::printf("%d flashes drawn, %zu seen, %zu between frames close enough to measure\n", flashes,
                o.outsideMs.size(), o.ms.size());
    std::printf("sound - picture (ms), halfway between the frames around each flash:");
    for (const double ms : o.ms)
        std::printf(" %.1f", ms);
    std::printf("\nthe click outside the frames around each flash (ms, 0: between them):");
    for (const double ms : o.outsideMs)
        std::printf(" %.1f", ms);
    const double first = o.ms.empty() ? 0.0 : o.ms.front();
    const double last = o.ms.empty() ? 0.0 : o.ms.back();
    std::printf("\n\n%s, %d busy processes, %.0f s: mean %.1f ms, worst %.1f ms, first %.1f ms, "
                "last %.1f ms (goal: every flash within 33 ms, mean within 15 ms)\n",
                withMicrophone ? "system sound + microphone" : "system sound",
                parser.value(busyOption).toInt(), recordedSeconds, o.mean(), o.worst(), first,
                last);
    return !o.ms.empty() && std::abs(o.worst()) <= 33.0 && std::abs(o.mean()) <= 15.0 ? 0 : 1;
}
