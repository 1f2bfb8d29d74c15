// Captures the computer's sound for a minute (BRELO_BENCH_SECONDS to change) while a tone
// plays, and prints the recorder's memory every five seconds: it must stay flat, since the
// samples go straight to the file. Also its CPU time and the piece's size and header.
// Then the same length once more as a whole recording with the system sound (brelo-record
// --system-audio): the recorder's memory over time, and its pieces' growth beside it.
// Run: tools/with-harness.sh build/bench/bench_system_audio
#include "audio/SystemAudioRecorder.h"
#include "audio/WaveUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// Resident memory of a process (this one by default) in KiB (VmRSS), 0 when it cannot be read.
long residentKiB(const std::string& pid = "self") {
    std::ifstream status("/proc/" + pid + "/status");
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

// Bytes in the files of a folder.
qint64 folderBytes(const QString& folder) {
    qint64 bytes = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files))
        bytes += f.size();
    return bytes;
}

// A whole recording with the system sound for the given length, with the recorder's memory
// sampled every five seconds. The pieces go to a temporary folder of their own.
bool recorderMemory(int seconds) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("\nno display: the whole recorder is not measured\n");
        return true;
    }
    QTemporaryDir pieces;
    QTemporaryDir out;
    QProcess recorder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", pieces.path());
    recorder.setProcessEnvironment(env);
    recorder.start(BRELO_RECORD, {"--system-audio", "--format", "mkv", "--seconds",
                                  QString::number(seconds), "--output-folder", out.path()});
    if (!recorder.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", BRELO_RECORD);
        return false;
    }
    std::printf("\nbrelo-record --system-audio for %d s\n%6s %10s %12s\n", seconds, "second",
                "RSS KiB", "pieces KiB");
    std::vector<long> samples;
    qint64 piecesBytes = 0;
    QElapsedTimer clock;
    clock.start();
    while (!recorder.waitForFinished(5000)) {
        const long rss = residentKiB(std::to_string(recorder.processId()));
        samples.push_back(rss);
        piecesBytes = folderBytes(pieces.path());
        std::printf("%6lld %10ld %12lld\n", clock.elapsed() / 1000, rss, piecesBytes / 1024);
        std::fflush(stdout);
    }
    const QString file = QString::fromUtf8(recorder.readAllStandardOutput()).trimmed();
    if (recorder.exitCode() != 0 || samples.size() < 3) {
        std::fprintf(stderr, "the recording failed: %s\n",
                     recorder.readAllStandardError().constData());
        return false;
    }
    // From the second sample on: the first one still sees the start-up.
    const auto [low, high] = std::minmax_element(samples.begin() + 1, samples.end());
    std::printf("recorder memory after the first 5 s: %ld to %ld KiB (last minus first: %ld KiB) "
                "while the pieces grew to %lld KiB; merged file %lld KiB\n",
                *low, *high, samples.back() - samples[1], piecesBytes / 1024,
                QFileInfo(file).size() / 1024);
    return true;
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
    if (QProcess::execute("ffmpeg",
                          {"-v", "error", "-nostdin", "-f", "lavfi", "-i",
                           QString("sine=frequency=440:duration=%1").arg(2 * seconds + 30), "-ac",
                           "2", tone}) != 0) {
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
    const bool recorded = recorderMemory(seconds);
    player.kill();
    player.waitForFinished();
    return result.error.isEmpty() && recorded ? 0 : 1;
}
