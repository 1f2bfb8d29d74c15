// How far apart sound and picture are after many pauses in one recording. brelo-record records
// the screen and the system sound and is paused and resumed BRELO_BENCH_CYCLES times (50 unless
// set) through SIGUSR1 and SIGUSR2; in the stretch after the last joint this program turns the
// screen white and plays a click at the same instant, several times. Sound that drifted at every
// joint would lead or lag there by the sum of it. Each click is compared with the frames around
// its flash's beginning, as in the A/V offset bench (see tests/support/AvStimulus.h).
// Run: tools/with-harness.sh build/bench/bench_pause_joints
#include "support/AvStimulus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

constexpr int Flashes = 4;

// Waits for a line that begins so on the recorder's standard error (the ones it writes for
// scripts); it is not found again.
bool waitForLine(QProcess& recorder, QByteArray& seen, const QByteArray& line) {
    QElapsedTimer waited;
    waited.start();
    while (!seen.contains("\n" + line)) {
        if (recorder.state() == QProcess::NotRunning || waited.hasExpired(60000))
            return false;
        recorder.waitForReadyRead(200);
        seen += recorder.readAllStandardError();
    }
    seen.replace("\n" + line, "\n(seen)");
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run inside tools/with-harness.sh\n");
        return 2;
    }
    const int cycles = qEnvironmentVariableIsSet("BRELO_BENCH_CYCLES")
                           ? qEnvironmentVariableIntValue("BRELO_BENCH_CYCLES")
                           : 50;
    brelo::avsync::FlashAndClick stimulus;
    if (!stimulus.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(stimulus.error()));
        return 1;
    }
    QTemporaryDir dir;
    QProcess recording;
    recording.start(QStringLiteral(BRELO_RECORD),
                    {"--system-audio", "--format", "mkv", "--output-folder", dir.path()});
    QByteArray seen = "\n";
    if (!waitForLine(recording, seen, "Recording started")) {
        std::fprintf(stderr, "the recording did not start: %s\n", seen.constData());
        return 1;
    }
    const auto pid = static_cast<pid_t>(recording.processId());
    QElapsedTimer clock;
    clock.start();
    qint64 pauseMs = 0, resumeMs = 0;
    for (int i = 0; i < cycles; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QElapsedTimer step;
        step.start();
        ::kill(pid, SIGUSR1);
        if (!waitForLine(recording, seen, "Paused")) {
            std::fprintf(stderr, "pause %d did not take effect: %s\n", i + 1, seen.constData());
            return 1;
        }
        pauseMs += step.restart();
        ::kill(pid, SIGUSR2);
        if (!waitForLine(recording, seen, "Resumed")) {
            std::fprintf(stderr, "resume %d did not take effect: %s\n", i + 1, seen.constData());
            return 1;
        }
        resumeMs += step.elapsed();
    }
    std::printf("%d pauses in %.1f s: a pause took %.0f ms, a resume %.0f ms on average\n", cycles,
                clock.elapsed() / 1000.0, cycles ? double(pauseMs) / cycles : 0.0,
                cycles ? double(resumeMs) / cycles : 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    for (int i = 0; i < Flashes; ++i) {
        stimulus.flash();
        std::this_thread::sleep_for(std::chrono::milliseconds(800 + 37 * i));
    }
    ::kill(pid, SIGINT);
    recording.waitForFinished(300000);
    const QString file = QString::fromUtf8(recording.readAllStandardOutput()).trimmed();
    // Saved with a warning (3) still holds the joints to measure: the warning is printed.
    const QByteArray said = recording.readAllStandardError();
    if ((recording.exitCode() != 0 && recording.exitCode() != 3) || !QFile::exists(file)) {
        std::fprintf(stderr, "the recording failed: %s\n", said.constData());
        return 1;
    }
    if (recording.exitCode() == 3)
        std::printf("saved with a warning: %s\n", said.trimmed().constData());
    const brelo::avsync::Offsets o = brelo::avsync::MeasureOffsets(file, Flashes, dir.path());
    if (!o.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(o.error));
        return 1;
    }
    std::printf("sound - picture (ms), halfway between the frames around each flash:");
    for (const double ms : o.ms)
        std::printf(" %.1f", ms);
    std::printf("\nafter %d joints (%s): A/V offset %.1f ms on average, worst %.1f ms, %d flashes "
                "unmeasured (goal: every flash within 33 ms)\n",
                cycles, qPrintable(QFileInfo(file).fileName()), o.mean(), o.worst(), o.unmeasured);
    return !o.ms.empty() && std::abs(o.worst()) <= 33.0 ? 0 : 1;
}
