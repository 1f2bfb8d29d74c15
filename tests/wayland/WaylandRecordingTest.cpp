// brelo-record on a Wayland desktop (tools/with-wayland.sh: headless sway, PipeWire and the
// screen-cast portal), where nothing can be grabbed and the desktop shares its screen.
#include "recording/RecordingEngine.h"
#include "support/StandInRecorder.h"
#include "support/TestEnv.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

using namespace brelo;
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

// The calls made to the desktop's screen-cast portal, as a monitor of the session bus sees them.
class PortalCalls {
public:
    PortalCalls() {
        m_monitor.start("dbus-monitor",
                        {"--session", "type='method_call',interface='org.freedesktop.portal."
                                      "ScreenCast'"});
        // The bus tells a connection that it has become a monitor by taking its name.
        m_ready = QTest::qWaitFor([&] { return seen().contains("member=NameLost"); }, 10000);
    }
    ~PortalCalls() {
        m_monitor.terminate();
        m_monitor.waitForFinished(5000);
    }
    bool ready() const { return m_ready; }
    // How often each method was called until now.
    int count(const QString& method) {
        if (!sync())
            return -1;
        const QRegularExpression call("member=" + method + "$",
                                      QRegularExpression::MultilineOption);
        return static_cast<int>(seen().count(call));
    }
    // Each value given so far for a whole-number option of the calls ("types": the sources).
    QStringList option(const QString& name) {
        QStringList values;
        if (!sync())
            return values;
        const QRegularExpression entry(R"(string ")" + name + R"("\s+variant\s+uint32 (\d+))");
        for (auto it = entry.globalMatch(seen()); it.hasNext();)
            values << it.next().captured(1);
        return values;
    }

private:
    // A call of our own after those of the recorder: once the monitor has printed it, it has
    // printed every call before it.
    bool sync() {
        const QString marker = QStringLiteral("Marker%1").arg(++m_markers);
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
            "org.freedesktop.portal.ScreenCast", marker));
        return QTest::qWaitFor([&] { return seen().contains("member=" + marker); }, 10000);
    }
    QString seen() {
        m_output += QString::fromUtf8(m_monitor.readAllStandardOutput());
        return m_output;
    }
    QProcess m_monitor;
    QString m_output;
    bool m_ready = false;
    int m_markers = 0;
};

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
    // Waits (the event loop running) for the recorder's line that begins so and returns the
    // instant in its end, "... (WHAT TIME).".
    std::optional<QDateTime> waitForStamp(const QString& begin, const QString& what) {
        const QRegularExpression line(R"((^|\n))" + QRegularExpression::escape(begin) + R"(.*\()" +
                                      what + R"( (\S+)\)\.\n)");
        QRegularExpressionMatch m;
        (void)QTest::qWaitFor(
            [&] {
                messages += QString::fromUtf8(recorder.readAllStandardError());
                m = line.match(messages);
                return m.hasMatch() || recorder.state() == QProcess::NotRunning;
            },
            30000);
        if (!m.hasMatch())
            return std::nullopt;
        messages.remove(m.capturedStart(), m.capturedLength());
        return QDateTime::fromString(m.captured(2), Qt::ISODateWithMs);
    }
    void signal(int number) { ::kill(static_cast<pid_t>(recorder.processId()), number); }

    TempDir out;
    QProcess recorder;
    QString messages;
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
        // The screen is all but still: the desktop sends next to no frames, and the last one is
        // repeated, so that the file keeps its rate. The desktop's own frames keep the time
        // they were shown, between the repeats.
        const FrameCount frames = countFrames(out.path() / "output.mp4");
        const QStringList rate = frames.rate.split('/');
        ASSERT_EQ(rate.size(), 2) << frames.rate.toStdString();
        EXPECT_NEAR(rate[0].toDouble() / rate[1].toDouble(), 30.0, 1.0);
        EXPECT_NEAR(frames.frames, 150, 6);
        // What the desktop shows, not black.
        for (double at : {0.2, 2.5, 4.8}) {
            const Rgb seen = pixelAt(out.path() / "output.mp4", at, c.width / 2, c.height / 2);
            EXPECT_TRUE(nearColour(seen, colour))
                << "at " << at << " s: " << seen.name() << ", the screen shows " << colour.name();
        }
    }
}

// A pause keeps the desktop's share: the resumed stretch comes from the same session, and the
// desktop is not asked (nor its dialog shown) again.
TEST_F(WaylandRecording, PauseKeepsTheSharedScreenAndTheFileHoldsBothStretches) {
    PortalCalls portal;
    ASSERT_TRUE(portal.ready());
    recorder.setProgram(recorderProgram());
    recorder.setArguments({"--output-folder", QString::fromStdString(out.path().string())});
    recorder.start();
    ASSERT_TRUE(recorder.waitForStarted());
    std::vector<QDateTime> firsts, cuts;
    for (const char* started : {"Recording started", "Resumed"}) {
        SCOPED_TRACE(started);
        const auto first = waitForStamp(started, "first frame at");
        ASSERT_TRUE(first) << messages.toStdString();
        firsts.push_back(*first);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return first->msecsTo(QDateTime::currentDateTime()) >= 2000; }, 3000));
        if (firsts.size() == 1) {
            signal(SIGUSR1);
            const auto cut = waitForStamp("Paused", "recorded until");
            ASSERT_TRUE(cut) << messages.toStdString();
            cuts.push_back(*cut);
            // Paused for a while: the share stays open meanwhile.
            QTest::qWait(1500);
            signal(SIGUSR2);
        } else {
            signal(SIGINT);
            const auto cut = waitForStamp("Stopping", "recorded until");
            ASSERT_TRUE(cut) << messages.toStdString();
            cuts.push_back(*cut);
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.state() == QProcess::NotRunning; }, 60000));
    messages += QString::fromUtf8(recorder.readAllStandardError());
    ASSERT_EQ(recorder.exitCode(), 0) << messages.toStdString();
    EXPECT_EQ(portal.count("CreateSession"), 1);
    EXPECT_EQ(portal.count("SelectSources"), 1);
    EXPECT_EQ(portal.count("Start"), 1);

    const std::filesystem::path file =
        QString::fromUtf8(recorder.readAllStandardOutput()).trimmed().toStdString();
    const MediaInfo m = probeMedia(file);
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    double recorded = 0;
    for (std::size_t i = 0; i < cuts.size(); ++i)
        recorded += static_cast<double>(firsts[i].msecsTo(cuts[i])) / 1000;
    EXPECT_NEAR(m.durationSeconds, recorded, 0.3)
        << "the stretches the recorder says it recorded, without the paused time";
    // The desktop's picture in both stretches, not black.
    for (double at : {1.0, m.durationSeconds - 1.0}) {
        const Rgb seen = pixelAt(file, at, 640, 360);
        EXPECT_TRUE(nearColour(seen, colour))
            << "at " << at << " s: " << seen.name() << ", the screen shows " << colour.name();
    }
}

// A window picked in the desktop's dialog (where its portal offers windows) is asked for as a
// window and recorded whole, not cut to the region's numbers. The harness's portal offers
// monitors only, yet takes the request and shares its output.
TEST_F(WaylandRecording, AWindowChoiceAsksTheDesktopForAWindowAndKeepsItWhole) {
    PortalCalls portal;
    ASSERT_TRUE(portal.ready());
    TempDir data;
    WindowlessHost host;
    RecordingEngine engine{host, QString::fromStdString(data.path().string())};
    engine.setPiecesRoot(QString::fromStdString((data.path() / "pieces").string()));
    engine.endProbe();
    host.request.outputFolder = QString::fromStdString(out.path().string());
    host.request.area = CaptureAreaChoice::Region;
    host.request.region = {100, 60, 320, 240};
    host.request.sharedWindow = true;
    bool started = false, finished = false;
    QObject::connect(&engine, &RecordingEngine::stretchStarted, [&] { started = true; });
    QObject::connect(&engine, &RecordingEngine::recordingFinished, [&] { finished = true; });
    engine.ButtonRecordClick();
    ASSERT_TRUE(engine.recording())
        << (host.messages.empty() ? std::string() : host.messages.back().toStdString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return started; }, 20000));
    engine.ButtonStopClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
    EXPECT_TRUE(host.messages.empty()) << host.messages.back().toStdString();
    EXPECT_EQ(portal.option("types"), QStringList{"2"});
    const MediaInfo m = probeMedia(out.path() / "output.mp4");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.width, 1280);
    EXPECT_EQ(m.height, 720);
}

// Processes whose command line names this folder.
std::vector<long> processesNaming(const std::filesystem::path& folder) {
    std::vector<long> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos ||
            !processAlive(std::stol(pid)))
            continue;
        if (readBytes(entry.path() / "cmdline").find(folder.string()) != std::string::npos)
            found.push_back(std::stol(pid));
    }
    return found;
}

struct DialogCase {
    const char* name;
    const char* dialog; // what the desktop's dialog does (tools/with-wayland.sh)
    const char* message;
};

// The desktop's dialog closed without a screen: the user hears why, and nothing is made or left
// running. The last case ends the portal's back end in the middle of its dialog.
TEST_F(WaylandRecording, ADeclinedShareSaysSoAndLeavesNothing) {
    const DialogCase cases[] = {
        {"cancelled", "", "Screen sharing was declined, so nothing was recorded."},
        {"no screen chosen", "echo NO-SUCH-OUTPUT", "Screen sharing was declined"},
        {"dialog gone", "kill $PPID", "The shared screen could not be recorded:"},
    };
    const std::filesystem::path dialog =
        std::filesystem::path(qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString()) /
        "brelo-share-dialog";
    TempDir cache;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", QString::fromStdString(cache.path().string()));
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream script(dialog);
            script << c.dialog << "\n";
        }
        ASSERT_TRUE(record({"--seconds", "2"}, env));
        const QString errors = QString::fromUtf8(recorder.readAllStandardError());
        EXPECT_EQ(recorder.exitCode(), 1) << errors.toStdString();
        EXPECT_TRUE(errors.contains(c.message)) << errors.toStdString();
        EXPECT_TRUE(std::filesystem::is_empty(out.path()));
        EXPECT_TRUE(processesNaming(out.path()).empty());
        const auto pieces = cache.path() / "brelo-screen-recorder" / "recordings";
        EXPECT_TRUE(!std::filesystem::exists(pieces) || std::filesystem::is_empty(pieces));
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
