// The main window driving real recordings of the private display with the real encoder.
#include "audio/WaveUtils.h"
#include "desktop/ui/CountdownOverlay.h"
#include "recording/ProcessRunner.h"
#include "recording/RecordingJournal.h"
#include "shell/ui/AppForm.h"
#include "shell/ui/RecorderRoot.h"
#include "shell/ui/SessionEnd.h"
#include "support/DesktopBus.h"
#include "ui/UiTestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>
#include <csignal>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace brelo::test {
namespace {

// Kills the encoder whose command holds the word; false when none runs.
bool killEncoderWith(const std::string& word) {
    for (const long pid : childProcesses(getpid(), "ffmpeg"))
        if (readBytes("/proc/" + std::to_string(pid) + "/cmdline").find(word) != std::string::npos)
            return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
    return false;
}

class RecordingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        BRELO_NEEDS_HARNESS(haveDisplay(), "needs the private display (tools/with-harness.sh)");
    }

    void open(bool probe = false) {
        TAppForm::Options o;
        o.executableFolder = QString::fromStdString(exe.dir.path().string());
        o.configHome = QString::fromStdString((exe.dir.path() / "config").string());
        o.startProbe = probe;
        o.piecesRoot = QString::fromStdString(piecesRoot.string());
        form = std::make_unique<TAppForm>(o);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        control<QLineEdit>(form, "Edit1")->setText(QString::fromStdString(out.path().string()));
        control<QComboBox>(form, "ComboBox1")->setCurrentIndex(0); // MP4
    }

    bool idle() {
        return !form->root().engine().busy() &&
               control<QPushButton>(form, "ButtonRecord")->isEnabled();
    }

    // RECORD, wait for the first frame, record for ms, STOP, then wait for the file to be
    // closed. recordedSeconds tells how long it really recorded: a loaded machine wakes late.
    double recordedSeconds = 0;
    void record(int ms) {
        // The microphone's encoder reports the sound it has taken in; on a loaded machine it may
        // start well after the picture.
        QObject lineWatch;
        bool soundSeen = false;
        QObject::connect(&form->root().engine().audioRunner(), &ProcessRunner::OnNewLine,
                         &lineWatch, [&](const QString& line, OutputType) {
                             soundSeen = soundSeen || (line.contains("time=") &&
                                                       !line.contains("time=00:00:00.00") &&
                                                       !line.contains("time=N/A"));
                         });
        QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
        ASSERT_TRUE(control<QPushButton>(form, "ButtonStop")->isEnabled());
        ASSERT_EQ(control<QLabel>(form, "LabelStatus")->text(), "Recording...");
        ASSERT_TRUE(waitForFirstFrame());
        QElapsedTimer recording;
        recording.start();
        if (form->root().engine().audioRunner().IsRunning()) {
            ASSERT_TRUE(waitFor([&] { return soundSeen; }, 20000))
                << "the microphone delivered nothing";
        }
        ASSERT_TRUE(waitForFirstFrame(ms / 1000.0));
        recordedSeconds = static_cast<double>(recording.elapsed()) / 1000.0;
        QTest::mouseClick(control<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return idle(); }, 20000)) << stillRunning();
    }

    // What keeps the recorder busy, for failure messages.
    std::string stillRunning() {
        RecordingEngine& e = form->root().engine();
        return "still running: screen " + std::to_string(e.videoRunner().IsRunning()) +
               ", microphone " + std::to_string(e.audioRunner().IsRunning()) + ", system sound " +
               std::to_string(e.state().systemAudioRunning) + ", merge " +
               std::to_string(e.mergeRunner().IsRunning()) + "; status " +
               control<QLabel>(form, "LabelStatus")->text().toStdString();
    }

    // The encoder reports its first encoded frames, or at least seconds of picture; a loaded
    // machine may take a while to start.
    bool waitForFirstFrame(double seconds = 0) {
        bool seen = false;
        static const QRegularExpression encoded(R"(time=(\d+):(\d+):(\d+(\.\d+)?))");
        const auto c = QObject::connect(
            &form->root().engine().videoRunner(), &ProcessRunner::OnNewLine,
            [&](const QString& line, OutputType) {
                if (seen || !line.startsWith("frame="))
                    return;
                const QRegularExpressionMatch m = encoded.match(line);
                seen = seconds <= 0 ||
                       (m.hasMatch() && m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 +
                                                m.captured(3).toDouble() >=
                                            seconds);
            });
        const bool ok = waitFor([&] { return seen; }, 20000 + static_cast<int>(seconds * 1000));
        QObject::disconnect(c);
        return ok;
    }

    ExeFolder exe;
    TempDir out;
    std::filesystem::path piecesRoot = exe.dir.path() / "pieces";
    std::unique_ptr<TAppForm> form;
    ModalCatcher catcher{[this] { return form.get(); }};
};

TEST_F(RecordingWindow, RecordsTheDisplayAndNamesEachNewFileUniquely) {
    open();
    double seconds[2] = {};
    for (double& s : seconds) {
        record(2000);
        s = recordedSeconds;
    }
    EXPECT_TRUE(catcher.seen().empty());
    const QSize screen = form->screen()->geometry().size() * form->devicePixelRatio();
    const char* names[] = {"output.mp4", "output (2).mp4"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        const MediaInfo m = probeMedia(out / names[i]);
        ASSERT_TRUE(m.ok) << m.error.toStdString();
        EXPECT_EQ(m.videoStreams, 1);
        EXPECT_EQ(m.audioStreams, 0);
        EXPECT_EQ(m.width, screen.width());
        EXPECT_EQ(m.height, screen.height());
        // Two seconds from the first frame, and what the encoder took in before it read STOP's
        // quit request on a loaded machine.
        EXPECT_GT(m.durationSeconds, 1.8);
        EXPECT_LT(m.durationSeconds, seconds[i] + 1.0);
    }
    EXPECT_EQ(control<QLabel>(form, "LabelStatus")->text(), "Ready");
    EXPECT_EQ(control<QPushButton>(form, "ButtonRecord")->text(), "RECORD (Ctrl + Alt + V)");
}

// The keyboard goes on from where it acted: Space on RECORD leaves the focus on STOP, and Space
// on STOP leaves it on RECORD once that is ready again.
TEST_F(RecordingWindow, FocusGoesToStopAfterRecordAndBackToRecordAfterStop) {
    open();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* record = control<QPushButton>(form, "ButtonRecord");
    auto* stop = control<QPushButton>(form, "ButtonStop");
    // The window's own focus: another test's window may take the activation meanwhile.
    auto focused = [&] {
        return form->focusWidget() ? form->focusWidget()->objectName().toStdString()
                                   : std::string("nothing");
    };
    record->setFocus(Qt::TabFocusReason);
    QTest::keyClick(record, Qt::Key_Space);
    ASSERT_TRUE(stop->isEnabled());
    EXPECT_EQ(focused(), "ButtonStop");
    ASSERT_TRUE(waitForFirstFrame());
    QTest::keyClick(stop, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return idle(); }, 20000)) << stillRunning();
    EXPECT_EQ(focused(), "ButtonRecord");
}

// Pause sits beside STOP, is reached from the keyboard, names what it does next and keeps the
// focus for the next press; the file holds what was recorded before and after the pause.
TEST_F(RecordingWindow, PauseAndResumeBesideStopFromTheKeyboard) {
    open();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* pause = control<QPushButton>(form, "ButtonPause");
    EXPECT_FALSE(pause->isEnabled());
    EXPECT_TRUE(pause->focusPolicy() & Qt::TabFocus);
    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    ASSERT_TRUE(waitForFirstFrame());
    ASSERT_TRUE(pause->isEnabled());
    EXPECT_EQ(pause->text(), "Pause");
    bool taken = false;
    QObject::connect(&form->root().engine(), &RecordingEngine::pauseTaken, form.get(),
                     [&] { taken = true; });
    pause->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pause, Qt::Key_Space);
    EXPECT_EQ(pause->text(), "Resume");
    // What a screen reader says follows the caption.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pause)->text(QAccessible::Name), "Resume");
    EXPECT_EQ(control<QLabel>(form, "LabelStatus")->text(), "Paused");
    EXPECT_TRUE(control<QPushButton>(form, "ButtonStop")->isEnabled());
    ASSERT_TRUE(waitFor([&] { return taken; }, 20000)) << stillRunning();
    EXPECT_EQ(form->focusWidget(), pause);
    QTest::keyClick(pause, Qt::Key_Space);
    EXPECT_EQ(pause->text(), "Pause");
    EXPECT_EQ(control<QLabel>(form, "LabelStatus")->text(), "Recording...");
    ASSERT_TRUE(waitForFirstFrame());
    QTest::mouseClick(control<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
    EXPECT_FALSE(pause->isEnabled());
    ASSERT_TRUE(waitFor([&] { return idle(); }, 30000)) << stillRunning();
    EXPECT_TRUE(catcher.seen().empty());
    const MediaInfo m = probeMedia(out / "output.mp4");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.videoStreams, 1);
}

TEST_F(RecordingWindow, StatusBarShowsElapsedTimeAndSizeOnlyWhileRecording) {
    open();
    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    const QRegularExpression afterASecond(
        QString::fromUtf8("^0:0[1-9] \u00B7 \\d+( kB|\\.\\d MB)$"));
    ASSERT_TRUE(waitFor(
        [&] {
            return afterASecond.match(control<QLabel>(form, "LabelProgress")->text()).hasMatch();
        },
        15000))
        << control<QLabel>(form, "LabelProgress")->text().toStdString();
    EXPECT_EQ(control<QLabel>(form, "LabelStatus")->text(), "Recording...");
    // The folder being written carries a mark, in its usual colour: red would read as an error.
    auto* folder = control<QLineEdit>(form, "Edit1");
    EXPECT_TRUE(control<QAction>(folder, "OutputInUse")->isVisible());
    EXPECT_EQ(folder->palette().color(QPalette::Active, QPalette::Text),
              form->palette().color(QPalette::Active, QPalette::Text));
    // Without audio the window is ready at once, while the encoder still prints as it closes the
    // file: none of that shows.
    QTest::mouseClick(control<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
    EXPECT_EQ(control<QLabel>(form, "LabelStatus")->text(), "Ready");
    ASSERT_TRUE(waitFor([&] { return idle(); }, 20000));
    EXPECT_EQ(control<QLabel>(form, "LabelProgress")->text(), "");
    EXPECT_TRUE(
        waitFor([&] { return !control<QAction>(folder, "OutputInUse")->isVisible(); }, 20000));
    EXPECT_TRUE(catcher.seen().empty());
}

// A computer that loses frames is told so beside the elapsed time while it records, and the
// next recording starts without the note.
TEST_F(RecordingWindow, SaysTheComputerIsTooSlowWhileFramesAreLost) {
    struct Behind {
        Behind() { qputenv("BRELO_FAKE_MODE", "behind"); }
        ~Behind() { qunsetenv("BRELO_FAKE_MODE"); }
    } behind;
    exe.useStandInEncoder();
    open();
    // Written straight to its file: nothing runs the stand-in again after STOP.
    control<QComboBox>(form, "ComboBox1")->setCurrentText("MKV");
    auto* progress = control<QLabel>(form, "LabelProgress");
    const QString slow = "Computer too slow: frames lost";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
        EXPECT_FALSE(progress->text().contains(slow));
        ASSERT_TRUE(waitFor([&] { return progress->text().contains(slow); }, 15000))
            << progress->text().toStdString();
        EXPECT_EQ(control<QLabel>(form, "LabelStatus")->text(), "Recording...");
        QTest::mouseClick(control<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return idle(); }, 30000)) << stillRunning();
        EXPECT_FALSE(progress->text().contains(slow)) << progress->text().toStdString();
    }
}

TEST_F(RecordingWindow, SavedRecordingIsAnnouncedAndTheNoticeOpensItsFolder) {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    BRELO_NEEDS_HARNESS(!address.isEmpty(),
                        "needs the private session bus (tools/with-harness.sh)");
    ServiceConnection services(address);
    NotificationServer server(services.bus(), {"actions", "body"});
    ASSERT_TRUE(server.registered());
    // The bus has no file manager, so the folder is opened as addresses are.
    struct FileAddresses : UrlCatcher {
        FileAddresses() { QDesktopServices::setUrlHandler("file", this, "open"); }
        ~FileAddresses() override { QDesktopServices::unsetUrlHandler("file"); }
    } urls;

    open();
    record(1000);
    const QString folder = QString::fromStdString(out.path().string());
    // Windows in tests that run beside this one may announce their recordings here too.
    NotificationServer::Shown ours{};
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& shown : server.shown) {
                if (shown.body == "output.mp4\n" + folder)
                    ours = shown;
            }
            return ours.id != 0;
        },
        10000));
    EXPECT_EQ(ours.summary, "Recording saved");
    server.invokeAction(ours.id, NotificationServer::actionKey(ours, "Open Folder"));
    ASSERT_TRUE(waitFor([&] { return !urls.urls.isEmpty(); }, 10000));
    EXPECT_EQ(urls.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
}

// With date and time names on, the saved file is "Recording YYYY-MM-DD HH-MM-SS"; the status bar
// links to it and to its folder, and the File menu opens it and lists it among the recent ones,
// also after a restart.
TEST_F(RecordingWindow, TheSavedRecordingIsAtHandInTheStatusBarAndTheFileMenu) {
    struct FileAddresses : UrlCatcher {
        FileAddresses() { QDesktopServices::setUrlHandler("file", this, "open"); }
        ~FileAddresses() override { QDesktopServices::unsetUrlHandler("file"); }
    } urls;
    exe.storeSettings("DateTimeFileNames=ON\r\n");
    open();
    auto* fileLink = control<QLabel>(form, "LabelLastRecording");
    auto* folderLink = control<QLabel>(form, "LabelOpenFolder");
    EXPECT_FALSE(fileLink->isVisible());
    EXPECT_FALSE(form->findChild<QAction*>("OpenLastRecording1")->isEnabled());
    record(1000);

    const QStringList saved = QDir(QString::fromStdString(out.path().string()))
                                  .entryList({"Recording *.mp4"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << QDir(QString::fromStdString(out.path().string()))
                                      .entryList(QDir::Files)
                                      .join(", ")
                                      .toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^Recording \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.mp4$)")
                    .match(saved.front())
                    .hasMatch())
        << saved.front().toStdString();
    const QString file =
        QString::fromStdString((out.path() / saved.front().toStdString()).string());
    ASSERT_TRUE(fileLink->isVisible());
    // The name may be shortened to the room the status bar has; the whole is said and shown.
    EXPECT_TRUE(fileLink->text().startsWith("Recording 2")) << fileLink->text().toStdString();
    EXPECT_EQ(fileLink->accessibleName(), saved.front());
    EXPECT_EQ(fileLink->toolTip(), file);
    EXPECT_EQ(folderLink->text(), "Open Folder");
    EXPECT_FALSE(control<QLabel>(form, "LabelProgress")->isVisible());

    // Both links from the keyboard, as from the mouse.
    fileLink->setFocus();
    QTest::keyClick(fileLink, Qt::Key_Space);
    ASSERT_EQ(urls.urls.size(), 1);
    EXPECT_EQ(urls.urls.back(), QUrl::fromLocalFile(file));
    folderLink->setFocus();
    QTest::keyClick(folderLink, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return urls.urls.size() == 2; }, 10000));
    EXPECT_EQ(urls.urls.back(), QUrl::fromLocalFile(QString::fromStdString(out.path().string())));

    QAction* openLast = form->findChild<QAction*>("OpenLastRecording1");
    ASSERT_TRUE(openLast->isEnabled());
    openLast->trigger();
    ASSERT_EQ(urls.urls.size(), 3);
    EXPECT_EQ(urls.urls.back(), QUrl::fromLocalFile(file));
    EXPECT_EQ(SettingsIni(exe.settingsFile()).ReadString(SettingsSection, "RecentRecording1", ""),
              file.toStdString());

    // A new recording takes the links away while it runs.
    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    EXPECT_FALSE(fileLink->isVisible());
    EXPECT_TRUE(control<QLabel>(form, "LabelProgress")->isVisible());
    ASSERT_TRUE(waitForFirstFrame());
    QTest::mouseClick(control<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return idle(); }, 20000)) << stillRunning();

    form.reset();
    open();
    const QList<QAction*> recent = form->findChild<QMenu*>("RecentRecordings1")->actions();
    ASSERT_EQ(recent.size(), 2);
    // The menu may have given the item an access key.
    EXPECT_EQ(recent.back()->text().remove('&'), saved.front());
    EXPECT_TRUE(form->findChild<QAction*>("OpenLastRecording1")->isEnabled());
    EXPECT_TRUE(catcher.seen().empty());
}

// Pixels of the countdown's number in a picture of the screen, around the middle of the monitor
// and above the output row, whose red text (while recording) the encoder's colour subsampling
// may tint orange.
int countPixels(const QImage& picture) {
    int found = 0;
    const QRect middle(picture.width() / 2 - 200, picture.height() / 2 - 200, 400, 280);
    for (int y = middle.top(); y <= middle.bottom(); ++y)
        for (int x = middle.left(); x <= middle.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // Orange, blended or not; the red of the RECORD icon has far less green.
            found += c.red() > 150 && c.green() >= 40 && c.green() <= 140 && c.blue() < 50 &&
                     c.red() > 2 * c.green();
        }
    return found;
}

QImage firstFrame(const std::filesystem::path& source, const QStringList& input,
                  const std::filesystem::path& png) {
    QStringList args{"-v", "error", "-nostdin", "-y"};
    args << input;
    if (!source.empty())
        args << "-i" << QString::fromStdString(source.string());
    args << "-frames:v"
         << "1" << QString::fromStdString(png.string());
    runProgram("ffmpeg", args);
    return QImage(QString::fromStdString(png.string()));
}

// STOP and Escape end the count: nothing records, no file, no encoder, RECORD again.
TEST_F(RecordingWindow, CancelledCountdownLeavesNoFileAndNoProcess) {
    exe.storeSettings("CountdownSeconds=3\r\n");
    open();
    for (const char* how : {"Escape", "STOP"}) {
        SCOPED_TRACE(how);
        QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
        ASSERT_NE(form->root().countdown().window(), nullptr);
        EXPECT_TRUE(control<QPushButton>(form, "ButtonStop")->isEnabled());
        EXPECT_FALSE(control<QPushButton>(form, "ButtonRecord")->isEnabled());
        if (std::string(how) == "Escape")
            QTest::keyClick(form.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(control<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
        EXPECT_EQ(form->root().countdown().window(), nullptr);
        EXPECT_TRUE(control<QPushButton>(form, "ButtonRecord")->isEnabled());
        // Past the moment the count would have ended, nothing has begun.
        EXPECT_FALSE(waitFor(
            [&] {
                bool grabbing = false;
                for (const long pid : childProcesses(getpid(), "ffmpeg"))
                    grabbing =
                        grabbing ||
                        readBytes("/proc/" + std::to_string(pid) + "/cmdline").find("x11grab") !=
                            std::string::npos;
                return grabbing || !std::filesystem::is_empty(out.path()) ||
                       form->root().engine().busy();
            },
            4500));
    }
    EXPECT_TRUE(catcher.seen().empty());
}

// The count shows on the monitor being recorded and has gone before the first frame.
TEST_F(RecordingWindow, CountdownShowsOnTheScreenButNotInTheRecording) {
    exe.storeSettings("CountdownSeconds=3\r\n");
    open();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return form->root().countdown().window() != nullptr; }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form->root().countdown().window()));
    // Drawn, and the drawing has reached the display before the screen is grabbed.
    form->root().countdown().window()->repaint();
    QGuiApplication::sync();
    const QString display = qEnvironmentVariable("DISPLAY");
    const QImage screen =
        firstFrame({}, {"-f", "x11grab", "-i", display + ".0"}, out.path() / "screen.png");
    std::filesystem::remove(out.path() / "screen.png");
    ASSERT_FALSE(screen.isNull());
    const int onScreen = countPixels(screen);
    std::printf("[ countdown ] %d pixels of the count on the screen\n", onScreen);
    EXPECT_GT(onScreen, 2000) << "the count is not on the screen";

    // The screen as the recording starts, grabbed before the program can draw anything more: the
    // earliest picture an encoder could take.
    std::optional<int> atStart;
    QObject watch;
    QObject::connect(&form->root().engine(), &RecordingEngine::phaseChanged, &watch,
                     [&](RecordingPhase, RecordingPhase to) {
                         if (to != RecordingPhase::Starting || atStart)
                             return;
                         atStart =
                             countPixels(firstFrame({}, {"-f", "x11grab", "-i", display + ".0"},
                                                    out.path() / "start.png"));
                         std::filesystem::remove(out.path() / "start.png");
                     });
    ASSERT_TRUE(waitFor([&] { return form->root().engine().recording(); }, 10000));
    ASSERT_TRUE(atStart.has_value());
    EXPECT_EQ(*atStart, 0) << "the count is on the screen as the recording starts";
    EXPECT_GE(clock.elapsed(), 2800);
    ASSERT_TRUE(waitForFirstFrame(0.5));
    QTest::mouseClick(control<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return idle(); }, 20000)) << stillRunning();
    const QImage first = firstFrame(out.path() / "output.mp4", {}, out.path() / "first.png");
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(countPixels(first), 0) << "the count is in the recording";
    EXPECT_TRUE(catcher.seen().empty());
}

TEST_F(RecordingWindow, MissingEncoderWarnsAndChangesNothing) {
    open();
    TempDir empty;
    const QString folder = QString::fromStdString(empty.path().string());
    form->root().engine().setEncoderProgram(EncoderProgram(folder, {folder}));
    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    ASSERT_EQ(catcher.seen().size(), 1u);
    EXPECT_EQ(catcher.seen()[0].caption, "WARNING");
    EXPECT_EQ(catcher.seen()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(catcher.seen()[0].text,
              "A required file is missing:\nffmpeg\n\nPlease reinstall the software.");
    EXPECT_TRUE(control<QPushButton>(form, "ButtonRecord")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(form, "ButtonStop")->isEnabled());
    EXPECT_EQ(control<QLabel>(form, "LabelStatus")->text(), "Ready");
    EXPECT_FALSE(form->root().engine().busy());
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

TEST_F(RecordingWindow, EncoderKilledWhileRecordingIsReportedOnceAndTheRecorderIsReadyAgain) {
    open();
    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    ASSERT_TRUE(waitForFirstFrame());
    // The screen encoder, not the microphone listing that showing the window started.
    ASSERT_TRUE(killEncoderWith("x11grab"));
    ASSERT_TRUE(waitFor([&] { return catcher.count("Screen capture interrupted!") > 0; }, 5000));
    EXPECT_EQ(catcher.seen()[0].caption, "ERROR");
    EXPECT_EQ(catcher.seen()[0].icon, QMessageBox::Critical);
    // What the encoder left is still rewritten for players ("Saving to file..."); a repeat by a
    // later tick would be open now, or already answered.
    ASSERT_TRUE(waitFor([&] { return idle() && !QApplication::activeModalWidget(); }, 20000));
    EXPECT_EQ(catcher.seen().size(), 1u);
    EXPECT_TRUE(control<QPushButton>(form, "ButtonRecord")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(form, "ButtonStop")->isEnabled());
    EXPECT_EQ(control<QLabel>(form, "LabelStatus")->text(), "Ready");
}

TEST_F(RecordingWindow, ClosingWhileRecordingStopsFirstAndClosesByItself) {
    open();
    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    ASSERT_TRUE(waitForFirstFrame(1.0));
    EXPECT_FALSE(form->close()); // refused: the recording runs
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(control<QPushButton>(form, "ButtonStop")->isEnabled()); // and stopped as by STOP
    ASSERT_TRUE(waitFor([&] { return !form->isVisible(); }, 20000));
    EXPECT_FALSE(form->root().engine().busy());
    const MediaInfo m = probeMedia(out / "output.mp4");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.videoStreams, 1);
    EXPECT_GT(m.durationSeconds, 0.5);
}

TEST_F(RecordingWindow, FolderWithBlanksQuotesLeadingDashAndUnicodeGetsTheRecording) {
    open();
    // Relative, so the path handed to the encoder really starts with "-".
    const std::string name = "-\"Mein Ordner\" 'x' Ünïcødé 録画";
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(out.path().string()));
    control<QLineEdit>(form, "Edit1")->setText(QString::fromStdString(name));
    record(1000);
    QDir::setCurrent(previous);
    EXPECT_TRUE(catcher.seen().empty());
    const auto file = out.path() / name / "output.mp4";
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    const MediaInfo m = probeMedia(file);
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.videoStreams, 1);
}

TEST_F(RecordingWindow, OddRegionIsRecordedAtTheEvenSizeOnePixelSmaller) {
    open();
    form->root().setConfirmedRegion({10, 20, 321, 241});
    control<QRadioButton>(form, "RadioButtonCustom")->setChecked(true);
    record(1000);
    EXPECT_TRUE(catcher.seen().empty());
    const MediaInfo m = probeMedia(out / "output.mp4");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.width, 320);
    EXPECT_EQ(m.height, 240);
}

TEST_F(RecordingWindow, RegionThatCantBeGrabbedStopsAndNamesTheRegion) {
    // Outside the screen the encoder says so; left of or above it, and one pixel wide, it
    // would write an empty file and end as if all went well.
    const std::vector<CaptureRegion> regions = {
        {5000, 4000, 640, 480}, {-10, 0, 320, 240}, {0, -2, 320, 240}, {10, 10, 1, 240}};
    open();
    for (const CaptureRegion& r : regions) {
        SCOPED_TRACE(::testing::Message()
                     << r.Left << "," << r.Top << "," << r.Width << "x" << r.Height);
        const std::size_t before = catcher.seen().size();
        form->root().setConfirmedRegion(r);
        control<QRadioButton>(form, "RadioButtonCustom")->setChecked(true);
        QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return catcher.seen().size() > before; }, 10000));
        // Once idle nothing checks for an interruption any more; a second message would be
        // open now, or already answered.
        ASSERT_TRUE(waitFor([&] { return idle() && !QApplication::activeModalWidget(); }, 10000));
        ASSERT_EQ(catcher.seen().size(), before + 1) << catcher.seen().back().text.toStdString();
        const auto& seen = catcher.seen().back();
        EXPECT_EQ(seen.text, QString("The specified region is not valid!\n\nLeft: %1\nTop: %2\n"
                                     "Width: %3\nHeight: %4")
                                 .arg(r.Left)
                                 .arg(r.Top)
                                 .arg(r.Width)
                                 .arg(r.Height));
        EXPECT_FALSE(seen.stopEnabled); // STOP ran before the message
        EXPECT_EQ(seen.status, "Ready");
        EXPECT_TRUE(std::filesystem::is_empty(out.path())) << "an unplayable file was left";
    }
}

TEST_F(RecordingWindow, ClosingTheProgramWhileRecordingLeavesAPlayableFileAndNoMessage) {
    // The window goes away without the close test, as it does for a restart.
    open();
    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    ASSERT_TRUE(waitForFirstFrame(1.0));
    form.reset();
    EXPECT_TRUE(catcher.seen().empty()) << catcher.seen().front().text.toStdString();
    EXPECT_TRUE(childProcesses(getpid(), "ffmpeg").empty());
    const MediaInfo m = probeMedia(out / "output.mp4");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.videoStreams, 1);
    EXPECT_GT(m.durationSeconds, 0.5);
}

// Recordings with sound: the harness's microphone is a 440 Hz sine, and a tone of another pitch
// played into the speakers is what the system sound captures.
class SoundRecording : public RecordingWindow {
protected:
    void SetUp() override {
        RecordingWindow::SetUp();
        if (!IsSkipped())
            BRELO_NEEDS_HARNESS(havePulse(),
                                "needs the private audio server (tools/with-harness.sh)");
    }

    // The listing that showing the window started offers the harness's microphone.
    void chooseHarnessMicrophone() {
        ASSERT_TRUE(waitFor(
            [&] { return control<QComboBox>(form, "ComboBox2")->findData("brelo_mic") > 0; },
            20000));
        control<QComboBox>(form, "ComboBox2")
            ->setCurrentIndex(control<QComboBox>(form, "ComboBox2")->findData("brelo_mic"));
    }

    // RECORD, then the wait until the picture and each chosen sound have their first data in
    // their pieces: the sound server hands over its first samples with some delay.
    void recordUntilEveryPieceHasBegun() {
        bool heard = false;
        const auto c = QObject::connect(
            &form->root().engine().audioRunner(), &ProcessRunner::OnNewLine,
            [&](const QString& line, OutputType) { heard = heard || line.startsWith("size="); });
        QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
        ASSERT_TRUE(waitForFirstFrame());
        const bool micWanted = control<QComboBox>(form, "ComboBox2")->currentIndex() > 0;
        ASSERT_TRUE(waitFor([&] { return heard || !micWanted; }, 20000));
        QObject::disconnect(c);
        if (control<QCheckBox>(form, "CheckBoxSystemAudio")->isChecked()) {
            ASSERT_TRUE(waitFor(
                [&] {
                    return QFileInfo(form->root().engine().SysAudioFile()).size() > WaveHeaderSize;
                },
                20000));
        }
    }

    // The window told of the failure in one error box, and was ready again by then.
    void expectOneErrorMessage(const QString& text) {
        ASSERT_EQ(catcher.seen().size(), 1u) << catcher.seen().back().text.toStdString();
        EXPECT_EQ(catcher.seen()[0].caption, "ERROR");
        EXPECT_EQ(catcher.seen()[0].icon, QMessageBox::Critical);
        EXPECT_EQ(catcher.seen()[0].text, text);
        EXPECT_EQ(catcher.seen()[0].status, "Ready");
    }

    // What is left of recordings: in the data folder, where pieces were once kept, and in
    // the folder of the recordings' own folders.
    QStringList piecesLeft() const {
        QStringList left = QDir(form->root().engine().dataFolder())
                               .entryList({"video*", "audio*", "sysaudio*"}, QDir::Files);
        QDirIterator it(form->root().engine().piecesRoot(), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            left << it.next();
        return left;
    }
};

// A tone played into the speakers for as long as the object lives.
class SpeakerTone {
public:
    static constexpr int Hz = 3000;
    SpeakerTone() {
        const QString tone = QString::fromStdString((m_dir / "tone.wav").string());
        m_made = runProgram("ffmpeg", {"-v", "error", "-nostdin", "-f", "lavfi", "-i",
                                       QString("aevalsrc=0.5*sin(2*PI*%1*t):s=44100:d=60").arg(Hz),
                                       "-ac", "2", tone})
                     .exitCode == 0;
        m_player.start("paplay", {"-d", "brelo_speakers", tone});
    }
    ~SpeakerTone() {
        m_player.kill();
        m_player.waitForFinished(5000);
    }
    // The server plays it: the player's stream is on the sink.
    bool playing() {
        if (!m_made || m_player.state() != QProcess::Running)
            return false;
        const QString streams = runProgram("pactl", {"list", "sink-inputs"}).output;
        return streams.contains(
            QString("application.process.id = \"%1\"").arg(m_player.processId()));
    }

private:
    TempDir m_dir;
    bool m_made = false;
    QProcess m_player;
};

// The tones told apart: the microphone's below 1 kHz, the speakers' far above.
const QString MicrophoneBand = "lowpass=f=1000,lowpass=f=1000,lowpass=f=1000";
const QString SpeakerBand = "highpass=f=1500,highpass=f=1500,highpass=f=1500";

// The mean volume in dB of the file's sound within the band, as ffmpeg measures it (-1000 for
// pure silence or when nothing was measured).
double meanVolume(const std::filesystem::path& file, const QString& band) {
    const RunResult r = runProgram(
        "ffmpeg", {"-hide_banner", "-nostdin", "-i", QString::fromStdString(file.string()), "-map",
                   "0:a:0", "-af", band + ",volumedetect", "-f", "null", "-"});
    const auto m = QRegularExpression("mean_volume: (-?[0-9.]+) dB").match(r.output);
    return m.hasMatch() ? m.captured(1).toDouble() : -1000.0;
}

// The codec and length of the file's first sound stream.
struct SoundStream {
    QString codec;
    double seconds = 0;
};
SoundStream soundStream(const std::filesystem::path& file) {
    const RunResult r =
        runProgram("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                               "stream=codec_name,duration", "-of", "default=noprint_wrappers=1",
                               QString::fromStdString(file.string())});
    SoundStream s;
    s.codec = QRegularExpression("codec_name=(\\S+)").match(r.output).captured(1);
    s.seconds = QRegularExpression("duration=([0-9.]+)").match(r.output).captured(1).toDouble();
    return s;
}

struct Sources {
    const char* name;
    bool microphone;
    bool systemAudio;
    bool tonePlaying; // into the speakers
};

void PrintTo(const Sources& c, std::ostream* os) {
    *os << c.name;
}

class SoundSources : public SoundRecording, public ::testing::WithParamInterface<Sources> {};

TEST_P(SoundSources, BecomeOneFileWithTheirSoundAndNoPiecesLeft) {
    const Sources& c = GetParam();
    std::optional<SpeakerTone> tone;
    if (c.tonePlaying) {
        tone.emplace();
        ASSERT_TRUE(waitFor([&] { return tone->playing(); }, 20000));
    }
    open();
    if (c.microphone)
        chooseHarnessMicrophone();
    control<QCheckBox>(form, "CheckBoxSystemAudio")->setChecked(c.systemAudio);
    record(3000);
    const double seconds = recordedSeconds;
    EXPECT_TRUE(catcher.seen().empty()) << catcher.seen().front().text.toStdString();
    const auto file = out / "output.mp4";
    const MediaInfo m = probeMedia(file);
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.videoStreams, 1);
    EXPECT_EQ(m.audioStreams, 1);
    // Three seconds from the first frame, and what the encoder took in before it read STOP's
    // quit request on a loaded machine.
    EXPECT_GT(m.durationSeconds, 2.8);
    EXPECT_LT(m.durationSeconds, seconds + 1.0);
    // The sound covers the whole picture, whenever its source began to deliver.
    const SoundStream sound = soundStream(file);
    EXPECT_EQ(sound.codec, "aac");
    EXPECT_NEAR(sound.seconds, m.durationSeconds, 0.25);
    // Each chosen source is heard; the speakers only when their sound was asked for. (Whether
    // the speakers are silent while this test plays nothing depends on the tests beside it.) The
    // means count the silence before a late source began, and gaps when a loaded machine let the
    // tone run dry.
    const double microphone = meanVolume(file, MicrophoneBand);
    const double speakers = meanVolume(file, SpeakerBand);
    if (c.microphone) {
        EXPECT_GT(microphone, -40.0);
    }
    if (c.systemAudio && c.tonePlaying) {
        EXPECT_GT(speakers, -40.0);
    }
    if (!c.systemAudio) {
        // All that the speakers' band holds then is the faint rest of the microphone's tone.
        EXPECT_LT(speakers, std::min(microphone - 35.0, -40.0));
    }
    EXPECT_TRUE(piecesLeft().isEmpty()) << piecesLeft().join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundSources,
                         ::testing::Values(Sources{"MicrophoneAndSystemAudio", true, true, true},
                                           Sources{"MicrophoneAlone", true, false, true},
                                           Sources{"SystemAudioAlone", false, true, true},
                                           Sources{"SystemAudioWithNothingPlaying", false, true,
                                                   false}),
                         [](const auto& test) { return std::string(test.param.name); });

// The stand-in encoder hands the screen, the listing and the merge to the real one and plays
// the microphone's encoder as the test says.
class MicrophoneEncoderFailing {
public:
    explicit MicrophoneEncoderFailing(const char* mode) {
        qputenv("BRELO_FAKE_REAL", "x11grab copy sources");
        qputenv("BRELO_FAKE_MODE", mode);
    }
    ~MicrophoneEncoderFailing() {
        qunsetenv("BRELO_FAKE_REAL");
        qunsetenv("BRELO_FAKE_MODE");
    }
};

struct MissingMicrophonePiece {
    const char* name;
    const char* mode; // of the stand-in microphone encoder
    bool killed;      // ended by a kill while it waits for its first sample
    bool systemAudio;
};

void PrintTo(const MissingMicrophonePiece& c, std::ostream* os) {
    *os << c.name;
}

class SoundPieceMissing : public SoundRecording,
                          public ::testing::WithParamInterface<MissingMicrophonePiece> {};

TEST_P(SoundPieceMissing, TheVideoStandsUnderTheFinalNameAndTheUserIsTold) {
    const MissingMicrophonePiece& c = GetParam();
    MicrophoneEncoderFailing failing(c.mode);
    exe.useStandInEncoder();
    open();
    chooseHarnessMicrophone();
    control<QCheckBox>(form, "CheckBoxSystemAudio")->setChecked(c.systemAudio);
    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    ASSERT_TRUE(waitForFirstFrame());
    if (c.killed) {
        ASSERT_TRUE(
            waitFor([&] { return QFileInfo::exists(form->root().engine().MicFile()); }, 10000));
        ASSERT_TRUE(killEncoderWith("libmp3lame"));
    }
    ASSERT_TRUE(waitFor([&] { return !form->root().engine().audioRunner().IsRunning(); }, 10000));
    EXPECT_EQ(QFileInfo(form->root().engine().MicFile()).size(), 0);
    if (c.systemAudio) {
        // The system sound has begun to arrive, so that its piece is there to be merged.
        ASSERT_TRUE(waitFor(
            [&] { return QFileInfo(form->root().engine().SysAudioFile()).size() > WaveHeaderSize; },
            20000));
    }
    QTest::mouseClick(control<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return idle(); }, 30000));

    // Said once, as a warning, and left in the status line: the recording itself was saved.
    const QString said = "The microphone stopped delivering sound at 0:00; the rest of the "
                         "recording is silent.";
    ASSERT_EQ(catcher.seen().size(), 1u);
    EXPECT_EQ(catcher.seen()[0].caption, "WARNING");
    EXPECT_EQ(catcher.seen()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(catcher.seen()[0].text, said);
    EXPECT_EQ(catcher.seen()[0].status, said);
    const MediaInfo m = probeMedia(out / "output.mp4");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.videoStreams, 1);
    // The system sound that was captured is in the file; nothing else is kept apart.
    EXPECT_EQ(m.audioStreams, c.systemAudio ? 1 : 0);
    EXPECT_TRUE(piecesLeft().isEmpty()) << piecesLeft().join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundPieceMissing,
    ::testing::Values(MissingMicrophonePiece{"EncoderEndsAtOnce", "silent-exit", false, false},
                      MissingMicrophonePiece{"EncoderKilledWhileItsFileIsEmpty", "opened", true,
                                             true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(SoundRecording, MissingVideoPieceIsReportedAndTheSoundPiecesAreKept) {
    open();
    chooseHarnessMicrophone();
    control<QCheckBox>(form, "CheckBoxSystemAudio")->setChecked(true);
    ASSERT_NO_FATAL_FAILURE(recordUntilEveryPieceHasBegun());
    // Something else in the data folder removes the picture while it is recorded.
    ASSERT_TRUE(QFile::remove(form->root().engine().VideoFile()));
    QTest::mouseClick(control<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return idle(); }, 30000));

    expectOneErrorMessage("Video file error!");
    for (const QString& piece :
         {form->root().engine().MicFile(), form->root().engine().SysAudioFile()}) {
        SCOPED_TRACE(piece.toStdString());
        const MediaInfo m = probeMedia(piece.toStdString());
        ASSERT_TRUE(m.ok) << m.error.toStdString();
        EXPECT_EQ(m.audioStreams, 1);
        EXPECT_GT(m.durationSeconds, 0.0);
    }
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

TEST_F(SoundRecording, FailedMergeKeepsThePiecesAndSaysWhereTheyAre) {
    open();
    chooseHarnessMicrophone();
    ASSERT_NO_FATAL_FAILURE(recordUntilEveryPieceHasBegun());
    // The output folder turns into a file: the merge can't write there.
    std::filesystem::remove_all(out.path());
    { std::ofstream(out.path()) << "in the way"; }
    QTest::mouseClick(control<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return idle(); }, 30000));
    ASSERT_EQ(catcher.seen().size(), 1u);
    const QString text = catcher.seen()[0].text;
    // The merge is not even tried: the reason is known before.
    EXPECT_TRUE(text.startsWith("Saving the recording failed!\n\nThe output folder cannot be "
                                "written:\n" +
                                QString::fromStdString(out.path().string()) +
                                "\n\nThe recorded pieces are kept in:"))
        << text.toStdString();
    for (const QString& piece :
         {form->root().engine().VideoFile(), form->root().engine().MicFile()}) {
        SCOPED_TRACE(piece.toStdString());
        EXPECT_TRUE(text.contains(piece));
        const MediaInfo m = probeMedia(piece.toStdString());
        EXPECT_TRUE(m.ok) << m.error.toStdString();
    }
    std::filesystem::remove(out.path());
}

// A recording's journal, once another start of the program can find it.
std::optional<InterruptedRecording> journalUnder(const std::filesystem::path& root) {
    const QDir dir(QString::fromStdString(root.string()));
    for (const QString& name : dir.entryList({"recording-*"}, QDir::Dirs))
        if (const auto j = ReadJournal(dir.filePath(name)))
            return InterruptedRecording{dir.filePath(name), *j};
    return std::nullopt;
}

constexpr const char* RecordingChildVariable = "BRELO_UI_RECORDING_CHILD";

// Played by this test program run again as a child: the window records the microphone and the
// system sound until it is killed.
TEST_F(SoundRecording, ChildRecordsUntilKilled) {
    const QByteArray folders = qgetenv(RecordingChildVariable);
    if (folders.isEmpty())
        GTEST_SKIP() << "runs only as the child of WindowKilledWithItsGroupIsOffered...";
    piecesRoot = folders.split('\n').at(0).toStdString();
    open();
    control<QLineEdit>(form, "Edit1")->setText(QString::fromUtf8(folders.split('\n').at(1)));
    control<QComboBox>(form, "ComboBox1")->setCurrentIndex(1); // MKV
    chooseHarnessMicrophone();
    control<QCheckBox>(form, "CheckBoxSystemAudio")->setChecked(true);
    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    QTest::qWait(120000);
}

TEST_F(SoundRecording, WindowKilledWithItsGroupIsOfferedAtTheNextStartAndSaved) {
    const std::filesystem::path saved = out.path() / "output.mkv";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(RecordingChildVariable,
               QString::fromStdString(piecesRoot.string() + "\n" + out.path().string()));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setChildProcessModifier([] { ::setpgid(0, 0); });
    child.start(QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()),
                {"--gtest_filter=SoundRecording.ChildRecordsUntilKilled"});
    ASSERT_TRUE(child.waitForStarted());
    std::optional<InterruptedRecording> running;
    ASSERT_TRUE(waitFor(
        [&] {
            running = journalUnder(piecesRoot);
            return running && running->journal.videoStartUs > 0 &&
                   running->journal.micStartUs > 0 && running->journal.sysStartUs > 0 &&
                   QFileInfo(running->journal.micFile).size() > 0 &&
                   QFileInfo(running->journal.sysAudioFile).size() > WaveHeaderSize;
        },
        60000));
    const std::vector<long> encoders = childProcesses(child.processId(), "ffmpeg");
    ASSERT_EQ(encoders.size(), 2u);
    const qint64 firstFrameMs = running->journal.videoStartUs / 1000;
    ASSERT_TRUE(
        waitFor([&] { return QDateTime::currentMSecsSinceEpoch() - firstFrameMs >= 4000; }, 20000));
    ::kill(-static_cast<pid_t>(child.processId()), SIGKILL);
    const double recorded = (QDateTime::currentMSecsSinceEpoch() - firstFrameMs) / 1000.0;
    ASSERT_TRUE(child.waitForFinished(5000));
    for (const long encoder : encoders)
        ASSERT_TRUE(waitFor([&] { return !processAlive(encoder); }, 10000));

    // Started again: the window asks, the answer is yes, and the recording is saved.
    catcher.answer = QMessageBox::Yes;
    bool finished = false;
    open();
    QObject::connect(&form->root().engine(), &RecordingEngine::recordingFinished,
                     [&](const QString&, bool ok) { finished = ok; });
    ASSERT_TRUE(waitFor([&] { return finished; }, 60000)) << stillRunning();
    ASSERT_EQ(catcher.seen().size(), 1u);
    EXPECT_TRUE(catcher.seen()[0].text.startsWith("An interrupted recording from "))
        << catcher.seen()[0].text.toStdString();
    const MediaInfo m = probeMedia(saved);
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.videoStreams, 1);
    EXPECT_EQ(m.audioStreams, 1);
    EXPECT_NEAR(m.durationSeconds, recorded, 1.0);
    EXPECT_GT(meanVolume(saved, MicrophoneBand), -40.0);
    EXPECT_TRUE(waitFor([&] { return idle(); }, 10000));
    EXPECT_TRUE(piecesLeft().isEmpty()) << piecesLeft().join(", ").toStdString();
}

TEST_F(SoundRecording, TerminationRequestStopsAndSavesBeforeTheProgramEnds) {
    open();
    chooseHarnessMicrophone();
    ASSERT_NO_FATAL_FAILURE(recordUntilEveryPieceHasBegun());
    bool quit = false;
    SessionEnd sessionEnd(form->root().engine(), [&] { quit = true; });
    sessionEnd.install();
    ::raise(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return quit; }, 60000)) << stillRunning();
    EXPECT_TRUE(catcher.seen().empty()) << catcher.seen().front().text.toStdString();
    const MediaInfo m = probeMedia(out / "output.mp4");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.audioStreams, 1);
    EXPECT_TRUE(piecesLeft().isEmpty()) << piecesLeft().join(", ").toStdString();
}

} // namespace
} // namespace brelo::test
