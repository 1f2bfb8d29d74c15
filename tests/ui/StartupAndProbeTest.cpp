// Start-up of the main window: stored choices, the encoder probe, and failures during capture
// that the stand-in encoder produces on cue.
#include "platform/GpuDevices.h"
#include "shell/ui/AppForm.h"
#include "shell/ui/RecorderRoot.h"
#include "ui/UiTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/inotify.h>
#include <unistd.h>

namespace brelo::test {
namespace {

void writeSettings(const std::filesystem::path& p, const std::string& body) {
    std::ofstream(p, std::ios::binary) << "\xEF\xBB\xBF[Settings]\r\n" << body << "\r\n";
}

using platform::GpuVendor;
using Devices = std::set<GpuVendor>;
const Devices AllDevices = {GpuVendor::AMD, GpuVendor::Intel, GpuVendor::NVIDIA};

// The variables the stand-in encoder reads.
const char* const FakeVariables[] = {"BRELO_FAKE_WORKING", "BRELO_FAKE_HANGING", "BRELO_FAKE_MODE"};

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        BRELO_NEEDS_HARNESS(haveDisplay(), "needs the private display (tools/with-harness.sh)");
        for (const char* name : FakeVariables)
            qunsetenv(name);
        qputenv("BRELO_FAKE_LOG", QByteArray::fromStdString(runsLog().string()));
    }
    void TearDown() override {
        for (const char* name : FakeVariables)
            qunsetenv(name);
        qunsetenv("BRELO_FAKE_LOG");
    }

    void open(bool probe, int testTimeoutMs = 0, Devices devices = AllDevices) {
        TAppForm::Options o;
        o.executableFolder = QString::fromStdString(exe.dir.path().string());
        o.configHome = QString::fromStdString((exe.dir.path() / "config").string());
        o.startProbe = probe;
        o.probeTestTimeoutMs = testTimeoutMs;
        o.gpuDevicePresent = [devices](GpuVendor v) { return devices.count(v) > 0; };
        o.startNewInstance = [this] { ++started; };
        o.endThisInstance = [this] { endedWhile.push_back(form->root().engine().busy()); };
        form = std::make_unique<TAppForm>(o);
        form->show();
    }

    std::filesystem::path runsLog() const { return exe.dir.path() / "runs.log"; }
    // The encoders the stand-in was started with ("-c:v NAME"), one per run.
    std::vector<std::string> encodersRun() const {
        std::vector<std::string> names;
        std::istringstream lines(readBytes(runsLog()));
        for (std::string line; std::getline(lines, line);) {
            if (line.find("x11grab") == std::string::npos)
                continue; // the microphone listing that showing the window starts
            const auto at = line.find("-c:v ");
            names.push_back(at == std::string::npos
                                ? "?"
                                : line.substr(at + 5, line.find(' ', at + 5) - at - 5));
        }
        return names;
    }

    bool probeDone() { return !form->root().probe().running(); }

    std::vector<bool> hardwareEnabled() {
        std::vector<bool> v;
        for (QAction* a : hardwareItems(form))
            v.push_back(a->isEnabled());
        return v;
    }

    std::string stored(const char* key) {
        SettingsIni s(exe.settingsFile());
        return s.ValueExists(SettingsSection, key) ? s.ReadString(SettingsSection, key, "")
                                                   : "<missing>";
    }

    // Test captures left in the data folder.
    std::vector<std::string> testFilesLeft() const {
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(exe.dir.path())) {
            if (e.path().filename().string().rfind("test", 0) == 0)
                left.push_back(e.path().filename().string());
        }
        return left;
    }

    ExeFolder exe;
    TempDir out;
    std::unique_ptr<TAppForm> form;
    ModalCatcher catcher{[this] { return form.get(); }};
    int started = 0;
    std::vector<bool> endedWhile; // per end of this instance: was anything still busy?
};

struct NoHardware {
    const char* name;
    Devices devices;
    int testRuns;
};

class WithoutHardwareEncoders : public Startup, public ::testing::WithParamInterface<NoHardware> {};

// The real encoder on this machine, which has no GPU: whether its devices look present or not,
// the outcome is the same; only the test captures differ.
TEST_P(WithoutHardwareEncoders, ProbeChoosesSoftwareAfterTwoPasses) {
    open(true, 0, GetParam().devices);
    EXPECT_TRUE(form->root().probe().running());
    EXPECT_FALSE(control<QPushButton>(form, "ButtonRecord")->isEnabled());
    EXPECT_EQ(control<QLabel>(form, "LabelStatus")->text(), "Initializing...");
    EXPECT_FALSE(control<QAction>(form, "RefreshHardwareEncodings1")->isEnabled());
    form->root().WMHotkey(); // does nothing while both buttons are disabled
    EXPECT_FALSE(form->root().engine().recording());

    ASSERT_TRUE(waitFor([&] { return probeDone(); }, 120000));
    EXPECT_EQ(form->root().probe().passes(), 2);
    EXPECT_EQ(form->root().probe().testRuns(), GetParam().testRuns);
    EXPECT_EQ(hardwareEnabled(), std::vector<bool>(6, false));
    EXPECT_TRUE(control<QAction>(form, "Softwareencoding1")->isChecked());
    EXPECT_EQ(stored("HardwareEncoding"), "OFF");
    EXPECT_EQ(control<QComboBox>(form, "ComboBox1")->currentText(), "MKV");
    EXPECT_EQ(stored("OutputFormat"), "<missing>");
    EXPECT_TRUE(control<QPushButton>(form, "ButtonRecord")->isEnabled());
    EXPECT_TRUE(control<QAction>(form, "RefreshHardwareEncodings1")->isEnabled());
    EXPECT_EQ(control<QLabel>(form, "LabelStatus")->text(), "Ready");
    EXPECT_TRUE(catcher.seen().empty());
    EXPECT_EQ(testFilesLeft(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Devices, WithoutHardwareEncoders,
                         ::testing::Values(NoHardware{"none", {}, 0},
                                           NoHardware{"all", AllDevices, 12}),
                         [](const ::testing::TestParamInfo<NoHardware>& p) {
                             return p.param.name;
                         });

struct PresentDevices {
    const char* name;
    Devices devices;
    const char* working; // encoder names the stand-in runs as working encoders
    std::vector<std::string> encodersRun;
    int passes;
    std::vector<bool> enabled;
    const char* stored;
};

class DevicePresence : public Startup, public ::testing::WithParamInterface<PresentDevices> {};

// Only vendors whose device is there are tried; an absent one fails without a test, even when
// its encoder would have worked.
TEST_P(DevicePresence, OnlyPresentVendorsAreTried) {
    const PresentDevices& c = GetParam();
    exe.useStandInEncoder();
    qputenv("BRELO_FAKE_WORKING", c.working);
    open(true, 0, c.devices);
    ASSERT_TRUE(waitFor([&] { return probeDone(); }, 60000));
    std::vector<std::string> run = encodersRun();
    std::sort(run.begin(), run.end());
    EXPECT_EQ(run, c.encodersRun);
    EXPECT_EQ(form->root().probe().testRuns(), static_cast<int>(c.encodersRun.size()));
    EXPECT_EQ(form->root().probe().passes(), c.passes);
    EXPECT_EQ(hardwareEnabled(), c.enabled);
    EXPECT_EQ(stored("HardwareEncoding"), c.stored);
    EXPECT_TRUE(control<QPushButton>(form, "ButtonRecord")->isEnabled());
    EXPECT_EQ(control<QLabel>(form, "LabelStatus")->text(), "Ready");
    EXPECT_EQ(testFilesLeft(), std::vector<std::string>{});
}

const std::vector<bool> NoneEnabled(6, false);

INSTANTIATE_TEST_SUITE_P(
    Machines, DevicePresence,
    ::testing::Values(PresentDevices{"none", {}, "nvenc", {}, 2, NoneEnabled, "OFF"},
                      PresentDevices{"nvidia_only",
                                     {GpuVendor::NVIDIA},
                                     "nvenc",
                                     {"h264_nvenc", "hevc_nvenc"},
                                     1,
                                     {false, false, false, false, true, true},
                                     "NVIDIAh264"},
                      PresentDevices{"render_node_only",
                                     {GpuVendor::AMD, GpuVendor::Intel},
                                     "nvenc",
                                     {"h264_qsv", "h264_qsv", "h264_vaapi", "h264_vaapi",
                                      "hevc_qsv", "hevc_qsv", "hevc_vaapi", "hevc_vaapi"},
                                     2,
                                     NoneEnabled,
                                     "OFF"},
                      PresentDevices{"all_with_intel_hevc_working",
                                     AllDevices,
                                     "hevc_qsv",
                                     {"h264_nvenc", "h264_qsv", "h264_vaapi", "hevc_nvenc",
                                      "hevc_qsv", "hevc_vaapi"},
                                     1,
                                     {false, false, false, true, false, false},
                                     "INTELhevc"}),
    [](const ::testing::TestParamInfo<PresentDevices>& p) { return p.param.name; });

// The vendors' tests run side by side, each vendor's encoders one after the other.
TEST_F(Startup, VendorsAreTriedSideBySideEachInTurn) {
    exe.useStandInEncoder();
    qputenv("BRELO_FAKE_MODE", "hang");
    open(true, 120000);
    ASSERT_TRUE(waitFor([&] { return encodersRun().size() >= 3; }, 30000));
    // All three start together and none ends, so no vendor's second encoder can have started.
    EXPECT_EQ(form->root().probe().testRuns(), 3);
    std::vector<std::string> run = encodersRun();
    std::sort(run.begin(), run.end());
    EXPECT_EQ(run, (std::vector<std::string>{"h264_nvenc", "h264_qsv", "h264_vaapi"}));
    EXPECT_TRUE(form->root().probe().running());
    EXPECT_FALSE(control<QPushButton>(form, "ButtonRecord")->isEnabled());

    // Going away ends the test runs without a choice and leaves no capture behind.
    form.reset();
    EXPECT_EQ(testFilesLeft(), std::vector<std::string>{});
    EXPECT_EQ(stored("HardwareEncoding"), "<missing>");
}

TEST_F(Startup, OnlyNvidiaWorking) {
    exe.useStandInEncoder();
    qputenv("BRELO_FAKE_WORKING", "nvenc");
    writeSettings(exe.settingsFile(), "HardwareEncoding=NVIDIAhevc\r\n");
    open(true);
    ASSERT_TRUE(waitFor([&] { return probeDone(); }, 30000));
    EXPECT_EQ(form->root().probe().passes(), 1);
    EXPECT_EQ(form->root().probe().testRuns(), 6);
    // Items in candidate order: AMD h264, AMD hevc, Intel h264, Intel hevc, NVIDIA h264, hevc.
    EXPECT_EQ(hardwareEnabled(), (std::vector<bool>{false, false, false, false, true, true}));
    EXPECT_TRUE(hardwareItems(form)[4]->isChecked());
    EXPECT_FALSE(hardwareItems(form)[5]->isChecked());
    EXPECT_FALSE(control<QAction>(form, "Softwareencoding1")->isChecked());
    EXPECT_EQ(stored("HardwareEncoding"), "NVIDIAh264");
    EXPECT_EQ(control<QComboBox>(form, "ComboBox1")->currentText(),
              "MP4"); // only software encoding switches to MKV
}

// On a Wayland session the screen reaches the encoder as frames the recorder feeds: the probe
// tests that encoding with black frames of the encoder's own, without asking the desktop for its
// screen, and grabs nothing from an X server that shows only the X programs' windows there.
TEST_F(Startup, OnAWaylandSessionTheProbeTestsFedFramesNotAGrab) {
    exe.useStandInEncoder();
    qputenv("BRELO_FAKE_WORKING", "nvenc");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qputenv("WAYLAND_DISPLAY", "wayland-brelo-probe-test");
    open(true);
    const bool done = waitFor([&] { return probeDone(); }, 30000);
    qputenv("WAYLAND_DISPLAY", wayland);
    if (wayland.isEmpty())
        qunsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(done);
    EXPECT_EQ(form->root().probe().testRuns(), 6);
    EXPECT_EQ(hardwareEnabled(), (std::vector<bool>{false, false, false, false, true, true}));
    const std::string runs = readBytes(runsLog());
    EXPECT_EQ(runs.find("x11grab"), std::string::npos) << runs;
    EXPECT_NE(runs.find("-f lavfi -i color=c=black:s="), std::string::npos) << runs;
}

// A pass shows that it runs; the one the user asks for says what it found, and a greyed item
// says why it is greyed.
TEST_F(Startup, ProbeShowsThatItRunsAndARefreshSaysWhatItFound) {
    exe.useStandInEncoder();
    qputenv("BRELO_FAKE_WORKING", "nvenc");
    open(true);
    auto* note = control<QLabel>(form, "LabelProgress");
    EXPECT_EQ(note->text(), "Testing hardware encoders...");
    ASSERT_TRUE(waitFor([&] { return probeDone(); }, 30000));
    EXPECT_EQ(note->text(), "");
    EXPECT_TRUE(control<QMenu>(form, "Hardwareencoding1")->toolTipsVisible());
    for (QAction* item : hardwareItems(form))
        EXPECT_EQ(item->toolTip() == "This encoder does not work on this computer.",
                  !item->isEnabled())
            << item->text().toStdString();
    EXPECT_TRUE(catcher.seen().empty()); // the pass at start-up is silent

    control<QAction>(form, "RefreshHardwareEncodings1")->trigger();
    EXPECT_EQ(note->text(), "Testing hardware encoders...");
    ASSERT_TRUE(waitFor([&] { return catcher.seen().size() == 1; }, 30000));
    EXPECT_EQ(catcher.seen()[0].icon, QMessageBox::Information);
    EXPECT_EQ(catcher.seen()[0].text, "Hardware encoding is used: NVIDIA GPU (h264)");
    EXPECT_EQ(note->text(), "");
}

struct FailingRun {
    const char* mode;
    int timeoutMs;
};

class ProbeFailures : public Startup, public ::testing::WithParamInterface<FailingRun> {};

TEST_P(ProbeFailures, EveryCandidateFailsTwoPassesThenAManualPassRunsOnce) {
    exe.useStandInEncoder();
    qputenv("BRELO_FAKE_MODE", GetParam().mode);
    open(true, GetParam().timeoutMs);
    ASSERT_TRUE(waitFor([&] { return probeDone(); }, 60000));
    EXPECT_EQ(form->root().probe().testRuns(), 12);
    EXPECT_EQ(hardwareEnabled(), std::vector<bool>(6, false));
    EXPECT_TRUE(control<QAction>(form, "Softwareencoding1")->isChecked());

    control<QAction>(form, "RefreshHardwareEncodings1")->trigger();
    EXPECT_FALSE(control<QPushButton>(form, "ButtonRecord")->isEnabled());
    ASSERT_TRUE(waitFor([&] { return probeDone(); }, 60000));
    EXPECT_EQ(form->root().probe().passes(), 3);
    EXPECT_EQ(form->root().probe().testRuns(), 18);
    EXPECT_TRUE(control<QPushButton>(form, "ButtonRecord")->isEnabled());
    // Failures are expected and silent; the pass the user asked for says what it found.
    ASSERT_TRUE(waitFor([&] { return catcher.seen().size() == 1; }, 10000));
    EXPECT_EQ(catcher.seen()[0].text, "No hardware encoder found: software encoding is used.");
}

INSTANTIATE_TEST_SUITE_P(Runs, ProbeFailures,
                         ::testing::Values(FailingRun{"fail", 0}, FailingRun{"frame-then-fail", 0},
                                           FailingRun{"hang", 300}),
                         [](const ::testing::TestParamInfo<FailingRun>& p) {
                             std::string n = p.param.mode;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

// The shutdown after Reset to Defaults ends the last test run; the probe must not then choose
// and write the old store back.
TEST_F(Startup, ResetToDefaultsDuringTheProbeLeavesNoSettingsFile) {
    exe.useStandInEncoder();
    qputenv("BRELO_FAKE_WORKING", "h264_vaapi");
    qputenv("BRELO_FAKE_HANGING", "hevc_nvenc"); // the last candidate
    writeSettings(exe.settingsFile(), "HardwareEncoding=NVIDIAhevc\r\nOutputFormat=MOV\r\n");
    open(true, 120000);
    ASSERT_TRUE(waitFor(
        [&] {
            const auto run = encodersRun();
            return std::find(run.begin(), run.end(), "hevc_nvenc") != run.end();
        },
        60000));
    catcher.answer = QMessageBox::Yes;
    control<QAction>(form, "ResettoDefaults1")->trigger();
    ASSERT_TRUE(waitFor([&] { return !endedWhile.empty(); }, 10000));
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(std::filesystem::exists(exe.settingsFile()));

    control<QAction>(form, "Minimizewhenrecordingstarts1")
        ->trigger(); // a change on the way out is not stored either
    form.reset();
    EXPECT_FALSE(std::filesystem::exists(exe.settingsFile()));
    EXPECT_EQ(testFilesLeft(), std::vector<std::string>{});
}

// A recording is stopped and saved before the restart, and nothing stores a setting after the
// reset.
TEST_F(Startup, ResetToDefaultsDuringARecordingSavesItFirst) {
    exe.useStandInEncoder();
    qputenv("BRELO_FAKE_WORKING", "x11grab");
    writeSettings(exe.settingsFile(), "OutputFolder=" + out.path().string() + "\r\n");
    open(false);
    QString finished;
    QObject::connect(&form->root().engine(), &RecordingEngine::recordingFinished,
                     [&](const QString& file, bool ok) { finished = ok ? file : "<failed>"; });
    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    ASSERT_TRUE(form->root().engine().recording());

    catcher.answer = QMessageBox::Yes;
    control<QAction>(form, "ResettoDefaults1")->trigger();
    EXPECT_FALSE(std::filesystem::exists(exe.settingsFile()));
    control<QAction>(form, "Minimizewhenrecordingstarts1")->trigger();
    ASSERT_TRUE(waitFor([&] { return !endedWhile.empty(); }, 30000));
    EXPECT_EQ(endedWhile, std::vector<bool>{false}); // nothing was busy any more
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(form->root().engine().recording());
    EXPECT_EQ(finished.toStdString(), (out.path() / "output.mp4").string());
    EXPECT_EQ(catcher.count("Terminated"), 0);
    form.reset();
    EXPECT_FALSE(std::filesystem::exists(exe.settingsFile()));
}

// Number of renames onto the settings file in its folder while work runs: one per write.
int settingsWrites(const std::filesystem::path& folder, const std::function<void()>& work) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd, 0);
    // Both halves of each rename: two writes in a row are then never two identical events in
    // a row, which the kernel would merge into one.
    inotify_add_watch(fd, folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO);
    work();
    int writes = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if ((e->mask & IN_MOVED_TO) && e->len > 0 && std::string(e->name) == "settings.ini")
                ++writes;
            p += sizeof(inotify_event) + e->len;
        }
    }
    ::close(fd);
    return writes;
}

TEST_F(Startup, StartUpWritesTheSettingsOnce) {
    EXPECT_EQ(settingsWrites(exe.dir.path(), [&] { open(false); }), 1);
    EXPECT_NE(stored("OutputFolder"), "<missing>");
}

// A settings file that cannot be written: one message, however many writes fail, until one
// succeeds; and what was chosen meanwhile is written then.
TEST_F(Startup, AnUnwritableSettingsFileIsReportedOnce) {
    const auto block = [&] {
        std::filesystem::remove_all(exe.settingsFile());
        std::filesystem::create_directory(exe.settingsFile());
        std::ofstream(exe.settingsFile() / "keep.txt") << "mine";
    };
    block();
    exe.useStandInEncoder(); // every candidate fails: two passes, each test once stored before
    open(true);
    ASSERT_TRUE(waitFor([&] { return probeDone(); }, 60000));
    EXPECT_EQ(form->root().probe().testRuns(), 12);
    ASSERT_EQ(catcher.seen().size(), 1u);
    const auto& box = catcher.seen()[0];
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_TRUE(box.text.startsWith("The settings could not be saved:\n" +
                                    QString::fromStdString(exe.settingsFile().string()) + "\n\n"))
        << box.text.toStdString();

    std::filesystem::remove_all(exe.settingsFile());
    control<QAction>(form, "Minimizewhenrecordingstarts1")->trigger();
    EXPECT_EQ(stored("Minimize"), "ON");
    EXPECT_EQ(stored("HardwareEncoding"), "OFF");
    EXPECT_NE(stored("OutputFolder"), "<missing>");
    EXPECT_EQ(catcher.seen().size(), 1u);

    block();
    control<QAction>(form, "Minimizewhenrecordingstarts1")->trigger();
    control<QAction>(form, "Minimizewhenrecordingstarts1")->trigger();
    EXPECT_EQ(catcher.seen().size(), 2u);
}

TEST_F(Startup, RestoresEveryStoredChoice) {
    writeSettings(exe.settingsFile(), "hardwareencoding=INTELhevc\r\n"
                                      "MousePointer=No\r\n"
                                      "Minimize=ON\r\n"
                                      "Restore=OFF\r\n"
                                      "OutputFormat=MOV\r\n"
                                      "OutputFolder=" +
                                          out.path().string() + "\r\n");
    open(false);
    EXPECT_TRUE(hardwareItems(form)[3]->isChecked());
    EXPECT_FALSE(control<QAction>(form, "Softwareencoding1")->isChecked());
    EXPECT_TRUE(control<QAction>(form, "Nomousepointer1")->isChecked());
    EXPECT_TRUE(control<QAction>(form, "Minimizewhenrecordingstarts1")->isChecked());
    EXPECT_FALSE(control<QAction>(form, "Restorewhenrecordingiscomplete1")->isChecked());
    EXPECT_TRUE(control<QAction>(form, "Restorewhenrecordingiscomplete1")->isEnabled());
    EXPECT_EQ(control<QComboBox>(form, "ComboBox1")->currentText(), "MOV");
    EXPECT_EQ(control<QLineEdit>(form, "Edit1")->text().toStdString(), out.path().string());
    EXPECT_EQ(control<QPushButton>(form, "ButtonRecord")->text(), "RECORD (Ctrl + Alt + V)");
}

TEST_F(Startup, DefaultsAndValueRulesOfStoredChoices) {
    writeSettings(exe.settingsFile(), "MousePointer=no\r\n"
                                      "Restore=ON\r\n"
                                      "OutputFormat=mkv\r\n"
                                      "OutputFolder=\r\n"
                                      "HotkeyChar= K \r\n"
                                      "SystemAudio=ON\r\n");
    open(false);
    EXPECT_TRUE(control<QAction>(form, "Softwareencoding1")->isChecked()); // no HardwareEncoding
    EXPECT_TRUE(
        control<QAction>(form, "Drawmousepointer1")->isChecked()); // values are case-sensitive
    EXPECT_FALSE(
        control<QAction>(form, "Restorewhenrecordingiscomplete1")->isChecked()); // Minimize is off
    EXPECT_FALSE(control<QAction>(form, "Restorewhenrecordingiscomplete1")->isEnabled());
    EXPECT_EQ(control<QComboBox>(form, "ComboBox1")->currentText(), "MP4");
    EXPECT_EQ(control<QLineEdit>(form, "Edit1")->text(),
              ""); // present but empty is not the desktop
    EXPECT_EQ(control<QPushButton>(form, "ButtonRecord")->text(), "RECORD (Ctrl + Alt + K)");
    EXPECT_EQ(stored("Restore"), "ON"); // the stored value stays as it was
    EXPECT_EQ(stored("OutputFolder"), "");
    EXPECT_TRUE(control<QCheckBox>(form, "CheckBoxSystemAudio")->isChecked());
    EXPECT_EQ(stored("SystemAudio"), "ON");
}

TEST_F(Startup, MissingEncoderProgramEndsStartUpAfterTheWarning) {
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(out.path().string()));
    open(true);
    qputenv("PATH", path);
    EXPECT_FALSE(form->root().startupSucceeded());
    ASSERT_EQ(catcher.seen().size(), 1u);
    EXPECT_EQ(catcher.seen()[0].caption, "WARNING");
    EXPECT_FALSE(form->root().probe().running());
    EXPECT_FALSE(control<QPushButton>(form, "ButtonRecord")->isEnabled());
}

TEST_F(Startup, ProbeIsUnavailableWhileRecording) {
    exe.useStandInEncoder();
    qputenv("BRELO_FAKE_WORKING", "x11grab");
    open(false);
    control<QLineEdit>(form, "Edit1")->setText(QString::fromStdString(out.path().string()));
    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    EXPECT_FALSE(control<QAction>(form, "RefreshHardwareEncodings1")->isEnabled());
    QTest::mouseClick(control<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
    EXPECT_TRUE(waitFor(
        [&] { return control<QAction>(form, "RefreshHardwareEncodings1")->isEnabled(); }, 10000));
}

struct CaptureFailure {
    const char* mode;
    const char* storedEncoding; // nullptr: no key
    const char* expected;
    bool wholeText; // otherwise expected is the beginning (the text then names the file)
};

class FailuresDuringCapture : public Startup,
                              public ::testing::WithParamInterface<CaptureFailure> {};

TEST_P(FailuresDuringCapture, StopFirstThenOneMessage) {
    exe.useStandInEncoder();
    qputenv("BRELO_FAKE_MODE", GetParam().mode);
    if (GetParam().storedEncoding)
        writeSettings(exe.settingsFile(),
                      std::string("HardwareEncoding=") + GetParam().storedEncoding + "\r\n");
    open(false);
    control<QLineEdit>(form, "Edit1")->setText(QString::fromStdString(out.path().string()));
    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !catcher.seen().empty(); }, 10000));
    // Once the recorder is idle nothing checks for an interruption any more; a second message
    // would be open now, or already answered.
    ASSERT_TRUE(
        waitFor([&] { return !form->root().engine().busy() && !QApplication::activeModalWidget(); },
                20000));
    ASSERT_EQ(catcher.seen().size(), 1u);
    const auto& seen = catcher.seen()[0];
    EXPECT_EQ(seen.caption, "ERROR");
    if (GetParam().wholeText)
        EXPECT_EQ(seen.text.toStdString(), GetParam().expected);
    else
        EXPECT_TRUE(seen.text.startsWith(GetParam().expected)) << seen.text.toStdString();
    EXPECT_FALSE(seen.stopEnabled);
    EXPECT_EQ(seen.status, "Ready");
    // Offered again once the failed encoder has ended.
    EXPECT_TRUE(
        waitFor([&] { return control<QPushButton>(form, "ButtonRecord")->isEnabled(); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FailuresDuringCapture,
    ::testing::Values(
        CaptureFailure{"fail", nullptr,
                       "Screen capture failed!\n\nEncoding: Software\n\nPlease try using "
                       "\"Software Encoding\".",
                       true},
        CaptureFailure{"frame-then-fail", "NVIDIAh264",
                       "Screen capture failed!\n\nEncoding: NVIDIAh264\n\nPlease try using "
                       "\"Software Encoding\".",
                       true},
        CaptureFailure{"split-fail", "AMDh264",
                       "Screen capture failed!\n\nEncoding: AMDh264\n\nPlease try using "
                       "\"Software Encoding\".",
                       true},
        CaptureFailure{"split3-fail", "INTELh264",
                       "Screen capture failed!\n\nEncoding: INTELh264\n\nPlease try using "
                       "\"Software Encoding\".",
                       true},
        CaptureFailure{"disk-full", "OFF",
                       "Screen capture failed!\n\nThe disk is full. The recording is incomplete.\n",
                       false},
        // The encoder gives up after the full disk: still the one message about the disk.
        CaptureFailure{"disk-full-then-fail", "OFF",
                       "Screen capture failed!\n\nThe disk is full. The recording is incomplete.\n",
                       false}),
    [](const ::testing::TestParamInfo<CaptureFailure>& p) {
        std::string n = p.param.mode;
        std::replace(n.begin(), n.end(), '-', '_');
        return n;
    });

} // namespace
} // namespace brelo::test
