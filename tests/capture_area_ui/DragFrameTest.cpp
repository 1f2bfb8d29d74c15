// The drag frame over a desktop with two monitors and openbox: what the window manager does
// with the frame is what the region dialog shows, and the rectangle seen through its band is
// the one recorded.
#include "capture_area/ui/RegionForm.h"
#include "capture_area/ui/WhichRegionForm.h"
#include "capture_area_ui/DesktopSupport.h"
#include "platform/TopLevelWindows.h"
#include "store/SettingsIni.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <functional>
#include <set>

namespace brelo::test {
namespace {

class DragFrame : public ::testing::Test {
protected:
    void SetUp() override {
        BRELO_NEEDS_DESKTOP();
        ASSERT_TRUE(useLayout("side", SideBySide));
        dialog = std::make_unique<TFormWhichRegion>(settings, region);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
    void TearDown() override {
        if (dialog)
            dialog->reject();
    }

    static std::set<TRegionForm*> frames() {
        std::set<TRegionForm*> result;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TRegionForm*>(w); f && f->isVisible())
                result.insert(f);
        return result;
    }
    TRegionForm* openFrame(int monitor, std::int64_t x, std::int64_t y) {
        dialog->ComboBox1->setCurrentIndex(monitor);
        dialog->SpinEdit1->setValue(static_cast<int>(x));
        dialog->SpinEdit2->setValue(static_cast<int>(y));
        const auto before = frames();
        dialog->Region1Click();
        for (TRegionForm* f : frames())
            if (!before.count(f))
                return f;
        return nullptr;
    }
    // The see-through band as the X server places the frame's window.
    static CaptureRegion band(TRegionForm* frame) {
        const CaptureRegion client = clientArea(static_cast<std::uint32_t>(frame->winId()));
        const QRect b = frame->bandRect();
        return {client.Left + b.left(), client.Top + b.top(), b.width(), b.height()};
    }
    // Waits until the band lies on the rectangle and the dialog shows it.
    ::testing::AssertionResult settlesAt(TRegionForm* frame, const CaptureRegion& seen,
                                         const RegionFields& fields) {
        const bool ok = QTest::qWaitFor(
            [&] { return band(frame) == seen && dialog->fields() == fields; }, 10000);
        if (ok)
            return ::testing::AssertionSuccess();
        const CaptureRegion m = band(frame);
        const RegionFields f = dialog->fields();
        return ::testing::AssertionFailure()
               << "band " << m.Left << "," << m.Top << "," << m.Width << "x" << m.Height
               << "; dialog " << f.X << "," << f.Y << "," << f.Width << "x" << f.Height;
    }
    // A real drag with the mouse through the X server, in steps as a hand moves.
    static void drag(int x, int y, int dx, int dy) {
        ASSERT_TRUE(
            xdotool({"mousemove", QString::number(x), QString::number(y), "mousedown", "1"}));
        for (int step = 1; step <= 10; ++step)
            ASSERT_TRUE(xdotool({"mousemove", QString::number(x + dx * step / 10),
                                 QString::number(y + dy * step / 10)}));
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
    }
    // Moves and sizes the frame as pagers and tiling tools ask the window manager to
    // (_NET_MOVERESIZE_WINDOW, the frame's corner given), until it has done so.
    static void askWindowManager(TRegionForm* frame, const CaptureRegion& outer) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const char name[] = "_NET_MOVERESIZE_WINDOW";
        xcb_intern_atom_reply_t* a =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        const platform::FrameExtents e = platform::frameExtents(frame->winId());
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = static_cast<xcb_window_t>(frame->winId());
        m.type = a->atom;
        m.data.data32[0] = 1 | (0xF << 8) | (2 << 12); // north-west; x, y, width, height; pager
        m.data.data32[1] = static_cast<std::uint32_t>(outer.Left);
        m.data.data32[2] = static_cast<std::uint32_t>(outer.Top);
        m.data.data32[3] = static_cast<std::uint32_t>(outer.Width - e.left - e.right);
        m.data.data32[4] = static_cast<std::uint32_t>(outer.Height - e.top - e.bottom);
        free(a);
        // openbox lets a request pass unanswered now and then while it is busy with the last
        // one; it is asked again until the frame is where it was asked to be.
        const bool done = QTest::qWaitFor(
            [&] {
                xcb_send_event(c, 0, screen->root,
                               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                               reinterpret_cast<const char*>(&m));
                xcb_flush(c);
                return QTest::qWaitFor(
                    [&] {
                        return managerFrame(static_cast<std::uint32_t>(frame->winId())) == outer;
                    },
                    500);
            },
            10000);
        xcb_disconnect(c);
        ASSERT_TRUE(done);
    }

    // Drags the frame by its title bar.
    static void dragTitleBar(TRegionForm* frame, int dx, int dy) {
        const CaptureRegion outer = managerFrame(static_cast<std::uint32_t>(frame->winId()));
        const platform::FrameExtents e = platform::frameExtents(frame->winId());
        drag(static_cast<int>(outer.Left + outer.Width / 2),
             static_cast<int>(outer.Top + e.top / 2), dx, dy);
    }

    TempDir dir;
    SettingsIni settings{dir / "settings.ini"};
    CaptureRegion region{7, 8, 9, 10};
    std::unique_ptr<TFormWhichRegion> dialog;
};

TEST_F(DragFrame, OpensWithA640By480BandOnTheChosenMonitorAtTheDialogsPlace) {
    struct Case {
        int monitor;
        std::int64_t x, y;
        CaptureRegion band;
    };
    for (const Case& c : std::vector<Case>{{1, 100, 80, {2020, 80, 640, 480}},
                                           {0, 300, 200, {300, 200, 640, 480}}}) {
        SCOPED_TRACE(c.monitor);
        TRegionForm* frame = openFrame(c.monitor, c.x, c.y);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->windowTitle(), "Select Region and Close");
        EXPECT_TRUE(TRegionForm::RegionFrameActive);
        EXPECT_TRUE(settlesAt(frame, c.band, {c.x, c.y, 640, 480}));
        // The frame and the dialog both stay in sight.
        const auto rect = [](const CaptureRegion& r) {
            return QRect(int(r.Left), int(r.Top), int(r.Width), int(r.Height));
        };
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !rect(managerFrame(std::uint32_t(frame->winId())))
                            .intersects(rect(managerFrame(std::uint32_t(dialog->winId()))));
            },
            5000))
            << "the frame covers the dialog";
        frame->close();
        EXPECT_FALSE(TRegionForm::RegionFrameActive);
    }
}

TEST_F(DragFrame, DraggingTheTitleBarMovesOnlyX) {
    TRegionForm* frame = openFrame(1, 100, 80);
    ASSERT_TRUE(settlesAt(frame, {2020, 80, 640, 480}, {100, 80, 640, 480}));
    dragTitleBar(frame, 10, 0);
    EXPECT_TRUE(settlesAt(frame, {2030, 80, 640, 480}, {110, 80, 640, 480}));
}

TEST_F(DragFrame, ResizingFromTheLeftEdgeChangesXAndWidth) {
    TRegionForm* frame = openFrame(1, 100, 80);
    ASSERT_TRUE(settlesAt(frame, {2020, 80, 640, 480}, {100, 80, 640, 480}));
    // The left edge goes 30 px to the left; the right edge stays.
    CaptureRegion outer = managerFrame(static_cast<std::uint32_t>(frame->winId()));
    outer.Left -= 30;
    outer.Width += 30;
    askWindowManager(frame, outer);
    EXPECT_TRUE(settlesAt(frame, {1990, 80, 670, 480}, {70, 80, 670, 480}));
}

// The frame's own edges and corners resize it under a window manager whose borders are thin:
// a drag on the bottom right corner, and on the left edge of a bar.
TEST_F(DragFrame, ItsEdgesAndCornersResizeIt) {
    TRegionForm* frame = openFrame(1, 100, 80);
    ASSERT_TRUE(settlesAt(frame, {2020, 80, 640, 480}, {100, 80, 640, 480}));
    // The window manager takes the pointer over once it has read the frame's request, and
    // counts the moves from there: the hand holds the button down and keeps moving outwards
    // until the frame has followed, then lets go.
    const auto resize = [&](int x, int y, int dx, int dy,
                            const std::function<bool(const CaptureRegion&)>& followed) {
        ASSERT_TRUE(
            xdotool({"mousemove", QString::number(x), QString::number(y), "mousedown", "1"}));
        int step = 0;
        const bool done = QTest::qWaitFor(
            [&] {
                ++step;
                xdotool(
                    {"mousemove", QString::number(x + dx * step), QString::number(y + dy * step)});
                return QTest::qWaitFor([&] { return followed(band(frame)); }, 200);
            },
            10000);
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        ASSERT_TRUE(done) << "the frame did not follow";
    };
    const CaptureRegion start = band(frame);
    const CaptureRegion client = clientArea(static_cast<std::uint32_t>(frame->winId()));
    // The bottom right corner: wider and taller, the top left corner where it was.
    resize(static_cast<int>(client.Left + client.Width - 2),
           static_cast<int>(client.Top + client.Height - 2), 4, 3, [&](const CaptureRegion& r) {
               return r.Left == start.Left && r.Top == start.Top && r.Width >= start.Width + 8 &&
                      r.Height >= start.Height + 6;
           });
    const CaptureRegion grown = band(frame);
    EXPECT_TRUE(settlesAt(frame, grown, {grown.Left - 1920, grown.Top, grown.Width, grown.Height}));
    // The left edge of the top bar: the left side only.
    resize(static_cast<int>(client.Left + 2), static_cast<int>(client.Top + 20), -4, 0,
           [&](const CaptureRegion& r) {
               return r.Left <= grown.Left - 8 && r.Left + r.Width == grown.Left + grown.Width &&
                      r.Top == grown.Top && r.Height == grown.Height;
           });
    const CaptureRegion wider = band(frame);
    EXPECT_TRUE(settlesAt(frame, wider, {wider.Left - 1920, wider.Top, wider.Width, wider.Height}));
}

TEST_F(DragFrame, ANewMonitorChoiceCountsTheNextMoveFromThatMonitor) {
    TRegionForm* frame = openFrame(1, 100, 80);
    ASSERT_TRUE(settlesAt(frame, {2020, 80, 640, 480}, {100, 80, 640, 480}));
    dialog->ComboBox1->setCurrentIndex(0);
    EXPECT_EQ(dialog->fields(), (RegionFields{0, 0, 1920, 1080}));
    dragTitleBar(frame, 20, 10);
    EXPECT_TRUE(settlesAt(frame, {2040, 90, 640, 480}, {2040, 90, 640, 480}));
}

TEST_F(DragFrame, AfterTheFrameClosesOkTakesItsLastBand) {
    TRegionForm* frame = openFrame(1, 100, 80);
    ASSERT_TRUE(settlesAt(frame, {2020, 80, 640, 480}, {100, 80, 640, 480}));
    dragTitleBar(frame, 80, 20);
    ASSERT_TRUE(settlesAt(frame, {2100, 100, 640, 480}, {180, 100, 640, 480}));
    frame->close();
    QTest::mouseClick(dialog->Button2, Qt::LeftButton);
    EXPECT_EQ(region, (CaptureRegion{2100, 100, 640, 480}));
}

TEST_F(DragFrame, ClosingTheDialogClosesEveryFrame) {
    for (auto close : {&TFormWhichRegion::Button3Click, &TFormWhichRegion::Button2Click}) {
        TRegionForm* first = openFrame(0, 10, 10);
        TRegionForm* second = openFrame(1, 10, 10);
        ASSERT_NE(first, second);
        QPointer<TRegionForm> a(first), b(second);
        const CaptureRegion before = region;
        (dialog.get()->*close)();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !a && !b; }, 5000));
        EXPECT_FALSE(TRegionForm::RegionFrameActive);
        if (close == &TFormWhichRegion::Button3Click) {
            EXPECT_EQ(region, before); // Cancel leaves the region
        }
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }
}

TEST_F(DragFrame, TheBandBetweenTheBarsShowsWhatLiesBeneathAndLetsClicksThrough) {
    TestWindow beneath("beneath", "800x600+2000+40");
    ASSERT_NE(beneath.id(), 0u);
    TRegionForm* frame = openFrame(1, 100, 80);
    ASSERT_TRUE(settlesAt(frame, {2020, 80, 640, 480}, {100, 80, 640, 480}));
    const CaptureRegion client = clientArea(static_cast<std::uint32_t>(frame->winId()));
    const CaptureRegion under = clientArea(beneath.id());
    const int bandY = static_cast<int>(client.Top) + TRegionForm::BarHeight + 40;
    const int barY = static_cast<int>(client.Top) + TRegionForm::BarHeight / 2;
    const int x = static_cast<int>(client.Left) + 100;
    QImage shot;
    // The window beneath is red in its top left quarter, where the band lies.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shot = grabDesktop();
            return near(shot.pixel(x, bandY), qRgb(255, 0, 0), 8);
        },
        10000))
        << "band shows " << std::hex << shot.pixel(x, bandY);
    EXPECT_FALSE(near(shot.pixel(x, barY), qRgb(255, 0, 0), 60)) << "the bar is not see-through";
    EXPECT_LT(under.Left, x);
    // The window manager raises what is clicked: a click in the band reaches the window beneath.
    ASSERT_TRUE(xdotool({"mousemove", QString::number(x), QString::number(bandY), "click", "1"}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const RunResult r = runProgram("xprop", {"-root", "_NET_ACTIVE_WINDOW"});
            return r.output.contains(QString::number(beneath.id(), 16));
        },
        10000));
}

} // namespace
} // namespace brelo::test
