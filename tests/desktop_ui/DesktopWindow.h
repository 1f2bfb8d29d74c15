#pragma once
#include "DesktopSession.h"
#include "desktop/ui/HotkeyBinding.h"
#include "platform/GpuDevices.h"
#include "recording/ProcessRunner.h"
#include "shell/ui/AppForm.h"
#include "shell/ui/RecorderRoot.h"
#include "ui/UiTestSupport.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <fstream>

namespace brelo::test {

// The main window on a desktop of its own, driven by real key and pointer events.
class DesktopWindow : public ::testing::Test {
protected:
    void SetUp() override {
        BRELO_NEEDS_HARNESS(DesktopSession::available(),
                            "needs a desktop of its own: run through tools/with-desktop.sh");
        ASSERT_TRUE(waitFor([&] { return desk.windowManagerRuns() && desk.notificationAreaRuns(); },
                            20000));
        for (const char* name : {"BRELO_FAKE_WORKING", "BRELO_FAKE_HANGING", "BRELO_FAKE_MODE"})
            qunsetenv(name);
        qputenv("BRELO_FAKE_LOG", QByteArray::fromStdString((exe.dir / "runs.log").string()));
    }
    void TearDown() override {
        form.reset();
        for (const char* name :
             {"BRELO_FAKE_WORKING", "BRELO_FAKE_HANGING", "BRELO_FAKE_MODE", "BRELO_FAKE_LOG"})
            qunsetenv(name);
    }

    void writeSettings(const std::string& body) {
        std::ofstream(exe.settingsFile(), std::ios::binary) << "\xEF\xBB\xBF[Settings]\r\n"
                                                            << body << "\r\n";
    }
    std::string stored(const char* key) const {
        return SettingsIni(exe.settingsFile()).ReadString(SettingsSection, key, "<missing>");
    }

    // The stand-in encoder, steered by mode (tests/fixtures/fake-ffmpeg.sh).
    void useStandIn(const char* mode) {
        exe.useStandInEncoder();
        qputenv("BRELO_FAKE_MODE", mode);
    }

    void open(bool probe = false, int probeTestTimeoutMs = 0) {
        TAppForm::Options o;
        o.executableFolder = QString::fromStdString(exe.dir.path().string());
        o.configHome = QString::fromStdString((exe.dir / "config").string());
        o.startProbe = probe;
        o.probeTestTimeoutMs = probeTestTimeoutMs;
        // Every vendor's encoders are tried, as on a machine that has all three.
        o.gpuDevicePresent = [](platform::GpuVendor) { return true; };
        o.startNewInstance = [this] { ++started; };
        o.endThisInstance = [this] { ++ended; };
        form = std::make_unique<TAppForm>(o);
        QObject::connect(&form->root(), &RecorderRoot::hotkeyReceived, [this] { ++hotkeys; });
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        control<QLineEdit>(form, "Edit1")->setText(QString::fromStdString(out.path().string()));
        control<QComboBox>(form, "ComboBox1")->setCurrentText("MKV");
        control<QRadioButton>(form, "RadioButtonAll")->setChecked(true);
    }

    // Presses Ctrl+Alt+key as the user does, and waits until the program has received it.
    bool pressHotkey(char key) {
        const int before = hotkeys;
        if (!xdotool({"key", QStringLiteral("ctrl+alt+") + QChar::fromLatin1(key).toLower()}))
            return false;
        return waitFor([&] { return hotkeys > before; }, 10000);
    }

    bool recording() const {
        return control<QPushButton>(form, "ButtonStop")->isEnabled() &&
               control<QLabel>(form, "LabelStatus")->text() == "Recording...";
    }
    bool idle() const {
        return !form->root().engine().busy() &&
               control<QPushButton>(form, "ButtonRecord")->isEnabled();
    }

    // The encoder reports its first frames; a loaded machine may take a while to start it.
    bool waitForFrames(int frames = 1) {
        int seen = 0;
        const auto c = QObject::connect(
            &form->root().engine().videoRunner(), &ProcessRunner::OnNewLine,
            [&](const QString& line, OutputType) { seen += line.startsWith("frame=") ? 1 : 0; });
        const bool ok = waitFor([&] { return seen >= frames; }, 30000);
        QObject::disconnect(c);
        return ok;
    }

    XWindow windowId() const { return static_cast<XWindow>(form->winId()); }
    bool listed() {
        const auto clients = desk.clientList();
        return std::find(clients.begin(), clients.end(), windowId()) != clients.end();
    }

    // The whole display as the user sees it, saved beside the test output for the eye.
    void screenshot(const char* name) {
        const auto dir = std::filesystem::path(BRELO_BIN_DIR).parent_path() / "screenshots";
        std::filesystem::create_directories(dir);
        // Painted now: the picture is read back through the same connection, after the paint.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && QTest::qWaitForWindowExposed(w))
                w->repaint();
        }
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QString::fromStdString((dir / name).string()));
    }

    DesktopSession desk;
    ExeFolder exe;
    TempDir out;
    std::unique_ptr<TAppForm> form;
    ModalCatcher catcher{[this] { return form.get(); }};
    int started = 0;
    int ended = 0;
    int hotkeys = 0;
};

} // namespace brelo::test
