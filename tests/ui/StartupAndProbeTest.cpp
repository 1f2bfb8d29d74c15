// Start-up of the main window: stored choices, the encoder probe, and failures during capture
// that the stand-in encoder produces on cue.
#include "shell/ui/AppForm.h"
#include "ui/UiTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>

namespace brelo::test {
namespace {

void writeSettings(const std::filesystem::path& p, const std::string& body) {
    std::ofstream(p, std::ios::binary) << "\xEF\xBB\xBF[Settings]\r\n" << body << "\r\n";
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplay())
            GTEST_SKIP() << "needs the private display (tools/with-harness.sh)";
        qunsetenv("BRELO_FAKE_WORKING");
        qunsetenv("BRELO_FAKE_MODE");
        qputenv("BRELO_FAKE_LOG",
                QByteArray::fromStdString((exe.dir.path() / "runs.log").string()));
    }
    void TearDown() override {
        qunsetenv("BRELO_FAKE_WORKING");
        qunsetenv("BRELO_FAKE_MODE");
        qunsetenv("BRELO_FAKE_LOG");
    }

    void open(bool probe, int testTimeoutMs = 0) {
        TAppForm::Options o;
        o.executableFolder = QString::fromStdString(exe.dir.path().string());
        o.configHome = QString::fromStdString((exe.dir.path() / "config").string());
        o.startProbe = probe;
        o.probeTestTimeoutMs = testTimeoutMs;
        form = std::make_unique<TAppForm>(o);
        form->show();
    }

    bool probeDone() { return !form->probe().running(); }

    std::vector<bool> hardwareEnabled() {
        std::vector<bool> v;
        for (QAction* a : form->HardwareItems)
            v.push_back(a->isEnabled());
        return v;
    }

    std::string stored(const char* key) {
        SettingsIni s(exe.settingsFile());
        return s.ValueExists(SettingsSection, key) ? s.ReadString(SettingsSection, key, "")
                                                   : "<missing>";
    }

    ExeFolder exe;
    TempDir out;
    std::unique_ptr<TAppForm> form;
    ModalCatcher catcher{[this] { return form.get(); }};
};

TEST_F(Startup, ProbeOnAMachineWithoutHardwareEncodersChoosesSoftwareAfterTwoPasses) {
    open(true); // the real encoder; this machine has no GPU
    EXPECT_TRUE(form->probe().running());
    EXPECT_FALSE(form->ButtonRecord->isEnabled());
    EXPECT_EQ(form->LabelStatus->text(), "Initializing...");
    EXPECT_FALSE(form->RefreshHardwareEncodings1->isEnabled());
    form->HotkeyPressed(); // does nothing while both buttons are disabled
    EXPECT_FALSE(form->engine().recording());

    ASSERT_TRUE(waitFor([&] { return probeDone(); }, 120000));
    EXPECT_EQ(form->probe().passes(), 2);
    EXPECT_EQ(form->probe().testRuns(), 12);
    EXPECT_EQ(hardwareEnabled(), std::vector<bool>(6, false));
    EXPECT_TRUE(form->Softwareencoding1->isChecked());
    EXPECT_EQ(stored("HardwareEncoding"), "OFF");
    EXPECT_EQ(form->ComboBox1->currentText(), "MKV");
    EXPECT_EQ(stored("OutputFormat"), "<missing>");
    EXPECT_TRUE(form->ButtonRecord->isEnabled());
    EXPECT_TRUE(form->RefreshHardwareEncodings1->isEnabled());
    EXPECT_EQ(form->LabelStatus->text(), "Ready");
    EXPECT_TRUE(catcher.seen().empty());
    // No test capture is left behind in the data folder.
    for (const auto& e : std::filesystem::directory_iterator(exe.dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind("test", 0), std::string::npos) << e.path();
}

TEST_F(Startup, OnlyNvidiaWorking) {
    exe.useStandInEncoder();
    qputenv("BRELO_FAKE_WORKING", "nvenc");
    writeSettings(exe.settingsFile(), "HardwareEncoding=NVIDIAhevc\r\n");
    open(true);
    ASSERT_TRUE(waitFor([&] { return probeDone(); }, 30000));
    EXPECT_EQ(form->probe().passes(), 1);
    EXPECT_EQ(form->probe().testRuns(), 6);
    // Items in candidate order: AMD h264, AMD hevc, Intel h264, Intel hevc, NVIDIA h264, hevc.
    EXPECT_EQ(hardwareEnabled(), (std::vector<bool>{false, false, false, false, true, true}));
    EXPECT_TRUE(form->HardwareItems[4]->isChecked());
    EXPECT_FALSE(form->HardwareItems[5]->isChecked());
    EXPECT_FALSE(form->Softwareencoding1->isChecked());
    EXPECT_EQ(stored("HardwareEncoding"), "NVIDIAh264");
    EXPECT_EQ(form->ComboBox1->currentText(), "MP4"); // only software encoding switches to MKV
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
    EXPECT_EQ(form->probe().testRuns(), 12);
    EXPECT_EQ(hardwareEnabled(), std::vector<bool>(6, false));
    EXPECT_TRUE(form->Softwareencoding1->isChecked());

    form->RefreshHardwareEncodings1->trigger();
    EXPECT_FALSE(form->ButtonRecord->isEnabled());
    ASSERT_TRUE(waitFor([&] { return probeDone(); }, 60000));
    EXPECT_EQ(form->probe().passes(), 3);
    EXPECT_EQ(form->probe().testRuns(), 18);
    EXPECT_TRUE(form->ButtonRecord->isEnabled());
    EXPECT_TRUE(catcher.seen().empty()); // failures are expected and silent
}

INSTANTIATE_TEST_SUITE_P(Runs, ProbeFailures,
                         ::testing::Values(FailingRun{"fail", 0}, FailingRun{"frame-then-fail", 0},
                                           FailingRun{"hang", 300}),
                         [](const ::testing::TestParamInfo<FailingRun>& p) {
                             std::string n = p.param.mode;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

TEST_F(Startup, RestoresEveryStoredChoice) {
    writeSettings(exe.settingsFile(), "hardwareencoding=INTELhevc\r\n"
                                      "MousePointer=No\r\n"
                                      "Minimize=ON\r\n"
                                      "Restore=OFF\r\n"
                                      "OutputFormat=MOV\r\n"
                                      "OutputFolder=" +
                                          out.path().string() + "\r\n");
    open(false);
    EXPECT_TRUE(form->HardwareItems[3]->isChecked());
    EXPECT_FALSE(form->Softwareencoding1->isChecked());
    EXPECT_TRUE(form->Nomousepointer1->isChecked());
    EXPECT_TRUE(form->Minimizewhenrecordingstarts1->isChecked());
    EXPECT_FALSE(form->Restorewhenrecordingiscomplete1->isChecked());
    EXPECT_TRUE(form->Restorewhenrecordingiscomplete1->isEnabled());
    EXPECT_EQ(form->ComboBox1->currentText(), "MOV");
    EXPECT_EQ(form->Edit1->text().toStdString(), out.path().string());
    EXPECT_EQ(form->ButtonRecord->text(), "RECORD (Ctrl + Alt + V)");
}

TEST_F(Startup, DefaultsAndValueRulesOfStoredChoices) {
    writeSettings(exe.settingsFile(), "MousePointer=no\r\n"
                                      "Restore=ON\r\n"
                                      "OutputFormat=mkv\r\n"
                                      "OutputFolder=\r\n"
                                      "HotkeyChar= K \r\n"
                                      "SystemAudio=ON\r\n");
    open(false);
    EXPECT_TRUE(form->Softwareencoding1->isChecked());                // no HardwareEncoding
    EXPECT_TRUE(form->Drawmousepointer1->isChecked());                // values are case-sensitive
    EXPECT_FALSE(form->Restorewhenrecordingiscomplete1->isChecked()); // Minimize is off
    EXPECT_FALSE(form->Restorewhenrecordingiscomplete1->isEnabled());
    EXPECT_EQ(form->ComboBox1->currentText(), "MP4");
    EXPECT_EQ(form->Edit1->text(), ""); // present but empty is not the desktop
    EXPECT_EQ(form->ButtonRecord->text(), "RECORD (Ctrl + Alt + K)");
    EXPECT_EQ(stored("Restore"), "ON"); // the stored value stays as it was
    EXPECT_EQ(stored("OutputFolder"), "");
    // Without a loopback recorder the box stays off, and the stored choice is kept for later.
    EXPECT_FALSE(form->CheckBoxSystemAudio->isChecked());
    EXPECT_EQ(stored("SystemAudio"), "ON");
}

TEST_F(Startup, MissingEncoderProgramEndsStartUpAfterTheWarning) {
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(out.path().string()));
    open(true);
    qputenv("PATH", path);
    EXPECT_FALSE(form->startupSucceeded());
    ASSERT_EQ(catcher.seen().size(), 1u);
    EXPECT_EQ(catcher.seen()[0].caption, "WARNING");
    EXPECT_FALSE(form->probe().running());
    EXPECT_FALSE(form->ButtonRecord->isEnabled());
}

TEST_F(Startup, ProbeIsUnavailableWhileRecording) {
    exe.useStandInEncoder();
    qputenv("BRELO_FAKE_WORKING", "x11grab");
    open(false);
    form->Edit1->setText(QString::fromStdString(out.path().string()));
    QTest::mouseClick(form->ButtonRecord, Qt::LeftButton);
    EXPECT_FALSE(form->RefreshHardwareEncodings1->isEnabled());
    QTest::mouseClick(form->ButtonStop, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !form->engine().busy(); }, 10000));
    QTest::qWait(150);
    EXPECT_TRUE(form->RefreshHardwareEncodings1->isEnabled());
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
    form->Edit1->setText(QString::fromStdString(out.path().string()));
    QTest::mouseClick(form->ButtonRecord, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !catcher.seen().empty(); }, 10000));
    QTest::qWait(500); // the interruption check must not add a second message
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
    EXPECT_TRUE(waitFor([&] { return form->ButtonRecord->isEnabled(); }, 10000));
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
                       false}),
    [](const ::testing::TestParamInfo<CaptureFailure>& p) {
        std::string n = p.param.mode;
        std::replace(n.begin(), n.end(), '-', '_');
        return n;
    });

} // namespace
} // namespace brelo::test
