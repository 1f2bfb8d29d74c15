// The pointer options and the highlight overlay: a real recording of the display, real pointer
// moves and clicks through xdotool, the overlay looked at as another X client sees it.
#include "DesktopWindow.h"

#include <QAction>
#include <QImage>
#include <QPalette>
#include <QProcess>
#include <QPushButton>

namespace brelo::test {
namespace {

constexpr const char* OverlayClass = "brelo-highlight";

class Highlight : public DesktopWindow {
protected:
    std::vector<DesktopSession::Placed> overlays() { return desk.topLevelsOfClass(OverlayClass); }
    // One overlay, its disc centred on p.
    bool discAround(QPoint p) {
        const auto o = overlays();
        return o.size() == 1 && o[0].geometry == QRect(p - QPoint(25, 25), QSize(50, 50));
    }
    bool movePointer(QPoint p) {
        return xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
    }
    // The recording's picture a second before its end: STOP closes the overlay while the
    // encoder still takes its last pictures.
    QImage frameBeforeTheEnd(const std::filesystem::path& video) {
        const QString png = QString::fromStdString((out / "frame.png").string());
        const RunResult r = runProgram("ffmpeg", {"-v", "error", "-sseof", "-1", "-i",
                                                  QString::fromStdString(video.string()),
                                                  "-frames:v", "1", "-y", png});
        EXPECT_EQ(r.exitCode, 0) << r.output.toStdString();
        return QImage(png);
    }
};

bool yellow(QRgb c) {
    return qRed(c) > 180 && qGreen(c) > 180 && qBlue(c) < 100;
}

TEST_F(Highlight, TheDiscFollowsThePointerIsRecordedAndLetsClicksThrough) {
    writeSettings("MousePointer=Highlight");
    open();
    ASSERT_TRUE(control<QAction>(form, "Highlightmousepointer1")->isChecked());

    // A window of another kind under the pointer, that counts the clicks it gets.
    QPushButton target("click me");
    int clicks = 0;
    QObject::connect(&target, &QPushButton::clicked, [&] { ++clicks; });
    target.setGeometry(80, 480, 200, 120);
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    const QPoint onTarget = target.mapToGlobal(target.rect().center());
    ASSERT_TRUE(movePointer(onTarget));

    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    ASSERT_TRUE(recording());
    ASSERT_TRUE(waitFor([&] { return discAround(onTarget); }, 10000));
    const auto overlay = overlays().front();
    EXPECT_TRUE(overlay.overrideRedirect); // no frame, no taskbar entry, no focus
    EXPECT_EQ(desk.cardinal(overlay.window, "_NET_WM_WINDOW_OPACITY"), 100u * 0x01010101u);
    const auto clients = desk.clientList();
    EXPECT_EQ(std::count(clients.begin(), clients.end(), overlay.window), 0);

    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(waitFor([&] { return clicks == 1; }, 10000));

    // Over the bare desktop, away from both windows.
    const QPoint bare(640, 90);
    ASSERT_TRUE(movePointer(bare));
    ASSERT_TRUE(waitFor([&] { return discAround(bare); }, 10000));
    // Two seconds and more of pictures with the disc there.
    ASSERT_TRUE(waitForFrames(5));
    screenshot("highlight-desktop.png");
    QTest::mouseClick(control<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
    EXPECT_TRUE(overlays().empty());
    EXPECT_EQ(form->root().highlightOverlays().count(), 0u);
    ASSERT_TRUE(waitFor([&] { return idle(); }, 30000));

    const QImage frame = frameBeforeTheEnd(out / "output.mkv");
    ASSERT_EQ(frame.size(), QSize(1280, 720));
    frame.save(QString::fromStdString(
        (std::filesystem::path(BRELO_BIN_DIR).parent_path() / "screenshots" / "highlight-frame.png")
            .string()));
    // Inside the disc, on every side of the hot spot where the arrow of the pointer is not.
    for (QPoint d :
         {QPoint(-19, 0), QPoint(0, -19), QPoint(-13, -13), QPoint(13, -13), QPoint(-13, 13)}) {
        SCOPED_TRACE(testing::Message() << d.x() << "," << d.y());
        EXPECT_TRUE(yellow(frame.pixel(bare + d)));
    }
    // This desktop has no compositor: the mark is a ring, and around the hot spot (on the side
    // away from the pointer's arrow) the desktop shows through.
    for (QPoint d : {QPoint(-8, 0), QPoint(0, -8), QPoint(-6, -6), QPoint(6, -6), QPoint(-6, 6)}) {
        SCOPED_TRACE(testing::Message() << d.x() << "," << d.y());
        EXPECT_FALSE(yellow(frame.pixel(bare + d)));
    }
    // Outside it, the desktop as it is.
    for (QPoint d : {QPoint(-32, 0), QPoint(0, -32), QPoint(32, 0), QPoint(0, 32), QPoint(-22, -22),
                     QPoint(22, 22)}) {
        SCOPED_TRACE(testing::Message() << d.x() << "," << d.y());
        EXPECT_FALSE(yellow(frame.pixel(bare + d)));
    }
    EXPECT_TRUE(catcher.seen().empty());
}

// Where a compositor runs, the disc is whole and translucent: a white window under it shows
// through, tinted, all round the pointer, on screen and in the file.
TEST_F(Highlight, WithACompositorTheWholeDiscIsTranslucent) {
    QProcess compositor;
    compositor.start("xcompmgr", {});
    ASSERT_TRUE(compositor.waitForStarted()) << "xcompmgr is missing: script/bootstrap installs it";
    ASSERT_TRUE(waitFor([&] { return desk.compositorRuns(); }, 10000));
    writeSettings("MousePointer=Highlight");
    open();
    QWidget white;
    white.setPalette(QPalette(Qt::white));
    white.setAutoFillBackground(true);
    white.setGeometry(600, 480, 200, 150);
    white.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&white));
    const QPoint at = white.mapToGlobal(white.rect().center());
    ASSERT_TRUE(movePointer(at));

    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    ASSERT_TRUE(recording());
    ASSERT_TRUE(waitFor([&] { return discAround(at); }, 10000));
    ASSERT_TRUE(waitForFrames(5));
    // White seen through yellow: red and green stay high, blue is neither gone nor whole. The
    // ring of a desktop without a compositor would leave these white or yellow.
    const auto tinted = [](QRgb c) {
        return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 60 && qBlue(c) < 230;
    };
    const QPoint around[] = {QPoint(-19, 0), QPoint(0, -19), QPoint(-8, 0), QPoint(0, -8),
                             QPoint(-6, 6)};
    QImage screen;
    EXPECT_TRUE(waitFor(
        [&] {
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return std::all_of(std::begin(around), std::end(around),
                               [&](QPoint d) { return tinted(screen.pixel(at + d)); });
        },
        10000));
    screenshot("highlight-composited.png");
    QTest::mouseClick(control<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return idle(); }, 30000));
    const QImage frame = frameBeforeTheEnd(out / "output.mkv");
    for (QPoint d : around) {
        SCOPED_TRACE(testing::Message() << d.x() << "," << d.y());
        EXPECT_TRUE(tinted(screen.pixel(at + d))) << std::hex << screen.pixel(at + d);
        EXPECT_TRUE(tinted(frame.pixel(at + d))) << std::hex << frame.pixel(at + d);
    }
    // Away from the disc the window is as white as it is.
    EXPECT_GT(qBlue(frame.pixel(at + QPoint(60, 0))), 230);
    compositor.terminate();
    compositor.waitForFinished(10000);
    EXPECT_TRUE(catcher.seen().empty());
}

TEST_F(Highlight, NoOverlayRemainsAfterAnyEndOfTheRecording) {
    const struct {
        const char* what;
        const char* mode;
        const char* message; // shown at the end, or none
    } cases[] = {
        {"STOP", "work", nullptr},
        {"the encoder fails", "frame-then-fail", "Screen capture failed!"},
        {"the encoder ends by itself", "silent-exit", "Screen capture interrupted!"},
    };
    writeSettings("MousePointer=Highlight");
    useStandIn("work");
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qputenv("BRELO_FAKE_MODE", c.mode);
        // One left open by something else: every end of a recording closes them all.
        form->root().openHighlightOverlay();
        QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
        EXPECT_EQ(form->root().highlightOverlays().count(), 2u);
        if (!c.message) {
            ASSERT_TRUE(recording());
            ASSERT_TRUE(waitFor([&] { return overlays().size() == 2; }, 10000));
            QTest::mouseClick(control<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
        }
        ASSERT_TRUE(waitFor([&] { return idle(); }, 20000));
        EXPECT_EQ(form->root().highlightOverlays().count(), 0u);
        EXPECT_TRUE(overlays().empty());
        EXPECT_EQ(catcher.count(c.message ? c.message : "\n"), c.message ? 1 : 0);
    }
}

TEST_F(Highlight, TheChosenPointerOptionDecidesTheCaptureAndTheOverlay) {
    const struct {
        const char* item;
        const char* stored;
        const char* drawMouse;
        std::size_t overlays;
    } cases[] = {
        {"No mouse pointer", "No", "0", 0},
        {"Draw mouse pointer", "Draw", "1", 0},
        {"Highlight mouse pointer", "Highlight", "1", 1},
    };
    useStandIn("work");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        std::filesystem::remove(exe.dir / "runs.log");
        open();
        QAction* item = control<QAction>(form, "Nomousepointer1");
        for (QAction* a : {control<QAction>(form, "Nomousepointer1"),
                           control<QAction>(form, "Drawmousepointer1"),
                           control<QAction>(form, "Highlightmousepointer1")})
            item = a->text().remove('&') == c.item ? a : item;
        ASSERT_EQ(item->text().remove('&'), c.item);
        item->trigger();
        EXPECT_TRUE(item->isChecked());
        EXPECT_EQ(stored("MousePointer"), c.stored);

        QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
        ASSERT_TRUE(recording());
        EXPECT_EQ(form->root().highlightOverlays().count(), c.overlays);
        EXPECT_TRUE(waitFor([&] { return overlays().size() == c.overlays; }, 10000));
        QTest::mouseClick(control<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return idle(); }, 20000));
        const std::string run = readBytes(exe.dir / "runs.log");
        EXPECT_NE(run.find(std::string("-draw_mouse ") + c.drawMouse), std::string::npos) << run;

        // The next start ticks the stored choice, and nothing is stored for it.
        form.reset();
        open();
        for (QAction* a : {control<QAction>(form, "Nomousepointer1"),
                           control<QAction>(form, "Drawmousepointer1"),
                           control<QAction>(form, "Highlightmousepointer1")})
            EXPECT_EQ(a->isChecked(), a->text().remove('&') == c.item) << a->text().toStdString();
        form.reset();
    }
}

TEST_F(Highlight, StoredValuesOtherThanNoOrHighlightGiveDrawMousePointer) {
    for (const char* value : {"highlight", "HIGHLIGHT", "no", "Draw", "", "Yes"}) {
        SCOPED_TRACE(value);
        writeSettings(std::string("MousePointer=") + value);
        open();
        EXPECT_TRUE(control<QAction>(form, "Drawmousepointer1")->isChecked());
        EXPECT_EQ(stored("MousePointer"), value); // the start stores nothing
        form.reset();
    }
}

TEST_F(Highlight, NoOverlayDuringTheProbe) {
    writeSettings("MousePointer=Highlight");
    useStandIn("slow-quit");
    open(true);
    ASSERT_TRUE(form->root().probe().running());
    bool seen = false;
    ASSERT_TRUE(waitFor(
        [&] {
            seen = seen || !overlays().empty() || form->root().highlightOverlays().count() > 0;
            return idle();
        },
        60000));
    EXPECT_FALSE(seen);
}

} // namespace
} // namespace brelo::test
