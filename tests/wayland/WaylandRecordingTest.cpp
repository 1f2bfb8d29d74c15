// brelo-record on a Wayland desktop (tools/with-wayland.sh: headless sway, PipeWire and the
// screen-cast portal), where nothing can be grabbed and the desktop shares its screen.
#include "support/TestEnv.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace brelo::test;

namespace {

QString recorderProgram() {
    return QString::fromStdString((binDir() / "brelo-record").string());
}

// The frames the file holds and their rate, as the demuxer counts them.
struct FrameCount {
    int frames = -1;
    QString rate;
};
FrameCount countFrames(const std::filesystem::path& file) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                        "stream=nb_read_frames,avg_frame_rate", "-of", "default=nw=1",
                        QString::fromStdString(file.string())});
    FrameCount count;
    if (!p.waitForFinished(30000))
        return count;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const auto frames = QRegularExpression("nb_read_frames=(\\d+)").match(out);
    const auto rate = QRegularExpression("avg_frame_rate=(\\S+)").match(out);
    if (frames.hasMatch())
        count.frames = frames.captured(1).toInt();
    if (rate.hasMatch())
        count.rate = rate.captured(1);
    return count;
}

class WaylandRecording : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            << "runs inside tools/with-wayland.sh";
        ASSERT_TRUE(qEnvironmentVariableIsEmpty("DISPLAY"));
        colour = parseColour(qEnvironmentVariable("BRELO_WAYLAND_COLOUR"));
        ASSERT_TRUE(colour.valid());
    }
    // Runs the recorder to its end; false when it did not end in time.
    bool record(const QStringList& extra, const QProcessEnvironment& env) {
        recorder.setProcessEnvironment(env);
        recorder.setProgram(recorderProgram());
        recorder.setArguments(
            QStringList{"--output-folder", QString::fromStdString(out.path().string())} + extra);
        recorder.start();
        return recorder.waitForFinished(60000);
    }
    TempDir out;
    QProcess recorder;
    Rgb colour;
};

struct AreaCase {
    const char* name;
    QStringList args;
    int width;
    int height;
};

TEST_F(WaylandRecording, RecordsTheSharedScreenAtItsFrameRateAndLength) {
    const AreaCase cases[] = {
        {"whole monitor", {}, 1280, 720},
        // Odd sizes lose a pixel: the encoder takes even ones only.
        {"region", {"--area", "100,60,321x240"}, 320, 240},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(out.path() / "output.mp4");
        ASSERT_TRUE(record(QStringList{"--seconds", "5"} + c.args,
                           QProcessEnvironment::systemEnvironment()));
        const QString errors = QString::fromUtf8(recorder.readAllStandardError());
        ASSERT_EQ(recorder.exitCode(), 0) << errors.toStdString();
        const MediaInfo m = probeMedia(out.path() / "output.mp4");
        ASSERT_TRUE(m.ok) << m.error.toStdString();
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.height, c.height);
        EXPECT_NEAR(m.durationSeconds, 5.0, 0.2);
        // The screen is still: the desktop sends next to no frames, and the last one is
        // repeated, so that the file keeps its rate.
        const FrameCount frames = countFrames(out.path() / "output.mp4");
        EXPECT_EQ(frames.rate, "30/1");
        EXPECT_NEAR(frames.frames, 150, 6);
        // What the desktop shows, not black.
        for (double at : {0.2, 2.5, 4.8}) {
            const Rgb seen = pixelAt(out.path() / "output.mp4", at, c.width / 2, c.height / 2);
            EXPECT_TRUE(nearColour(seen, colour))
                << "at " << at << " s: " << seen.name() << ", the screen shows " << colour.name();
        }
    }
}

// A Wayland session whose bus has no portal: nothing is grabbed black in its place.
TEST_F(WaylandRecording, WithoutThePortalSaysSoAndRecordsNothing) {
    QProcess bus;
    bus.start("dbus-daemon",
              {"--config-file=" + QString::fromStdString(
                                      (sourceDir() / "tools/private-session-bus.conf").string()),
               "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus.waitForStarted(10000));
    ASSERT_TRUE(bus.waitForReadyRead(10000));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    const bool ended = record({"--seconds", "2"}, env);
    bus.terminate();
    bus.waitForFinished(10000);
    ASSERT_TRUE(ended);
    EXPECT_EQ(recorder.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(recorder.readAllStandardError())
                    .contains("This Wayland desktop offers no screen sharing."));
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

} // namespace
