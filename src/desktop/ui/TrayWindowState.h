#pragma once
#include "platform/NotificationAreaIcon.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace brelo {

// How the main window gets out of a recording's way and comes back: a minimised window can hide
// in the notification area instead of the taskbar, RECORD can minimise it first (the minimise
// step), and STOP can bring it back to the front (the restore step). While the window is away,
// the icon's menu records, stops, shows the window, opens the last recording's folder and ends
// the program, and the icon and its hint tell whether a recording runs and for how long.
class TrayWindowState : public QObject {
    Q_OBJECT
public:
    // window: the main window; hint: the text over the icon (the window's title).
    TrayWindowState(QWidget& window, QString hint);
    ~TrayWindowState() override;

    // The "Minimize to System Tray" option.
    void setMinimizeToTray(bool on) { m_minimizeToTray = on; }

    // The application has been minimised, by the user or by the minimise step.
    void ApplicationEvents1Minimize();
    // A click on the icon in the notification area.
    void TrayIcon1Click();
    // RECORD's step before capture begins.
    void minimiseStep();
    // STOP's step: the window comes back, above ordinary windows for the rest of the run, in
    // front. A window hidden in the notification area comes back completely, as a click on the
    // icon brings it.
    void restoreStep();

    platform::NotificationAreaIcon& TrayIcon1() { return *m_icon; }

    // What the icon's menu runs: RECORD, or STOP while a recording runs; the end of the program.
    std::function<void()> recordOrStop;
    // Pause, or Resume while paused; offered while a recording runs.
    std::function<void()> pauseOrResume;
    std::function<void()> quit;
    // The keys that record and stop from anywhere ("Ctrl+Alt+V"), shown beside the menu item.
    void setHotkeyText(const QString& keys) { m_hotkeyText = keys; }
    // The keys that pause and resume ("Ctrl+Alt+P").
    void setPauseHotkeyText(const QString& keys) { m_pauseHotkeyText = keys; }
    // The recording was paused (true) or goes on.
    void showPaused(bool paused);
    // A recording began or ended: the icon and its hint say so.
    void showRecording(bool recording);
    // How long the recording has run and how large its file is (-1: not known), for the hint.
    void showProgress(qint64 elapsedMs, qint64 bytes);

    // Told the icon's balloon when the icon shows, and null when it hides again: while the icon
    // shows, messages for the user go to its balloon.
    std::function<void(platform::DesktopNotifier* balloon)> balloonChanged;

    // The icon's menu as it opens now, each item with its access key.
    std::vector<platform::NotificationAreaIcon::MenuItem> menuItems();

private:
    class Balloon;
    QString currentHint() const;
    void hideInTray();
    // Shows the window in the normal state, also when it was hidden while minimised.
    void showNormalAgain();
    static void stayOnTop(QWidget& window, bool on);
    // How long a window restored after a recording is kept above the others.
    static constexpr int InFrontMs = 1500;
    void showIcon();
    void hideIcon();
    void watchTray();

    QWidget& m_window;
    QString m_hint;
    std::unique_ptr<platform::NotificationAreaIcon> m_icon;
    bool m_minimizeToTray = false;
    bool m_hiding = false;
    QTimer m_trayWatch;
    QString m_hotkeyText;
    QString m_pauseHotkeyText;
    bool m_recording = false;
    bool m_paused = false;
    QString m_progress;
    std::unique_ptr<Balloon> m_balloon;
    // The action the last notice beside the icon offered (showing the saved file's folder), and
    // its caption; it stays in the menu while the icon shows.
    std::function<void()> m_noticeAction;
    QString m_noticeActionCaption;
};

} // namespace brelo
