// Hiding in the notification area, minimising at RECORD and coming back at STOP, under a real
// window manager (openbox) with a real notification area (trayer), driven through xdotool.
#include "DesktopWindow.h"
#include "desktop/ui/TrayWindowState.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QSystemTrayIcon>
#include <gmock/gmock.h>

namespace brelo::test {
namespace {

// Expected start of the tray icon's hint; the hint check appends a line break and the recording
// state to it and compares the bytes.
const QString Title = "CORVANE - Brelo Screen Recorder";

// Fixture whose predicates re-read the window manager's view of the form on every call, so the
// tests poll them through waitFor instead of checking once; the window manager applies minimise,
// withdraw and raise on its own schedule.
class Tray : public DesktopWindow {
protected:
    // Reads the EWMH state list from the X server each call; iconifying through the window manager
    // adds the hidden atom, and backInFront requires it to be gone again.
    bool hiddenState() { return desk.netWmState(windowId()).contains("_NET_WM_STATE_HIDDEN"); }
    // Any docked icon counts, so the checks rely on the form's icon being the only one in the
    // notification area; clickIcon insists on exactly one.
    bool iconShown() { return !desk.trayIcons().empty(); }
    // Hidden, out of the window manager's list, its icon in the notification area.
    bool inTray() { return form->isHidden() && !listed() && iconShown(); }
    // Minimised to the taskbar: listed, but hidden from view.
    bool inTaskbar() { return form->isMinimized() && listed() && hiddenState() && !iconShown(); }
    // Shown in the normal state, in front, and the icon gone.
    bool backInFront() {
        // All conditions must hold together: a window that is shown but still flagged hidden, or
        // shown behind another window that holds focus, does not count as back.
        return form->isVisible() && !form->isMinimized() && listed() && !hiddenState() &&
               desk.activeWindow() == windowId() && !iconShown();
    }
    // Minimises through the window manager, as its title-bar button would, rather than through Qt,
    // so the form reacts to the same state change a user causes; --sync makes xdotool return only
    // after the minimise has happened.
    bool minimiseAsTheUserDoes() {
        return xdotool({"windowminimize", "--sync", QString::number(windowId())});
    }
    // Moves the real pointer to the rectangle's centre in screen coordinates; QRect::center uses
    // the inclusive right edge, so a 24x24 icon at (1000, 0) is pointed at (1011, 11).
    bool pointAt(const QRect& r) {
        return xdotool(
            {"mousemove", QString::number(r.center().x()), QString::number(r.center().y())});
    }
    // Fails without clicking when no icon or several icons are docked, so a foreign icon is never
    // clicked; the button press lands wherever the pointer was moved.
    bool clickIcon() {
        const auto icons = desk.trayIcons();
        return icons.size() == 1 && pointAt(icons.front()) && xdotool({"click", "1"});
    }
};

// The option is set through its menu action, which must both check it and store "ON"; the icon
// must still be absent while the window is listed, so it only appears on minimising. Recording
// first lets the hint show its state and proves the recording survives the hide and the return.
TEST_F(Tray, MinimisedWindowHidesInTheNotificationAreaAndItsIconBringsItBack) {
    useStandIn("work");
    open();
    control<QAction>(form, "MinimizetoSystemTray1")->trigger();
    EXPECT_TRUE(control<QAction>(form, "MinimizetoSystemTray1")->isChecked());
    EXPECT_EQ(stored("MinimizeToSystemTray"), "ON");
    ASSERT_TRUE(listed());
    EXPECT_FALSE(iconShown());
    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    ASSERT_TRUE(recording());

    ASSERT_TRUE(minimiseAsTheUserDoes());
    ASSERT_TRUE(waitFor([&] { return inTray(); }, 10000));
    // The window's title is the hint over the icon, and the recording's state below it.
    EXPECT_THAT(form->root().tray().TrayIcon1().hint(),
                ::testing::StartsWith(Title.toStdString() + "\nRecording..."));
    screenshot("tray-icon.png");

    // A left click on the real docked icon must restore, raise and activate the window and remove
    // the icon.
    ASSERT_TRUE(clickIcon());
    EXPECT_TRUE(waitFor([&] { return backInFront(); }, 10000));
    EXPECT_TRUE(recording()); // the recording went on meanwhile
    QTest::mouseClick(control<QPushButton>(form, "ButtonStop"), Qt::LeftButton);
    // Stopping is allowed twice as long as the window checks, and no message box may have appeared
    // during the whole round trip.
    EXPECT_TRUE(waitFor([&] { return idle(); }, 20000));
    EXPECT_TRUE(catcher.seen().empty());
}

// Each case writes its setting and opens a fresh form; the second ends the notification area
// first, so even with the option ON the form has nowhere to hide and must fall back to the
// taskbar. Being the last case, nothing after it needs the area.
TEST_F(Tray, WithoutTheOptionOrANotificationAreaTheWindowMinimisesToTheTaskbar) {
    const struct {
        const char* what;
        const char* option;
        bool endArea;
    } cases[] = {
        {"option off", "OFF", false},
        {"no notification area", "ON", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.endArea) {
            ASSERT_TRUE(desk.endNotificationArea());
        }
        writeSettings(std::string("MinimizeToSystemTray=") + c.option);
        open();
        ASSERT_TRUE(minimiseAsTheUserDoes());
        EXPECT_TRUE(waitFor([&] { return inTaskbar(); }, 10000));
        // Destroying the form closes its window, so the next case's form starts from the settings
        // just written.
        form.reset();
    }
}

// The window is already withdrawn with no taskbar entry when the area disappears; staying hidden
// would leave no way to reach it, so it must become a listed, minimised window.
TEST_F(Tray, WindowHiddenInTheNotificationAreaReturnsToTheTaskbarWhenTheAreaGoes) {
    writeSettings("MinimizeToSystemTray=ON");
    open();
    ASSERT_TRUE(minimiseAsTheUserDoes());
    ASSERT_TRUE(waitFor([&] { return inTray(); }, 10000));
    ASSERT_TRUE(desk.endNotificationArea());
    EXPECT_TRUE(waitFor([&] { return inTaskbar(); }, 10000));
}

// Minimize=ON alone must leave the restore option checked, as the first assertion in the loop
// requires; each case then records, expects the window away in the place its tray value chooses,
// and stops by hotkey.
TEST_F(Tray, RecordMinimisesAndStopBringsTheWindowBackInFrontButNotAboveForEver) {
    const struct {
        const char* what;
        const char* tray;
    } cases[] = {
        {"to the notification area", "ON"},
        {"to the taskbar", "OFF"},
    };
    useStandIn("work");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Settings lines are joined with CR LF.
        writeSettings(std::string("Minimize=ON\r\nMinimizeToSystemTray=") + c.tray);
        open();
        ASSERT_TRUE(control<QAction>(form, "Restorewhenrecordingiscomplete1")->isChecked());
        QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
        ASSERT_TRUE(recording());
        EXPECT_TRUE(
            waitFor([&] { return c.tray == std::string("ON") ? inTray() : inTaskbar(); }, 10000));

        // The window is away: STOP comes from the hotkey.
        ASSERT_TRUE(pressHotkey('V'));
        // The window must return in front before idle is awaited, since the return may come before
        // the recorder has fully stopped.
        EXPECT_TRUE(waitFor([&] { return backInFront(); }, 10000));
        ASSERT_TRUE(waitFor([&] { return idle(); }, 20000));

        // Then it is an ordinary window again: one shown and activated later covers it.
        EXPECT_TRUE(waitFor(
            [&] { return !desk.netWmState(windowId()).contains("_NET_WM_STATE_ABOVE"); }, 10000));
        // A second top-level window overlapping the form: adjusted(40, 40, 40, 40) shifts both
        // corners, so a frame at (100, 100) sized 800x600 gives one at (140, 140) of the same
        // size.
        QWidget later;
        later.setWindowTitle("later");
        later.setGeometry(form->frameGeometry().adjusted(40, 40, 40, 40));
        later.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&later));
        later.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&later));
        EXPECT_TRUE(waitFor(
            [&] {
                // The list is read as bottom to top: both windows must be present and the form
                // must come earlier, i.e. lower, or the wait continues.
                const auto stack = desk.stacking();
                const auto mine = std::find(stack.begin(), stack.end(), windowId());
                const auto theirs =
                    std::find(stack.begin(), stack.end(), static_cast<XWindow>(later.winId()));
                return mine != stack.end() && theirs != stack.end() && mine < theirs;
            },
            10000));
        form.reset();
    }
    EXPECT_TRUE(catcher.seen().empty());
}

// With Restore=OFF the window must stay in the tray after STOP; inTray is checked again once idle,
// so a late restore still fails the test.
TEST_F(Tray, WithoutRestoreTheWindowStaysAwayAndTheSavedRecordingIsAnnouncedBesideTheIcon) {
    useStandIn("work");
    writeSettings("Minimize=ON\r\nRestore=OFF\r\nMinimizeToSystemTray=ON");
    open();
    UrlCatcher urls;
    // Routes file URLs to the catcher's open slot, so clicking the balloon records the URL instead
    // of launching a file browser.
    QDesktopServices::setUrlHandler("file", &urls, "open");
    QTest::mouseClick(control<QPushButton>(form, "ButtonRecord"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return inTray(); }, 10000));
    ASSERT_TRUE(pressHotkey('V'));
    ASSERT_TRUE(waitFor([&] { return idle(); }, 20000));
    EXPECT_TRUE(inTray());

    // The balloon beside the icon names the file; a click on it shows the folder.
    QWidget* balloon = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            // There is no handle on the balloon, so each poll scans the top-level widgets for Qt's
            // internal QBalloonTip class and keeps the last visible one.
            for (QWidget* w : QApplication::topLevelWidgets())
                balloon = w->inherits("QBalloonTip") && w->isVisible() ? w : balloon;
            return balloon != nullptr;
        },
        10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(balloon));
    screenshot("tray-balloon.png");
    ASSERT_TRUE(pointAt(balloon->frameGeometry()));
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(waitFor([&] { return !urls.urls.isEmpty(); }, 10000));
    // Removed before the assertions, because a failing ASSERT returns from the test and would
    // leave the handler pointing at the destroyed local catcher.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(urls.urls.size(), 1);
    // The single URL must be the local path of the saved recording.
    EXPECT_EQ(urls.urls[0].toLocalFile().toStdString(), out.path().string());
    EXPECT_TRUE(catcher.seen().empty());
}

// Defaults are all off, with restore disabled until minimising is on; switching minimise on checks
// restore without storing it, and only an explicit toggle stores it. After a restart the stored
// OFF wins, and switching minimise off again disables restore while its stored value stays.
TEST_F(Tray, TheThreeOptionsAreStoredWhenChosenAndRestoredAtTheNextStart) {
    open();
    EXPECT_FALSE(control<QAction>(form, "MinimizetoSystemTray1")->isChecked());
    EXPECT_FALSE(control<QAction>(form, "Minimizewhenrecordingstarts1")->isChecked());
    EXPECT_FALSE(control<QAction>(form, "Restorewhenrecordingiscomplete1")->isChecked());
    EXPECT_FALSE(control<QAction>(form, "Restorewhenrecordingiscomplete1")->isEnabled());

    control<QAction>(form, "MinimizetoSystemTray1")->trigger();
    control<QAction>(form, "Minimizewhenrecordingstarts1")->trigger();
    // Restoring follows minimising, without being stored.
    EXPECT_TRUE(control<QAction>(form, "Restorewhenrecordingiscomplete1")->isChecked());
    EXPECT_TRUE(control<QAction>(form, "Restorewhenrecordingiscomplete1")->isEnabled());
    // stored reports a key that is absent from the settings as "<missing>".
    EXPECT_EQ(stored("Restore"), "<missing>");
    control<QAction>(form, "Restorewhenrecordingiscomplete1")->trigger();
    EXPECT_EQ(stored("MinimizeToSystemTray"), "ON");
    EXPECT_EQ(stored("Minimize"), "ON");
    EXPECT_EQ(stored("Restore"), "OFF");

    form.reset();
    open();
    EXPECT_TRUE(control<QAction>(form, "MinimizetoSystemTray1")->isChecked());
    EXPECT_TRUE(control<QAction>(form, "Minimizewhenrecordingstarts1")->isChecked());
    EXPECT_FALSE(control<QAction>(form, "Restorewhenrecordingiscomplete1")->isChecked());
    EXPECT_TRUE(control<QAction>(form, "Restorewhenrecordingiscomplete1")->isEnabled());

    control<QAction>(form, "MinimizetoSystemTray1")->trigger();
    control<QAction>(form, "Minimizewhenrecordingstarts1")->trigger();
    EXPECT_EQ(stored("MinimizeToSystemTray"), "OFF");
    EXPECT_EQ(stored("Minimize"), "OFF");
    EXPECT_FALSE(control<QAction>(form, "Restorewhenrecordingiscomplete1")->isChecked());
    EXPECT_FALSE(control<QAction>(form, "Restorewhenrecordingiscomplete1")->isEnabled());
    EXPECT_EQ(stored("Restore"), "OFF");
    // Minimising now keeps the window in the taskbar.
    ASSERT_TRUE(minimiseAsTheUserDoes());
    EXPECT_TRUE(waitFor([&] { return inTaskbar(); }, 10000));
}

} // namespace
} // namespace brelo::test
