// Records ten seconds of an animated display with the real encoder and prints what a user
// feels: encoding speed, duplicated and dropped frames, the recorder's own CPU time and memory
// (the encoder excluded), RECORD -> first frame and STOP -> file closed latencies.
// Run: tools/with-harness.sh --size 1920x1080 build/bench/bench_recording
#include "platform/Monitors.h"
#include "recording/ProcessRunner.h"
#include "recording/RecordingEngine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <sys/resource.h>

namespace {

// The moving picture, in a process of its own so that its drawing is not counted as ours.
class Animation : public QWidget {
public:
    Animation() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_frame;
            update();
        });
        m_timer.start(1000 / 30);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromHsv((m_frame * 3) % 360, 120, 200));
        for (int i = 0; i < 40; ++i) {
            const int x = (m_frame * (7 + i) + i * 97) % qMax(1, width());
            const int y = (m_frame * (3 + i % 5) + i * 53) % qMax(1, height());
            p.setBrush(QColor::fromHsv((i * 37 + m_frame) % 360, 255, 255));
            p.drawEllipse(QPoint(x, y), 40 + i, 40 + i);
        }
        p.setPen(Qt::black);
        p.setFont(QFont("DejaVu Sans", 48));
        p.drawText(rect(), Qt::AlignCenter, QString("frame %1").arg(m_frame));
    }

private:
    QTimer m_timer;
    int m_frame = 0;
};

class BenchHost : public brelo::RecorderHost {
public:
    brelo::RecordingRequest request;
    brelo::RecordingRequest currentRequest() override { return request; }
    void stateChanged(const brelo::ControlState&) override {}
    void showMessage(brelo::MessageIcon, const QString& caption, const QString& text) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && QString(argv[1]) == "--animate") {
        QApplication app(argc, argv);
        Animation a;
        a.showFullScreen();
        return QApplication::exec();
    }
    QCoreApplication app(argc, argv);
    const int seconds = qEnvironmentVariableIntValue("BRELO_BENCH_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("BRELO_BENCH_SECONDS")
                            : 10;

    QProcess animation;
    animation.start(QCoreApplication::applicationFilePath(), {"--animate"});
    animation.waitForStarted();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    const auto monitors = brelo::platform::monitors();
    if (monitors.empty()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    QTemporaryDir out;
    BenchHost host;
    host.request.outputFolder = out.path();
    host.request.monitor = monitors.front();
    brelo::RecordingEngine engine(host, out.path());
    engine.setCaptureDisplay(QString::fromStdString(brelo::platform::captureDisplayName()));
    engine.NormaleDon();

    QElapsedTimer clock;
    qint64 firstLineMs = -1;
    int firstLineFrames = 0;
    qint64 stopMs = -1;
    qint64 closedMs = -1;
    QString lastStats;
    static const QRegularExpression frameRe(R"(frame=\s*(\d+))");
    QObject::connect(&engine.videoRunner(), &brelo::ProcessRunner::OnNewLine,
                     [&](const QString& line, brelo::OutputType type) {
                         if (type != brelo::OutputType::otEntireLine || !line.startsWith("frame="))
                             return;
                         lastStats = line;
                         if (firstLineMs < 0) {
                             firstLineMs = clock.elapsed();
                             firstLineFrames = frameRe.match(line).captured(1).toInt();
                         }
                     });
    QObject::connect(&engine.videoRunner(), &brelo::ProcessRunner::OnTerminated, [&] {
        closedMs = clock.elapsed();
        QCoreApplication::quit();
    });

    const double cpuBefore = cpuSeconds();
    clock.start();
    engine.ButtonRecordClick();
    if (!engine.recording())
        return 1;
    QTimer::singleShot(seconds * 1000, [&] {
        stopMs = clock.elapsed();
        engine.ButtonStopClick();
    });
    QCoreApplication::exec();
    const double cpu = cpuSeconds() - cpuBefore;
    animation.kill();
    animation.waitForFinished();

    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    auto stat = [&](const char* name) {
        const auto m = QRegularExpression(QString(name) + R"(=\s*([0-9.]+))").match(lastStats);
        return m.hasMatch() ? m.captured(1) : QString("0");
    };
    const double wall = static_cast<double>(closedMs) / 1000.0;
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                            engine.VideoFile()});
    probe.waitForFinished();
    const double media = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble();

    std::printf("display                         %lldx%lld\n",
                static_cast<long long>(monitors.front().Width),
                static_cast<long long>(monitors.front().Height));
    std::printf("recorded (wall, RECORD->STOP)   %.2f s\n", stopMs / 1000.0);
    std::printf("media duration                  %.2f s\n", media);
    std::printf("encoding speed (media s/wall s) %.2fx (ffmpeg's last report: %sx)\n",
                media / (stopMs / 1000.0), qPrintable(stat("speed")));
    std::printf("frames encoded                  %s\n", qPrintable(stat("frame")));
    std::printf("duplicated frames               %s\n", qPrintable(stat("dup")));
    std::printf("dropped frames                  %s\n", qPrintable(stat("drop")));
    std::printf("recorder CPU time (no encoder)  %.3f s\n", cpu);
    std::printf("recorder peak memory (RSS)      %ld KiB\n", self.ru_maxrss);
    std::printf("RECORD -> first progress line   %lld ms (reporting %d frames)\n", firstLineMs,
                firstLineFrames);
    std::printf("RECORD -> first frame (est.)    %lld ms\n",
                firstLineMs - static_cast<qint64>(firstLineFrames * 1000.0 / 30.0));
    std::printf("STOP -> file closed             %lld ms\n", closedMs - stopMs);
    std::printf("total wall                      %.2f s\n", wall);
    return 0;
}
