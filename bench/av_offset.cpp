// How far apart sound and picture are in a merged recording. brelo-record records the screen
// and the system sound while this program turns the whole screen white and, at the same
// instant, plays a click into the speakers, several times at different moments within a frame.
// In the merged file the first bright frame after each flash is compared with the first loud
// sample after each click. A frame shows the flash no earlier than it happened, so with sound
// and picture in step the click leads by 0 to 33 ms (one frame at 30 fps): the mean is the
// offset, the spread the frame grid.
// BRELO_BENCH_CLICK_LATENCY_MS sets how much sound the click's stream keeps queued (20 ms
// unless more): an offset that grows with it would come from the speakers' own delay.
// Run: tools/with-harness.sh build/bench/bench_av_offset
#include "FlashAndClick.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {

using namespace flashclick;
constexpr int Flashes = 6;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run inside tools/with-harness.sh\n");
        return 2;
    }
    FlashWindow window;
    ClickPlayer player;
    if (!window.ok() || !player.ok())
        return 1;
    QTemporaryDir dir;
    const QString recorder = QStringLiteral(BRELO_RECORD);
    QProcess recording;
    recording.start(recorder, {"--system-audio", "--format", "mkv", "--seconds",
                               QString::number(4 + Flashes * 2), "--output-folder", dir.path()});
    if (!recording.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(recorder));
        return 1;
    }
    // The encoder and the capture are under way after a couple of seconds on a loaded machine.
    std::this_thread::sleep_for(std::chrono::seconds(3));

    std::printf("%5s %12s\n", "flash", "latency ms");
    for (int i = 0; i < Flashes; ++i) {
        const auto [at, latencyMs] = player.click();
        std::this_thread::sleep_until(at);
        window.show(true);
        std::printf("%5d %12.1f\n", i + 1, latencyMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        window.show(false);
        // The next flash at another moment within a frame.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(900 + QRandomGenerator::global()->bounded(100)));
    }
    recording.waitForFinished(120000);
    const QString file = QString::fromUtf8(recording.readAllStandardOutput()).trimmed();
    if (recording.exitCode() != 0 || !QFile::exists(file)) {
        std::fprintf(stderr, "the recording failed: %s\n",
                     recording.readAllStandardError().constData());
        return 1;
    }

    const std::vector<double> flashes = flashTimes(file, dir.path());
    const std::vector<double> clicks = clickTimes(file);
    std::printf("\n%d flashes seen, %d clicks heard in %s\n", static_cast<int>(flashes.size()),
                static_cast<int>(clicks.size()), qPrintable(QFileInfo(file).fileName()));
    // Each flash with the click nearest to it; the end of the file also ends a silence.
    std::vector<double> paired;
    for (const double flash : flashes) {
        const auto nearest =
            std::min_element(clicks.begin(), clicks.end(), [&](double a, double b) {
                return std::abs(a - flash) < std::abs(b - flash);
            });
        if (nearest == clicks.end() || std::abs(*nearest - flash) > 0.3) {
            std::fprintf(stderr, "no click heard near the flash at %.3f s\n", flash);
            return 1;
        }
        paired.push_back(*nearest);
    }
    if (static_cast<int>(flashes.size()) != Flashes) {
        std::fprintf(stderr, "%d flashes drawn, %d seen\n", Flashes,
                     static_cast<int>(flashes.size()));
        return 1;
    }
    std::printf("%5s %10s %10s %16s\n", "flash", "picture s", "sound s", "sound leads ms");
    std::vector<double> leads;
    for (std::size_t i = 0; i < flashes.size(); ++i) {
        leads.push_back((flashes[i] - paired[i]) * 1000.0);
        std::printf("%5zu %10.3f %10.3f %16.1f\n", i + 1, flashes[i], paired[i], leads.back());
    }
    const double mean = std::accumulate(leads.begin(), leads.end(), 0.0) / leads.size();
    const auto [low, high] = std::minmax_element(leads.begin(), leads.end());
    // In step, the lead lies within one frame: half a frame on average.
    const double offset = mean - 1000.0 / 30 / 2;
    std::printf("\nsound leads by %.1f ms on average (%.1f to %.1f); less half a frame for the "
                "grid: A/V offset %.1f ms (goal: within 33 ms)\n",
                mean, *low, *high, offset);
    return std::abs(offset) <= 33.0 ? 0 : 1;
}
