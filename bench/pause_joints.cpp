// How far apart sound and picture are after many pauses in one recording. brelo-record records
// the screen and the system sound and is paused and resumed BRELO_BENCH_CYCLES times (50 unless
// set) through SIGUSR1 and SIGUSR2; in the stretch after the last joint this program turns the
// screen white and plays a click at the same instant, several times. Sound that drifted at every
// joint would lead or lag there by the sum of it. As in the A/V offset bench, in step the click
// leads by 0 to 33 ms (one frame at 30 fps): the mean less half a frame is the offset.
// Run: tools/with-harness.sh build/bench/bench_pause_joints
#include "FlashAndClick.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <numeric>

namespace {

using namespace flashclick;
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
    FlashWindow window;
    ClickPlayer player;
    if (!window.ok() || !player.ok())
        return 1;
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
        const auto [at, latencyMs] = player.click();
        std::this_thread::sleep_until(at);
        window.show(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        window.show(false);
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
    const std::vector<double> flashes = flashTimes(file, dir.path());
    const std::vector<double> clicks = clickTimes(file);
    std::vector<double> leads;
    for (const double flash : flashes) {
        const auto nearest =
            std::min_element(clicks.begin(), clicks.end(), [&](double a, double b) {
                return std::abs(a - flash) < std::abs(b - flash);
            });
        if (nearest == clicks.end() || std::abs(*nearest - flash) > 0.3) {
            std::fprintf(stderr, "no click heard near the flash at %.3f s\n", flash);
            return 1;
        }
        leads.push_back((flash - *nearest) * 1000.0);
        std::printf("flash at %8.3f s, click at %8.3f s: sound leads by %6.1f ms\n", flash,
                    *nearest, leads.back());
    }
    if (static_cast<int>(leads.size()) != Flashes) {
        std::fprintf(stderr, "%d flashes drawn, %d seen\n", Flashes,
                     static_cast<int>(leads.size()));
        return 1;
    }
    const double mean = std::accumulate(leads.begin(), leads.end(), 0.0) / leads.size();
    const double offset = mean - 1000.0 / 30 / 2;
    std::printf("after %d joints (%s): A/V offset %.1f ms (goal: within 33 ms)\n", cycles,
                qPrintable(QFileInfo(file).fileName()), offset);
    return std::abs(offset) <= 33.0 ? 0 : 1;
}
