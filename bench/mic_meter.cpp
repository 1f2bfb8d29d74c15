// What the microphone meter costs: the meter watching the harness's sine microphone for a while,
// polled as the window polls it; the processor time of this program and of the sound server
// over that time, as a share of one core.
// Run: tools/with-harness.sh build/bench/bench_mic_meter [SECONDS] [SOURCE]
#include "platform/SoundLevel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

namespace {

double ownCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The processor time of every sound server process of this user (PulseAudio or PipeWire).
double serverCpuSeconds() {
    double total = 0;
    const long ticks = sysconf(_SC_CLK_TCK);
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile comm("/proc/" + pid + "/comm");
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        if (name != "pulseaudio" && name != "pipewire" && name != "pipewire-pulse")
            continue;
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = stat.readAll().split(')').value(1).split(' ');
        // After ") S": utime and stime are fields 14 and 15 of the whole line.
        total += (fields.value(12).toDouble() + fields.value(13).toDouble()) / ticks;
    }
    return total;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const std::string source = argc > 2 ? argv[2] : "brelo_mic";
    const double serverBefore = serverCpuSeconds();
    const double ownBefore = ownCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    auto meter = brelo::platform::createSoundLevelMeter(source);
    if (!meter) {
        std::fprintf(stderr, "no meter on this system\n");
        return 1;
    }
    int measurements = 0;
    float loudest = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const float peak = meter->takePeak();
        if (peak >= 0) {
            ++measurements;
            loudest = std::max(loudest, peak);
        }
        if (clock.elapsed() >= seconds * 1000)
            QCoreApplication::quit();
    });
    poll.start(50);
    QCoreApplication::exec();
    const double wall = static_cast<double>(clock.elapsed()) / 1000.0;
    const double own = ownCpuSeconds() - ownBefore;
    const double server = serverCpuSeconds() - serverBefore;
    meter.reset();
    std::printf("meter on %s for %.1f s: %d polls with news, loudest %.3f\n", source.c_str(),
                wall, measurements, static_cast<double>(loudest));
    std::printf("this program  %.3f s CPU = %.2f %% of a core\n", own, 100.0 * own / wall);
    std::printf("sound server  %.3f s CPU = %.2f %% of a core (all its work, not only ours)\n",
                server, 100.0 * server / wall);
    return 0;
}
