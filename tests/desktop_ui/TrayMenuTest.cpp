// The notification-area icon's own menu and its picture while a recording runs, under a real
// window manager (openbox) and notification area (trayer), clicked through xdotool.
#include "DesktopSession.h"
#include "desktop/ui/TrayWindowState.h"
#include "shell/ui/ProgramIcon.h"
#include "ui/UiTestSupport.h"
#include "widgets/MenuKeys.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QStyleHints>

namespace brelo::test {
namespace {

// A window that hides in the notification area when minimised, as the main window does.
class Window : public QWidget {
public:
    TrayWindowState* tray = nullptr;

protected:
    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        if (e->type() == QEvent::WindowStateChange && isMinimized() && tray)
            tray->ApplicationEvents1Minimize();
    }
};

class TrayMenu : public ::testing::Test {
protected:
    void SetUp() override {
        BRELO_NEEDS_HARNESS(DesktopSession::available(),
                            "needs a desktop of its own: run through tools/with-desktop.sh");
        ASSERT_TRUE(waitFor([&] { return desk.windowManagerRuns() && desk.notificationAreaRuns(); },
                            20000));
        QApplication::setWindowIcon(ProgramIcon());
        window.setWindowTitle("tray menu");
        window.resize(320, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        tray = std::make_unique<TrayWindowState>(window, "Brelo");
        tray->setMinimizeToTray(true);
        tray->setHotkeyText("Ctrl+Alt+V");
        tray->recordOrStop = [this] { ++recordsOrStops; };
        tray->quit = [this] { ++quits; };
        tray->balloonChanged = [this](platform::DesktopNotifier* b) { balloon = b; };
        window.tray = tray.get();
    }
    void TearDown() override {
        window.tray = nullptr;
        tray.reset();
    }

    bool hideInTray() {
        window.showMinimized();
        return waitFor([&] { return window.isHidden() && desk.trayIcons().size() == 1; }, 10000);
    }
    static QMenu* shownMenu() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible())
                return m;
        return nullptr;
    }
    // Right-clicks the icon and returns the menu that opens, or null.
    QMenu* openMenu() {
        const auto icons = desk.trayIcons();
        if (icons.size() != 1)
            return nullptr;
        const QPoint at = icons.front().center();
        if (!xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}) ||
            !xdotool({"click", "3"}))
            return nullptr;
        QMenu* menu = nullptr;
        waitFor([&] { return (menu = shownMenu()) && QTest::qWaitForWindowExposed(menu); }, 10000);
        return menu;
    }
    static QStringList captions(const QMenu& menu) {
        QStringList list;
        for (const QAction* a : menu.actions())
            list << a->text();
        return list;
    }
    // The captions without their access keys, which the keys' own test checks.
    static QStringList plainCaptions(const QMenu& menu) {
        QStringList list;
        for (const QString& caption : captions(menu))
            list << WithoutAccessKey(caption);
        return list;
    }
    // Clicks the menu's item of that caption; true once the menu has closed.
    static bool choose(QMenu& menu, const QString& caption) {
        for (QAction* a : menu.actions()) {
            if (WithoutAccessKey(a->text()) != caption)
                continue;
            const QPoint at = menu.mapToGlobal(menu.actionGeometry(a).center());
            return xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}) &&
                   xdotool({"click", "1"}) && waitFor([] { return !shownMenu(); }, 10000);
        }
        return false;
    }
    // The icon as the notification area draws it.
    QImage iconOnScreen() {
        const auto icons = desk.trayIcons();
        if (icons.size() != 1)
            return {};
        const QRect r = icons.front();
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
            .toImage();
    }
    // Pixels of the recording red in the icon's lower right corner, away from the red of the
    // program's own drawing in its middle.
    static int redPixels(const QImage& image) {
        int n = 0;
        for (int y = image.height() * 3 / 5; y < image.height(); ++y)
            for (int x = image.width() * 3 / 5; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += c.red() > 180 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
            }
        return n;
    }

    DesktopSession desk;
    Window window;
    std::unique_ptr<TrayWindowState> tray;
    platform::DesktopNotifier* balloon = nullptr;
    int recordsOrStops = 0;
    int quits = 0;
};

TEST_F(TrayMenu, RecordsStopsOpensTheSavedFilesFolderShowsTheWindowAndEnds) {
    ASSERT_TRUE(hideInTray());
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // Each item has a key of its own; the hotkey's text holds none.
    EXPECT_EQ(captions(*menu),
              (QStringList{"&Start Recording\tCtrl+Alt+V", "Show &Window", "&Exit"}));
    ASSERT_TRUE(choose(*menu, "Start Recording\tCtrl+Alt+V"));
    EXPECT_EQ(recordsOrStops, 1);

    tray->showRecording(true);
    ASSERT_NE(balloon, nullptr);
    // The saved notice beside the icon also leaves its action in the menu.
    int opened = 0;
    balloon->notify({"Recording saved", "a.mkv\n/tmp", "Open Folder"}, [&] { ++opened; });
    // Out of the way of the clicks below, as when it has timed out.
    QWidget* tip = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                tip = w->inherits("QBalloonTip") && w->isVisible() ? w : tip;
            return tip != nullptr;
        },
        10000));
    tip->close();
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(captions(*menu), (QStringList{"&Stop Recording\tCtrl+Alt+V", "Show &Window",
                                            "&Open Folder", "&Exit"}));
    ASSERT_TRUE(choose(*menu, "Stop Recording\tCtrl+Alt+V"));
    EXPECT_EQ(recordsOrStops, 2);
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(choose(*menu, "Open Folder"));
    EXPECT_EQ(opened, 1);
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(choose(*menu, "Exit"));
    EXPECT_EQ(quits, 1);

    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(choose(*menu, "Show Window"));
    EXPECT_TRUE(waitFor([&] { return window.isVisible() && desk.trayIcons().empty(); }, 10000));
}

// While a recording runs the menu pauses it, and resumes it while paused, beside the second key.
TEST_F(TrayMenu, PausesAndResumesARecording) {
    int pauses = 0;
    tray->pauseOrResume = [&] { ++pauses; };
    tray->setPauseHotkeyText("Ctrl+Alt+P");
    ASSERT_TRUE(hideInTray());
    tray->showRecording(true);
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(plainCaptions(*menu),
              (QStringList{"Stop Recording\tCtrl+Alt+V", "Pause Recording\tCtrl+Alt+P",
                           "Show Window", "Exit"}));
    ASSERT_TRUE(choose(*menu, "Pause Recording\tCtrl+Alt+P"));
    EXPECT_EQ(pauses, 1);
    tray->showPaused(true);
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(choose(*menu, "Resume Recording\tCtrl+Alt+P"));
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(recordsOrStops, 0);
    // Nothing to pause once the recording has ended.
    tray->showPaused(false);
    tray->showRecording(false);
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(plainCaptions(*menu),
              (QStringList{"Start Recording\tCtrl+Alt+V", "Show Window", "Exit"}));
    ASSERT_TRUE(choose(*menu, "Show Window"));
}

// A menu closed without a choice, by the program or with Escape, leaves the icon as it was: the
// next right-click opens the menu again, also when it comes as quickly as a double click (here
// every second click does, whatever the machine's speed).
TEST_F(TrayMenu, OpensAgainAfterItsMenuClosedWithoutAChoice) {
    QStyleHints* hints = QGuiApplication::styleHints();
    const int interval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(600000);
    const auto restore = qScopeGuard([&] { hints->setMouseDoubleClickInterval(interval); });
    ASSERT_TRUE(hideInTray());
    for (const char* how : {"by the program", "with Escape", "by the program"}) {
        SCOPED_TRACE(how);
        QMenu* menu = openMenu();
        ASSERT_NE(menu, nullptr);
        if (std::string(how) == "with Escape")
            ASSERT_TRUE(xdotool({"key", "Escape"}));
        else
            menu->close();
        ASSERT_TRUE(waitFor([] { return !shownMenu(); }, 10000));
    }
    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(choose(*menu, "Show Window"));
    EXPECT_TRUE(waitFor([&] { return window.isVisible() && desk.trayIcons().empty(); }, 10000));
    EXPECT_EQ(recordsOrStops + quits, 0);
}

TEST_F(TrayMenu, TheIconAndItsHintTellThatARecordingRunsAndForHowLong) {
    ASSERT_TRUE(hideInTray());
    EXPECT_EQ(tray->TrayIcon1().hint(), "Brelo");
    QImage idle;
    ASSERT_TRUE(waitFor([&] { return !(idle = iconOnScreen()).isNull(); }, 10000));
    EXPECT_EQ(redPixels(idle), 0);

    tray->showRecording(true);
    tray->showProgress(4000, 1572864);
    EXPECT_EQ(tray->TrayIcon1().hint(), "Brelo\nRecording... 0:04 \u00b7 1.5 MB");
    EXPECT_TRUE(waitFor([&] { return redPixels(iconOnScreen()) > 4; }, 10000));
    tray->showProgress(65000, 3145728);
    EXPECT_EQ(tray->TrayIcon1().hint(), "Brelo\nRecording... 1:05 \u00b7 3.0 MB");

    tray->showRecording(false);
    EXPECT_EQ(tray->TrayIcon1().hint(), "Brelo");
    EXPECT_TRUE(waitFor([&] { return redPixels(iconOnScreen()) == 0; }, 10000));
}

} // namespace
} // namespace brelo::test
