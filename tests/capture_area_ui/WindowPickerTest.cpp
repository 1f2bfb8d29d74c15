// The window picker and region recordings of real windows of another process, framed by openbox.
#include "capture_area/WindowPicking.h"
#include "capture_area/ui/WhichRegionForm.h"
#include "capture_area/ui/WindowForm.h"
#include "capture_area_ui/DesktopSupport.h"
#include "recording/CaptureCommands.h"
#include "recording/ProcessRunner.h"
#include "shell/ui/AppForm.h"
#include "shell/ui/RecorderRoot.h"
#include "store/SettingsIni.h"
#include "ui/UiTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>

namespace brelo::test {
namespace {

// Every test starts on the side-by-side layout, with settings in a fresh temporary folder.
class WindowPicker : public ::testing::Test {
protected:
    void SetUp() override {
        BRELO_NEEDS_DESKTOP();
        ASSERT_TRUE(useLayout("side", SideBySide));
    }

    // Window1Click opens the picker; the picker is then found among the visible top-level widgets.
    // The result is null if none is visible, and if several are visible the last one in the list
    // is returned.
    static TWindowForm* openPicker(TFormWhichRegion& dialog) {
        dialog.Window1Click();
        TWindowForm* picker = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TWindowForm*>(w); p && p->isVisible())
                picker = p;
        return picker;
    }
    // Matches the Title column exactly and returns -1 when no row has that title. The tests use -1
    // to mean "not listed".
    static int rowTitled(TWindowForm* picker, const QString& title) {
        for (int row = 0; row < picker->ListView1->rowCount(); ++row)
            if (picker->ListView1->item(row, TWindowForm::Title)->text() == title)
                return row;
        return -1;
    }
    // toLongLong() gives 0 for an empty or non-numeric cell, so a row whose rectangle has not been
    // filled in yet reads as width 0.
    static CaptureRegion rowRect(TWindowForm* picker, int row) {
        auto n = [&](int c) { return picker->ListView1->item(row, c)->text().toLongLong(); };
        return {n(TWindowForm::Left), n(TWindowForm::Top), n(TWindowForm::Width),
                n(TWindowForm::Height)};
    }
    // Rows appear before their rectangles are filled, so this waits up to 10 seconds for a
    // non-zero width.
    static bool measured(TWindowForm* picker, int row) {
        return QTest::qWaitFor([&] { return rowRect(picker, row).Width != 0; }, 10000);
    }

    TempDir dir;
    SettingsIni settings{dir / "settings.ini"};
    CaptureRegion region;
};

TEST_F(WindowPicker, ListsShownWindowsWithTitleProgramAndTheRectangleAUserSees) {
    const QString title = QString::fromUtf8("Prüfung 録画 – Ünïcødé");
    // At x 2100 the window lies on the second monitor, which starts at 1920.
    TestWindow framed(title, "400x300+2100+200");
    TestWindow shadowed("shadowed", "300x200+300+400", {"--shadow", "12"});
    TestWindow blank("   ", "200x100+50+50");
    TestWindow hidden("hidden one", "200x100+50+50", {"--hidden"});
    // An id of 0 would mean the helper found no window for the test to look at.
    ASSERT_NE(framed.id(), 0u);
    ASSERT_NE(shadowed.id(), 0u);
    TFormWhichRegion dialog(settings, region);
    dialog.show();
    TWindowForm* picker = openPicker(dialog);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->windowTitle(), "Select Window and Close");

    const int row = rowTitled(picker, title);
    ASSERT_GE(row, 0);
    // The Filename column names the program that owns the window, here the test window program.
    EXPECT_EQ(picker->ListView1->item(row, TWindowForm::Filename)->text(),
              QStringLiteral(BRELO_TEST_WINDOW));
    EXPECT_EQ(picker->ListView1->item(row, TWindowForm::Handle)->text(),
              QString::number(framed.id()));
    EXPECT_FALSE(picker->ListView1->item(row, TWindowForm::Title)->icon().isNull());
    // The rectangle is compared only once it has been measured; before that it reads as zeros.
    ASSERT_TRUE(measured(picker, row));
    // With openbox's frame: title bar and borders included.
    const CaptureRegion frame = managerFrame(framed.id());
    // A frame taller than the 300 requested shows that the title bar and borders are counted.
    EXPECT_EQ(rowRect(picker, row), frame);
    EXPECT_GT(frame.Height, 300);

    // A window that draws its own shadow and asks for no frame: without the shadow.
    const int shadowRow = rowTitled(picker, "shadowed");
    ASSERT_GE(shadowRow, 0);
    ASSERT_TRUE(measured(picker, shadowRow));
    const CaptureRegion client = clientArea(shadowed.id());
    // The 12-pixel shadow comes off every side, which is 24 from each of width and height.
    EXPECT_EQ(rowRect(picker, shadowRow), (CaptureRegion{client.Left + 12, client.Top + 12,
                                                         client.Width - 24, client.Height - 24}));

    // Not listed: a blank title, a window never shown, the program's own windows.
    EXPECT_EQ(rowTitled(picker, "   "), -1);
    EXPECT_EQ(rowTitled(picker, "hidden one"), -1);
    // The dialog's own title, "Region", and the picker's title both stay out of the list.
    EXPECT_EQ(rowTitled(picker, "Region"), -1);
    EXPECT_EQ(rowTitled(picker, "Select Window and Close"), -1);
    picker->close();
}

TEST_F(WindowPicker, OldStyleTitlesAreReadInTheirOwnEncoding) {
    // COMPOUND_TEXT: ISO 8859-5 (ESC - L) and JIS X 0208 (ESC $ ) B) in the right half, ASCII in
    // the left half throughout.
    TestWindow old("unused", "300x200+200+200",
                   {"--compound-title", "1b2d4cbfe0d8d2d5e2201b242942c6fccbdc206f6c64"});
    // The title is handed to the helper as hex bytes; the expected result of decoding them is the
    // title below.
    ASSERT_NE(old.id(), 0u);
    const QString title = QString::fromUtf8("Привет 日本 old");
    // The window manager lists a window a moment after the window has drawn itself.
    std::optional<platform::TopLevelWindow> found;
    // Polls for up to 10 seconds, because the window list trails the window's first draw.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            found = FirstWindowTitled(platform::topLevelWindows(),
                                      QString::fromUtf8("日本").toStdString(), 0);
            return found.has_value();
        },
        10000));
    EXPECT_EQ(found->handle, old.id());
    EXPECT_EQ(QString::fromStdString(found->title), title);

    TFormWhichRegion dialog(settings, region);
    dialog.show();
    TWindowForm* picker = openPicker(dialog);
    ASSERT_NE(picker, nullptr);
    // The picker lists the window under the decoded title as well.
    EXPECT_GE(rowTitled(picker, title), 0);
    picker->close();
}

TEST_F(WindowPicker, SelectingARowFillsTheDialogRelativeToItsMonitorAndOkGivesTheWindow) {
    TestWindow window("on the second monitor", "400x300+2100+200");
    TFormWhichRegion dialog(settings, region);
    dialog.show();
    // The second monitor is chosen before the picker opens, so the picked window's numbers are
    // made relative to it.
    dialog.ComboBox1->setCurrentIndex(1);
    TWindowForm* picker = openPicker(dialog);
    const int row = rowTitled(picker, "on the second monitor");
    ASSERT_GE(row, 0);
    ASSERT_TRUE(measured(picker, row));
    const CaptureRegion frame = managerFrame(window.id());
    picker->ListView1->selectRow(row);
    // The monitor's origin is subtracted: a frame at x 2100 on the monitor starting at 1920 fills
    // in 180.
    EXPECT_EQ(dialog.fields(),
              (RegionFields{frame.Left - 1920, frame.Top, frame.Width, frame.Height}));
    // The context menu's "Select" closes the picker; the numbers stay.
    EXPECT_EQ(picker->Select1->text(), "&Select");
    // QPointer becomes null once the picker is deleted, so the wait shows that it was destroyed,
    // not just hidden.
    QPointer<TWindowForm> alive(picker);
    picker->Select1->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alive; }, 5000));
    dialog.Button2Click();
    // OK adds the monitor's origin back, so region is the window's frame in desktop coordinates
    // again.
    EXPECT_EQ(region, frame);
}

// The picker opens where it hides none of the dialog's fields, leaves out windows too small to
// record (a panel two pixels wide) and closes on Escape.
TEST_F(WindowPicker, OpensBesideTheDialogWithoutTinyWindowsAndClosesOnEscape) {
    // A 2x24 window is listed, but its row is to be hidden.
    TestWindow tiny("tiny panel", "2x24+0+0");
    TestWindow window("a window", "300x200+400+300");
    ASSERT_NE(tiny.id(), 0u);
    TFormWhichRegion dialog(settings, region);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    TWindowForm* picker = openPicker(dialog);
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    const int row = rowTitled(picker, "a window");
    const int tinyRow = rowTitled(picker, "tiny panel");
    ASSERT_GE(row, 0);
    ASSERT_GE(tinyRow, 0);
    ASSERT_TRUE(measured(picker, row));
    EXPECT_TRUE(picker->ListView1->isRowHidden(tinyRow));
    EXPECT_FALSE(picker->ListView1->isRowHidden(row));
    const auto rect = [](const CaptureRegion& r) {
        return QRect(int(r.Left), int(r.Top), int(r.Width), int(r.Height));
    };
    // The window manager may place windows a little later, so this polls up to 5 seconds for the
    // two frames not to overlap.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !rect(managerFrame(std::uint32_t(picker->winId())))
                        .intersects(rect(managerFrame(std::uint32_t(dialog.winId()))));
        },
        5000))
        << "the picker covers the dialog";
    QPointer<TWindowForm> alive(picker);
    // Activated first, so the Escape key goes to the picker.
    picker->activateWindow();
    QTest::keyClick(picker->ListView1, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !alive; }, 5000));
}

class RegionRecording : public WindowPicker {
protected:
    // The main window, recording into out, with its settings in exe.
    std::unique_ptr<TAppForm> openMainWindow() {
        // The executable folder and the config home both lie inside exe's temporary folder, so the
        // test reads and writes no real user settings.
        TAppForm::Options o;
        o.executableFolder = QString::fromStdString(exe.dir.path().string());
        o.configHome = QString::fromStdString((exe.dir.path() / "config").string());
        o.startProbe = false;
        auto form = std::make_unique<TAppForm>(o);
        form->show();
        // Returns null when the window never appears; callers assert on the result.
        if (!QTest::qWaitForWindowExposed(form.get()))
            return nullptr;
        // Edit1 receives the folder the recording is written into.
        control<QLineEdit>(form, "Edit1")->setText(QString::fromStdString(out.path().string()));
        return form;
    }

    // The recording's first frame as a picture.
    static QImage firstFrame(const std::filesystem::path& file) {
        // ffmpeg decodes one frame and writes it as PNG to standard output. If it fails or times
        // out after 30 seconds, the QImage is null.
        QProcess p;
        p.start("ffmpeg", {"-v", "error", "-i", QString::fromStdString(file.string()), "-frames:v",
                           "1", "-f", "image2pipe", "-vcodec", "png", "-"});
        p.waitForFinished(30000);
        return QImage::fromData(p.readAllStandardOutput(), "PNG");
    }

    ExeFolder exe;
    TempDir out;
    // The four quarters of the test window, seen at the client's place inside the picture.
    static void expectQuarters(const QImage& picture, const CaptureRegion& client,
                               const CaptureRegion& recorded) {
        // x0 and y0 place the client's corner inside the picture. For example, a client at left
        // 2205 recorded from 2200 gives x0 = 5.
        const std::int64_t x0 = client.Left - recorded.Left, y0 = client.Top - recorded.Top;
        const struct {
            double fx, fy;
            QRgb colour;
        } quarters[] = {{0.25, 0.25, qRgb(255, 0, 0)},
                        {0.75, 0.25, qRgb(0, 255, 0)},
                        {0.75, 0.75, qRgb(0, 0, 255)},
                        {0.25, 0.75, qRgb(255, 255, 0)}};
        for (const auto& q : quarters) {
            // The quarter's centre: for a client 500 wide, 0.25 gives x0 + 125 and 0.75 gives x0 +
            // 375.
            const int x = static_cast<int>(x0 + client.Width * q.fx);
            const int y = static_cast<int>(y0 + client.Height * q.fy);
            // near() is used rather than equality because encoding shifts colours slightly.
            EXPECT_TRUE(near(picture.pixel(x, y), q.colour))
                << "at " << x << "," << y << ": " << std::hex << picture.pixel(x, y);
        }
    }
};

TEST_F(RegionRecording, TheMainWindowRecordsTheWindowPickedInTheRegionDialog) {
    TestWindow window("to be recorded", "500x360+2200+150");
    std::unique_ptr<TAppForm> shown = openMainWindow();
    ASSERT_TRUE(shown);
    TAppForm& form = *shown;
    control<QComboBox>(form, "ComboBox1")->setCurrentIndex(1); // MKV
    // The catcher's list is checked at the end, where it must be empty.
    ModalCatcher catcher([&] { return &form; });

    CaptureRegion picked;
    // The lambda drives the dialog from inside its modal run. It chooses the second monitor, picks
    // the window and presses OK. If the row is missing or never measured it rejects instead, so
    // the dialog does not stay open.
    WhenShown<TFormWhichRegion> dialogShown([&](TFormWhichRegion* dialog) {
        dialog->ComboBox1->setCurrentIndex(1);
        TWindowForm* picker = openPicker(*dialog);
        const int row = rowTitled(picker, "to be recorded");
        if (row < 0 || !measured(picker, row))
            return dialog->reject();
        picked = rowRect(picker, row);
        // Selecting the row fills the dialog's fields before the picker closes and OK is pressed.
        picker->ListView1->selectRow(row);
        picker->close();
        dialog->Button2Click();
    });
    // A mouse press on "Region" opens the dialog, which runs until OK.
    QTest::mousePress(control<QRadioButton>(form, "RadioButtonCustom"), Qt::LeftButton);
    // The press returns only after the modal dialog has ended.
    ASSERT_TRUE(dialogShown.done());
    ASSERT_EQ(picked, managerFrame(window.id()));
    EXPECT_TRUE(control<QRadioButton>(form, "RadioButtonCustom")->isChecked());
    EXPECT_EQ(form.root().confirmedRegion(), picked);

    bool outlined = false;
    bool framed = false;
    // Lines starting "frame=" show that the encoder has begun writing frames. framed stays true
    // once set.
    QObject::connect(
        &form.root().engine().videoRunner(), &ProcessRunner::OnNewLine,
        [&](const QString& line, OutputType) { framed = framed || line.startsWith("frame="); });
    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return framed; }, 20000));
    // The encoder outlines the region on the screen while it records: a window of its own
    // around the region, not part of the recording.
    const RunResult tree = runProgram("xwininfo", {"-root", "-children"});
    // The recorded size is compared with EvenCaptureSize of the picked rectangle, not with the
    // rectangle itself.
    const CaptureRegion even = EvenCaptureSize(picked);
    for (const QString& line : tree.output.split('\n')) {
        // Takes the first "WxH+X+Y" on a line that is followed by space and another "+". Groups 1
        // and 2 are width and height; 3 and 4 are left and top.
        const QRegularExpression geometry(R"((\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+)");
        const auto m = geometry.match(line);
        if (!m.hasMatch())
            continue;
        const CaptureRegion w{m.captured(3).toLongLong(), m.captured(4).toLongLong(),
                              m.captured(1).toLongLong(), m.captured(2).toLongLong()};
        // The outline must enclose the region strictly and start less than 10 pixels outside it.
        // An outline at left 2195 around a region at 2200 passes; one at 2185 does not.
        outlined = outlined || (w.Left < even.Left && w.Top < even.Top &&
                                w.Left + w.Width > even.Left + even.Width &&
                                w.Top + w.Height > even.Top + even.Height &&
                                w.Left > even.Left - 10 && w.Top > even.Top - 10);
    }
    EXPECT_TRUE(outlined) << tree.output.toStdString();
    QTest::mouseClick(control<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
    // Waits up to 30 seconds until the engine is idle and RECORD is enabled again, so the file is
    // complete before it is probed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !form.root().engine().busy() &&
                   control<QPushButton>(form, "ButtonRecord")->isEnabled();
        },
        30000));
    EXPECT_TRUE(catcher.seen().empty());
    const auto file = out.path() / "output.mkv";
    const MediaInfo m = probeMedia(file);
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.width, even.Width);
    EXPECT_EQ(m.height, even.Height);
    // Colours are checked at the client area's position inside a recording that starts at the
    // picked frame.
    expectQuarters(firstFrame(file), clientArea(window.id()), picked);
}

// Space or Return on "Region" opens the dialog as a press does; Cancel gives back the choice
// that was in force, so that the next RECORD records it rather than an empty region.
TEST_F(RegionRecording, TheKeyboardOpensTheDialogAndCancelKeepsThePreviousChoice) {
    std::unique_ptr<TAppForm> shown = openMainWindow();
    ASSERT_TRUE(shown);
    TAppForm& form = *shown;
    ModalCatcher catcher([&] { return &form; });
    // The test starts with "Current" chosen, so a Cancel can be seen to leave it.
    ASSERT_TRUE(control<QRadioButton>(form, "RadioButtonCurrent")->isChecked());
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        // A new catcher for each key, so each key must open the dialog once.
        WhenShown<TFormWhichRegion> cancel([](TFormWhichRegion* d) { d->Button3Click(); });
        // The key goes to the widget with focus.
        control<QRadioButton>(form, "RadioButtonCustom")->setFocus();
        QTest::keyClick(control<QRadioButton>(form, "RadioButtonCustom"), key);
        ASSERT_TRUE(cancel.done());
        EXPECT_TRUE(control<QRadioButton>(form, "RadioButtonCurrent")->isChecked());
        EXPECT_FALSE(control<QRadioButton>(form, "RadioButtonCustom")->isChecked());
    }
    // OK makes "Region" the choice; a later Cancel on it keeps it, with its region.
    WhenShown<TFormWhichRegion> ok([](TFormWhichRegion* d) {
        // SpinEdit3 and SpinEdit4 are width and height; only the size is set.
        d->SpinEdit3->setValue(320);
        d->SpinEdit4->setValue(200);
        d->Button2Click();
    });
    QTest::keyClick(control<QRadioButton>(form, "RadioButtonCustom"), Qt::Key_Space);
    ASSERT_TRUE(ok.done());
    ASSERT_TRUE(control<QRadioButton>(form, "RadioButtonCustom")->isChecked());
    const CaptureRegion chosen = form.root().confirmedRegion();
    EXPECT_EQ(chosen.Width, 320);
    WhenShown<TFormWhichRegion> cancel([](TFormWhichRegion* d) { d->Button3Click(); });
    // A press on "Region" while it is already chosen still opens the dialog.
    QTest::mousePress(control<QRadioButton>(form, "RadioButtonCustom"), Qt::LeftButton);
    ASSERT_TRUE(cancel.done());
    EXPECT_TRUE(control<QRadioButton>(form, "RadioButtonCustom")->isChecked());
    EXPECT_EQ(form.root().confirmedRegion(), chosen);
    EXPECT_TRUE(catcher.seen().empty());
}

TEST_F(RegionRecording, TheCommandLineRecordsTheFirstWindowWhoseTitleContainsTheText) {
    TestWindow window(QString::fromUtf8("Ärger im Büro – notes"), "360x240+400+300");
    // Runs the command-line recorder for 2 seconds on the first window whose title contains "im
    // Büro"; the run times out after 60 seconds.
    const RunResult r = runProgram(QString::fromStdString((binDir() / "brelo-record").string()),
                                   {"--seconds", "2", "--format", "mkv", "--output-folder",
                                    QString::fromStdString(out.path().string()), "--area",
                                    QString::fromUtf8("window:im Büro")},
                                   60000);
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    const CaptureRegion frame = managerFrame(window.id());
    const MediaInfo m = probeMedia(out / "output.mkv");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    // The video size is the frame made even, as in the dialog recording.
    EXPECT_EQ(m.width, EvenCaptureSize(frame).Width);
    EXPECT_EQ(m.height, EvenCaptureSize(frame).Height);
    expectQuarters(firstFrame(out / "output.mkv"), clientArea(window.id()), frame);

    const RunResult missing =
        runProgram(QString::fromStdString((binDir() / "brelo-record").string()),
                   {"--seconds", "1", "--area", "window:no such window"}, 60000);
    // With no matching window the recorder exits with code 2 and says why in its output.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.output.contains("No window whose title contains \"no such window\""))
        << missing.output.toStdString();
}

} // namespace
} // namespace brelo::test
