// Captures the computer's sound for a minute (BRELO_BENCH_SECONDS to change) while a tone
// plays, and prints the recorder's memory every five seconds: it must stay flat, since the
// samples go straight to the file. Also its CPU time and the piece's size and header.
// Run: tools/with-harness.sh build/bench/bench_system_audio
#include "audio/SystemAudioRecorder.h"
#include "audio/WaveUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

// Resident memory of this process in KiB (VmRSS), 0 when it cannot be read.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::fprintf(stderr, "run inside tools/with-harness.sh\n");
        return 2;
    }
    const int seconds = std::max(5, qEnvironmentVariableIntValue("BRELO_BENCH_SECONDS") > 0
                                        ? qEnvironmentVariableIntValue("BRELO_BENCH_SECONDS")
                                        : 60);
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.wav");
    const QString wav = dir.filePath("sysaudio.wav");
    if (QProcess::execute("ffmpeg", {"-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                     QString("sine=frequency=440:duration=%1").arg(seconds + 5),
                                     "-ac", "2", tone}) != 0) {
        std::fprintf(stderr, "cannot make the tone\n");
        return 1;
    }
    QProcess player;
    player.start("paplay", {"-d", "brelo_speakers", tone});
    player.waitForStarted();

    brelo::SystemAudioRecorder recorder;
    const long rssBefore = residentKiB();
    const double cpuBefore = cpuSeconds();
    long rssFirst = 0, rssMax = 0;
    bool finished = false;
    QElapsedTimer clock;
    clock.start();
    recorder.start(wav, [&] {
        finished = true;
        QCoreApplication::quit();
    });

    std::printf("%6s %10s %12s\n", "second", "RSS KiB", "piece KiB");
    QTimer sampler;
    int ticks = 0;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        ticks += 5;
        const long rss = residentKiB();
        if (ticks == 5)
            rssFirst = rss;
        rssMax = std::max(rssMax, rss);
        std::printf("%6d %10ld %12lld\n", ticks, rss,
                    static_cast<long long>(QFile(wav).size() / 1024));
        std::fflush(stdout);
        if (ticks >= seconds) {
            sampler.stop();
            recorder.stop();
        }
    });
    sampler.start(5000);
    if (!finished)
        QCoreApplication::exec();
    const double wallSeconds = clock.elapsed() / 1000.0;
    const long rssAfter = residentKiB();
    player.kill();
    player.waitForFinished();

    const auto result = recorder.result();
    std::printf("\ncaptured %.1f s in %.1f s: %d ch, %u Hz, %llu bytes of samples (%s)\n",
                static_cast<double>(result.dataBytes) /
                    std::max<std::uint32_t>(result.format.avgBytesPerSec, 1),
                wallSeconds, result.format.channels, result.format.samplesPerSec,
                static_cast<unsigned long long>(result.dataBytes),
                result.error.isEmpty() ? "ended on request" : qPrintable(result.error));
    std::printf("memory: %ld KiB before, %ld KiB after 5 s, %ld KiB at most, %ld KiB at the end; "
                "growth after the first 5 s: %ld KiB (a track kept in memory would add %.0f KiB)\n",
                rssBefore, rssFirst, rssMax, rssAfter, rssMax - rssFirst,
                static_cast<double>(result.dataBytes) / 1024.0 * (seconds - 5) / seconds);
    std::printf("CPU time of the capture: %.2f s (%.2f %% of one core)\n", cpuSeconds() - cpuBefore,
                100.0 * (cpuSeconds() - cpuBefore) / wallSeconds);
    return result.error.isEmpty() ? 0 : 1;
}
