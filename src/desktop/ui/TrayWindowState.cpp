#include "desktop/ui/TrayWindowState.h"

#include <QApplication>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

namespace brelo {

namespace {

// How often a window hidden in the notification area checks that the area is still there.
constexpr int TrayWatchMs = 500;
constexpr int BalloonShowMs = 10000;

// The toolkit's tray icon, where the platform has none of its own.
class QtTrayIcon : public platform::NotificationAreaIcon, public platform::DesktopNotifier {
public:
    explicit QtTrayIcon(std::function<void()> clicked) {
        QIcon icon = QApplication::windowIcon();
        if (icon.isNull())
            icon = QIcon::fromTheme(QStringLiteral("media-record"));
        m_icon.setIcon(icon);
        QObject::connect(&m_icon, &QSystemTrayIcon::activated,
                         [clicked](QSystemTrayIcon::ActivationReason reason) {
                             if (reason == QSystemTrayIcon::Trigger)
                                 clicked();
                         });
        QObject::connect(&m_icon, &QSystemTrayIcon::messageClicked, [this] {
            if (m_action)
                m_action();
        });
    }

    bool available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void show(const std::string& hint) override {
        m_icon.setToolTip(QString::fromStdString(hint));
        m_icon.show();
    }
    void hide() override { m_icon.hide(); }
    std::string hint() const override { return m_icon.toolTip().toStdString(); }
    bool visible() const override { return m_icon.isVisible(); }
    platform::DesktopNotifier& balloon() override { return *this; }

    void notify(const platform::DesktopNotification& n, std::function<void()> onAction) override {
        m_action = std::move(onAction);
        m_icon.showMessage(QString::fromStdString(n.summary), QString::fromStdString(n.body),
                           QSystemTrayIcon::Information, BalloonShowMs);
    }

private:
    QSystemTrayIcon m_icon;
    std::function<void()> m_action;
};

} // namespace

TrayWindowState::TrayWindowState(QWidget& window, QString hint)
    : m_window(window), m_hint(std::move(hint)) {
    auto clicked = [this] { TrayIcon1Click(); };
    m_icon = platform::notificationAreaIcon(clicked);
    if (!m_icon)
        m_icon = std::make_unique<QtTrayIcon>(clicked);
    m_trayWatch.setInterval(TrayWatchMs);
    connect(&m_trayWatch, &QTimer::timeout, this, &TrayWindowState::watchTray);
}

TrayWindowState::~TrayWindowState() {
    hideIcon();
}

void TrayWindowState::ApplicationEvents1Minimize() {
    // Without a notification area the icon could never bring the window back: it stays in the
    // taskbar, as without the option.
    if (!m_minimizeToTray || !m_icon->available() || m_hiding)
        return;
    // Hidden once the minimise has run its course: hiding a window while its state changes
    // leaves some window managers with a window they believe is still there.
    m_hiding = true;
    QTimer::singleShot(0, this, &TrayWindowState::hideInTray);
}

void TrayWindowState::hideInTray() {
    m_hiding = false;
    if (!m_window.isMinimized())
        return; // brought back meanwhile
    m_window.hide();
    m_window.setWindowState(m_window.windowState() | Qt::WindowMinimized);
    showIcon();
}

void TrayWindowState::showNormalAgain() {
    if (m_window.isHidden() && m_window.testAttribute(Qt::WA_WState_Created))
        platform::ReadyToShowNormal(static_cast<std::uintptr_t>(m_window.winId()));
    m_window.showNormal();
}

void TrayWindowState::TrayIcon1Click() {
    hideIcon();
    // Shows the window, which starts its show handler, in the normal state and in front.
    showNormalAgain();
    m_window.raise();
    m_window.activateWindow();
}

void TrayWindowState::minimiseStep() {
    m_window.showMinimized();
}

void TrayWindowState::restoreStep() {
    hideIcon();
    showNormalAgain();
    // Above ordinary windows from now on. Changed on the system window itself: changing the
    // widget's flags would hide the window and create it anew.
    const Qt::WindowFlags flags = m_window.windowFlags() | Qt::WindowStaysOnTopHint;
    m_window.overrideWindowFlags(flags);
    if (QWindow* handle = m_window.windowHandle())
        handle->setFlags(flags);
    m_window.raise();
    m_window.activateWindow();
}

void TrayWindowState::showIcon() {
    m_icon->show(m_hint.toStdString());
    m_trayWatch.start();
    if (balloonChanged)
        balloonChanged(&m_icon->balloon());
}

void TrayWindowState::hideIcon() {
    m_trayWatch.stop();
    if (!m_icon->visible())
        return;
    m_icon->hide();
    if (balloonChanged)
        balloonChanged(nullptr);
}

void TrayWindowState::watchTray() {
    if (!m_window.isHidden() || m_icon->available())
        return;
    // The notification area went away with the icon in it: the window returns to the taskbar,
    // minimised, rather than staying out of reach.
    hideIcon();
    m_window.showMinimized();
}

} // namespace brelo
