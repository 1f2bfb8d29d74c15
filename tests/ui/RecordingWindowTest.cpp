// The main window driving real recordings of the private display with the real encoder.
#include "recording/ProcessRunner.h"
#include "shell/ui/AppForm.h"
#include "support/DesktopBus.h"
#include "ui/UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <fstream>
#include <unistd.h>

namespace brelo::test {
namespace {

class RecordingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplay())
            GTEST_SKIP() << "needs the private display (tools/with-harness.sh)";
    }

    void open(bool probe = false) {
        TAppForm::Options o;
        o.executableFolder = QString::fromStdString(exe.dir.path().string());
        o.configHome = QString::fromStdString((exe.dir.path() / "config").string());
        o.startProbe = probe;
        form = std::make_unique<TAppForm>(o);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->Edit1->setText(QString::fromStdString(out.path().string()));
        form->ComboBox1->setCurrentIndex(0); // MP4
    }

    bool idle() { return !form->engine().busy() && form->ButtonRecord->isEnabled(); }

    // RECORD, wait for the first frame, record for ms, STOP, then wait for the file to be
    // closed. recordedSeconds tells how long it really recorded: a loaded machine wakes late.
    double recordedSeconds = 0;
    void record(int ms) {
        QTest::mouseClick(form->ButtonRecord, Qt::LeftButton);
        ASSERT_TRUE(form->ButtonStop->isEnabled());
        ASSERT_EQ(form->LabelStatus->text(), "Recording...");
        ASSERT_TRUE(waitForFirstFrame());
        QElapsedTimer recording;
        recording.start();
        QTest::qWait(ms);
        recordedSeconds = static_cast<double>(recording.elapsed()) / 1000.0;
        QTest::mouseClick(form->ButtonStop, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return idle(); }, 20000));
    }

    // The encoder reports its first encoded frames; a loaded machine may take a while to start.
    bool waitForFirstFrame() {
        bool seen = false;
        const auto c = QObject::connect(
            &form->engine().videoRunner(), &ProcessRunner::OnNewLine,
            [&](const QString& line, OutputType) { seen = seen || line.startsWith("frame="); });
        const bool ok = waitFor([&] { return seen; }, 20000);
        QObject::disconnect(c);
        return ok;
    }

    ExeFolder exe;
    TempDir out;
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
        EXPECT_NEAR(m.durationSeconds, seconds[i], 0.5);
    }
    EXPECT_EQ(form->LabelStatus->text(), "Ready");
    EXPECT_EQ(form->ButtonRecord->text(), "RECORD (Ctrl + Alt + V)");
}

TEST_F(RecordingWindow, StatusBarShowsElapsedTimeAndSizeOnlyWhileRecording) {
    open();
    QTest::mouseClick(form->ButtonRecord, Qt::LeftButton);
    const QRegularExpression afterASecond(
        QString::fromUtf8("^0:0[1-9] \u00B7 \\d+( kB|\\.\\d MB)$"));
    ASSERT_TRUE(
        waitFor([&] { return afterASecond.match(form->LabelProgress->text()).hasMatch(); }, 15000))
        << form->LabelProgress->text().toStdString();
    EXPECT_EQ(form->LabelStatus->text(), "Recording...");
    // Without audio the window is ready at once, while the encoder still prints as it closes the
    // file: none of that shows.
    QTest::mouseClick(form->ButtonStop, Qt::LeftButton);
    EXPECT_EQ(form->LabelStatus->text(), "Ready");
    ASSERT_TRUE(waitFor([&] { return idle(); }, 20000));
    EXPECT_EQ(form->LabelProgress->text(), "");
    EXPECT_TRUE(catcher.seen().empty());
}

TEST_F(RecordingWindow, SavedRecordingIsAnnouncedAndTheNoticeOpensItsFolder) {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        GTEST_SKIP() << "needs the private session bus (tools/with-harness.sh)";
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

TEST_F(RecordingWindow, MissingEncoderWarnsAndChangesNothing) {
    open();
    TempDir empty;
    const QString folder = QString::fromStdString(empty.path().string());
    form->engine().setEncoderProgram(EncoderProgram(folder, {folder}));
    QTest::mouseClick(form->ButtonRecord, Qt::LeftButton);
    ASSERT_EQ(catcher.seen().size(), 1u);
    EXPECT_EQ(catcher.seen()[0].caption, "WARNING");
    EXPECT_EQ(catcher.seen()[0].icon, QMessageBox::Warning);
    EXPECT_EQ(catcher.seen()[0].text,
              "A required file is missing:\nffmpeg\n\nPlease reinstall the software.");
    EXPECT_TRUE(form->ButtonRecord->isEnabled());
    EXPECT_FALSE(form->ButtonStop->isEnabled());
    EXPECT_EQ(form->LabelStatus->text(), "Ready");
    EXPECT_FALSE(form->engine().busy());
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

TEST_F(RecordingWindow, EncoderKilledWhileRecordingIsReportedOnceAndTheRecorderIsReadyAgain) {
    open();
    QTest::mouseClick(form->ButtonRecord, Qt::LeftButton);
    ASSERT_TRUE(waitForFirstFrame());
    // The screen encoder, not the microphone listing that showing the window started.
    long encoder = 0;
    for (const long pid : childProcesses(getpid(), "ffmpeg"))
        if (readBytes("/proc/" + std::to_string(pid) + "/cmdline").find("x11grab") !=
            std::string::npos)
            encoder = pid;
    ASSERT_GT(encoder, 0);
    ::kill(static_cast<pid_t>(encoder), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return catcher.count("Screen capture interrupted!") > 0; }, 5000));
    ASSERT_TRUE(waitFor([&] { return form->LabelStatus->text() == "Ready"; }, 20000));
    QTest::qWait(500); // later ticks must not repeat it
    EXPECT_EQ(catcher.seen().size(), 1u);
    EXPECT_EQ(catcher.seen()[0].caption, "ERROR");
    EXPECT_EQ(catcher.seen()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(form->ButtonRecord->isEnabled());
    EXPECT_FALSE(form->ButtonStop->isEnabled());
    EXPECT_EQ(form->LabelStatus->text(), "Ready");
}

TEST_F(RecordingWindow, ClosingWhileRecordingStopsFirstAndClosesByItself) {
    open();
    QTest::mouseClick(form->ButtonRecord, Qt::LeftButton);
    QTest::qWait(1500);
    EXPECT_FALSE(form->close()); // refused: the recording runs
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->ButtonStop->isEnabled()); // and stopped as by STOP
    ASSERT_TRUE(waitFor([&] { return !form->isVisible(); }, 20000));
    EXPECT_FALSE(form->engine().busy());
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
    form->Edit1->setText(QString::fromStdString(name));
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
    form->engine().lastConfirmedRegion = {10, 20, 321, 241};
    form->RadioButtonCustom->setChecked(true);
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
        form->engine().lastConfirmedRegion = r;
        form->RadioButtonCustom->setChecked(true);
        QTest::mouseClick(form->ButtonRecord, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return catcher.seen().size() > before; }, 10000));
        ASSERT_TRUE(waitFor([&] { return idle(); }, 10000));
        QTest::qWait(400); // the interruption check must not add a second message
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
    QTest::mouseClick(form->ButtonRecord, Qt::LeftButton);
    ASSERT_TRUE(waitForFirstFrame());
    QTest::qWait(1000);
    form.reset();
    EXPECT_TRUE(catcher.seen().empty()) << catcher.seen().front().text.toStdString();
    EXPECT_TRUE(childProcesses(getpid(), "ffmpeg").empty());
    const MediaInfo m = probeMedia(out / "output.mp4");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.videoStreams, 1);
    EXPECT_GT(m.durationSeconds, 0.5);
}

TEST_F(RecordingWindow, MicrophoneAndSystemAudioBecomeOneFileWithSound) {
    if (!havePulse())
        GTEST_SKIP() << "needs the private audio server (tools/with-harness.sh)";
    open();
    // The listing that showing the window started offers the harness's microphone.
    ASSERT_TRUE(waitFor([&] { return form->ComboBox2->findData("brelo_mic") > 0; }, 20000));
    form->ComboBox2->setCurrentIndex(form->ComboBox2->findData("brelo_mic"));
    form->CheckBoxSystemAudio->setChecked(true);
    record(3000);
    const double seconds = recordedSeconds;
    EXPECT_TRUE(catcher.seen().empty()) << catcher.seen().front().text.toStdString();
    const MediaInfo m = probeMedia(out / "output.mp4");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.videoStreams, 1);
    EXPECT_EQ(m.audioStreams, 1);
    EXPECT_NEAR(m.durationSeconds, seconds, 0.6);
    for (const QString& piece :
         {form->engine().VideoFile(), form->engine().MicFile(), form->engine().SysAudioFile()}) {
        EXPECT_FALSE(piece.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(piece)) << piece.toStdString() << " was left behind";
    }
}

TEST_F(RecordingWindow, FailedMergeKeepsThePiecesAndSaysWhereTheyAre) {
    if (!havePulse())
        GTEST_SKIP() << "needs the private audio server (tools/with-harness.sh)";
    open();
    form->ComboBox2->addItem("brelo_mic"); // the harness's microphone
    form->ComboBox2->setCurrentIndex(1);
    bool heard = false; // the sound server hands over its first samples with some delay
    QObject::connect(
        &form->engine().audioRunner(), &ProcessRunner::OnNewLine,
        [&](const QString& line, OutputType) { heard = heard || line.startsWith("size="); });
    QTest::mouseClick(form->ButtonRecord, Qt::LeftButton);
    ASSERT_TRUE(waitForFirstFrame());
    ASSERT_TRUE(waitFor([&] { return heard; }, 20000));
    // The output folder turns into a file: the merge can't write there.
    std::filesystem::remove_all(out.path());
    { std::ofstream(out.path()) << "in the way"; }
    QTest::mouseClick(form->ButtonStop, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return idle(); }, 30000));
    ASSERT_EQ(catcher.seen().size(), 1u);
    const QString text = catcher.seen()[0].text;
    EXPECT_TRUE(text.startsWith("Saving the recording failed!\n\nThe recorded pieces are kept in:"))
        << text.toStdString();
    for (const QString& piece : {form->engine().VideoFile(), form->engine().MicFile()}) {
        SCOPED_TRACE(piece.toStdString());
        EXPECT_TRUE(text.contains(piece));
        const MediaInfo m = probeMedia(piece.toStdString());
        EXPECT_TRUE(m.ok) << m.error.toStdString();
    }
    std::filesystem::remove(out.path());
}

} // namespace
} // namespace brelo::test
