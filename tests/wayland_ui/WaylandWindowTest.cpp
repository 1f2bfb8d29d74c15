// The window program as a native Wayland client (tools/with-wayland.sh), recording the screen
// that the desktop shares, with RECORD and STOP; what a Wayland desktop does not give a program
// (other windows, keys of its own, a window over the screen) is said, not faked.
#include "capture_area/ui/WhichRegionForm.h"
#include "capture_area/ui/WindowForm.h"
#include "desktop/ui/HotkeyBinding.h"
#include "recording/ProcessRunner.h"
#include "store/SettingsIni.h"
#include "ui/UiTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <fstream>

using namespace brelo;
using namespace brelo::test;

namespace {

class WaylandWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "wayland")
            << "runs inside tools/with-wayland.sh";
        colour = parseColour(qEnvironmentVariable("BRELO_WAYLAND_COLOUR"));
        ASSERT_TRUE(colour.valid());
    }
    // The main window, shown and ready, recording MP4 files into out.
    void open() {
        form = std::make_unique<TAppForm>(exe.windowOptions());
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        control<QLineEdit>(form.get(), "Edit1")
            ->setText(QString::fromStdString(out.path().string()));
        control<QComboBox>(form.get(), "ComboBox1")->setCurrentIndex(0); // MP4
        ASSERT_TRUE(waitFor([&] { return idle(); }, 20000));
        QObject::connect(
            &form->root().engine().videoRunner(), &ProcessRunner::OnNewLine, &watch,
            [&](const QString& line, OutputType) {
                static const QRegularExpression time(R"(time=(\d+):(\d+):(\d+(\.\d+)?))");
                if (!line.startsWith("frame="))
                    return;
                frameSeen = true;
                if (const auto m = time.match(line); m.hasMatch())
                    encodedSeconds = m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 +
                                     m.captured(3).toDouble();
            });
    }
    bool idle() {
        return !form->root().engine().busy() &&
               control<QPushButton>(form.get(), "ButtonRecord")->isEnabled();
    }

    ExeFolder exe;
    TempDir out;
    Rgb colour;
    std::unique_ptr<TAppForm> form;
    ModalCatcher modals{[&] { return form.get(); }};
    QObject watch;
    bool frameSeen = false;
    double encodedSeconds = 0; // as the encoder's progress says
};

TEST_F(WaylandWindow, RecordAndStopRecordTheSharedScreenAndKeepItsToken) {
    ASSERT_NO_FATAL_FAILURE(open());
    // The second recording hands the desktop the token that the first one kept.
    for (const char* name : {"output.mp4", "output (2).mp4"}) {
        SCOPED_TRACE(name);
        frameSeen = false;
        encodedSeconds = 0;
        QTest::mouseClick(control<QPushButton>(form.get(), "ButtonRecord"), Qt::LeftButton);
        ASSERT_TRUE(control<QPushButton>(form.get(), "ButtonStop")->isEnabled())
            << (modals.seen().empty() ? std::string() : modals.seen().back().text.toStdString());
        ASSERT_TRUE(waitFor([&] { return frameSeen; }, 20000));
        QElapsedTimer recording;
        recording.start();
        ASSERT_TRUE(waitFor([&] { return encodedSeconds >= 3.0; }, 23000));
        const double recordedSeconds = static_cast<double>(recording.elapsed()) / 1000.0;
        QTest::mouseClick(control<QPushButton>(form.get(), "ButtonStop"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return idle(); }, 20000));
        EXPECT_TRUE(modals.seen().empty()) << modals.seen().back().text.toStdString();

        const MediaInfo m = probeMedia(out.path() / name);
        ASSERT_TRUE(m.ok) << m.error.toStdString();
        EXPECT_EQ(m.width, 1280);
        EXPECT_EQ(m.height, 720);
        // From the first frame to STOP, give or take the encoder's progress lines.
        EXPECT_NEAR(m.durationSeconds, recordedSeconds, 0.6);
        const Rgb seen = pixelAt(out.path() / name, m.durationSeconds / 2, 640, 360);
        EXPECT_TRUE(nearColour(seen, colour)) << seen.name() << " instead of " << colour.name();
        const std::string settings = readBytes(exe.settingsFile());
        EXPECT_NE(settings.find("ScreenCastToken="), std::string::npos) << settings;
        EXPECT_EQ(settings.find("ScreenCastToken=\r"), std::string::npos) << settings;
    }
}

// The user cancels the desktop's dialog: the window says so, and no file and no encoder is left.
TEST_F(WaylandWindow, ACancelledShareIsToldAndLeavesNothing) {
    ASSERT_NO_FATAL_FAILURE(open());
    {
        // What the harness's dialog does instead of sharing (tools/with-wayland.sh): nothing.
        std::ofstream dialog(qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString() +
                             "/brelo-share-dialog");
        dialog << "\n";
    }
    QTest::mouseClick(control<QPushButton>(form.get(), "ButtonRecord"), Qt::LeftButton);
    ASSERT_EQ(modals.seen().size(), 1u);
    EXPECT_TRUE(
        modals.seen()[0].text.contains("Screen sharing was declined, so nothing was recorded."))
        << modals.seen()[0].text.toStdString();
    EXPECT_EQ(modals.seen()[0].icon, QMessageBox::Critical);
    ASSERT_TRUE(waitFor([&] { return idle(); }, 20000));
    EXPECT_FALSE(form->root().engine().recording());
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
    // No encoder of the recording (the window lists the microphones with one of its own).
    for (long pid : childProcesses(QCoreApplication::applicationPid(), "ffmpeg")) {
        const std::string command = readBytes("/proc/" + std::to_string(pid) + "/cmdline");
        EXPECT_EQ(command.find(out.path().string()), std::string::npos) << command;
    }
}

// The desktop's portal shares monitors only: the picker lists no windows of another kind of
// session, it says why there are none.
TEST_F(WaylandWindow, TheWindowPickerSaysWhereTheDesktopSharesNoWindows) {
    TempDir dir;
    SettingsIni settings{dir / "settings.ini"};
    CaptureRegion region;
    TFormWhichRegion dialog(settings, region);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.Window1Click();
    ASSERT_EQ(modals.seen().size(), 1u);
    EXPECT_EQ(modals.seen()[0].text, "Window capture is not available on this Wayland desktop: "
                                     "its screen sharing offers whole screens only.");
    EXPECT_EQ(modals.seen()[0].icon, QMessageBox::Information);
    EXPECT_FALSE(dialog.sharedWindow());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TWindowForm*>(w), nullptr) << "a window picker opened";
}

// No program may take a key for itself on this desktop, nor lay a window over its screen: the
// hotkey works within the window and says so, and the pointer is drawn instead of highlighted.
TEST_F(WaylandWindow, TheHotkeyWorksInTheWindowAndThePointerIsDrawnNotHighlighted) {
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(form->root().hotkey().status(), platform::HotkeyStatus::WindowOnly);
    const QLabel* note = control<QLabel>(form.get(), "LabelHotkey");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "Hotkey works only while this window has focus");
    control<QAction>(form.get(), "Highlightmousepointer1")->trigger();
    // A user's click gives the window the focus; this desktop has no pointer, and Qt's Wayland
    // client cannot ask for the focus itself: the window takes it as the click would give it.
    QApplication::setActiveWindow(form.get());
    ASSERT_EQ(QApplication::activeWindow(), form.get());

    QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return form->root().engine().recording(); }, 20000))
        << (modals.seen().empty() ? std::string() : modals.seen().back().text.toStdString());
    ASSERT_TRUE(waitFor([&] { return encodedSeconds >= 1.0; }, 20000));
    EXPECT_TRUE(control<QLabel>(form.get(), "LabelStatus")
                    ->text()
                    .contains("The pointer cannot be highlighted on Wayland; it is drawn instead."))
        << control<QLabel>(form.get(), "LabelStatus")->text().toStdString();
    EXPECT_EQ(form->root().highlightOverlays().count(), 0u);
    QTest::keyClick(form.get(), Qt::Key_V, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(waitFor([&] { return idle(); }, 20000));
    EXPECT_TRUE(modals.seen().empty()) << modals.seen().back().text.toStdString();
    const MediaInfo m = probeMedia(out.path() / "output.mp4");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
}

} // namespace
