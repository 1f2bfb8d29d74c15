#include "desktop/ui/TrayWindowState.h"

#include "localisation/QtTranslate.h"
#include "recording/ProgressText.h"
#include "widgets/MenuKeys.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

namespace brelo {

namespace {

// How often a window hidden in the notification area checks that the area is still there.
constexpr int TrayWatchMs = 500;
constexpr int BalloonShowMs = 10000;

// The program's icon with a red disc in a white ring over its lower corner: a recording runs.
QIcon recordingIcon(const QIcon& program) {
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = program.pixmap(side, side);
        if (pixmap.isNull()) {
            pixmap = QPixmap(side, side);
            pixmap.fill(Qt::transparent);
        }
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal ring = side * 0.3;
        const QPointF middle(side - ring, side - ring);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(middle, ring, ring);
        painter.setBrush(QColor(0xE0, 0x1B, 0x24));
        painter.drawEllipse(middle, ring * 0.72, ring * 0.72);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The toolkit's icon in an XEmbed notification area opens its menu on a right-button press;
// a press that follows the last one at the same place within the double-click time arrives as a
// double click instead, which the icon ignores. After a menu closed without a choice (Escape, or
// closed by the program), a quick second right-click opened nothing. Such a double click opens
// the menu as the press would.
class SecondRightClick : public QObject {
public:
    explicit SecondRightClick(QMenu& menu) : m_menu(menu) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton && !m_menu.isVisible()) {
            m_menu.popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMenu& m_menu;
};

// The widgets the toolkit shows its XEmbed tray icons in.
QList<QWidget*> trayIconWidgets() {
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("QSystemTrayIconSys"))
            found << w;
    return found;
}

// The toolkit's tray icon, where the platform has none of its own.
class QtTrayIcon : public platform::NotificationAreaIcon, public platform::DesktopNotifier {
public:
    explicit QtTrayIcon(std::function<void()> clicked) {
        m_programIcon = QApplication::windowIcon();
        if (m_programIcon.isNull())
            m_programIcon = QIcon::fromTheme(QStringLiteral("media-record"));
        m_icon.setIcon(m_programIcon);
        m_icon.setContextMenu(&m_menu);
        // Filled as it opens, so that it follows the program's state.
        QObject::connect(&m_menu, &QMenu::aboutToShow, [this] { fillMenu(); });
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
        if (m_icon.isVisible())
            return;
        // Each showing makes the icon's widget anew (where the area is an XEmbed one).
        const QList<QWidget*> before = trayIconWidgets();
        m_icon.show();
        for (QWidget* w : trayIconWidgets())
            if (!before.contains(w))
                w->installEventFilter(&m_secondRightClick);
    }
    void hide() override { m_icon.hide(); }
    std::string hint() const override { return m_icon.toolTip().toStdString(); }
    bool visible() const override { return m_icon.isVisible(); }
    platform::DesktopNotifier& balloon() override { return *this; }
    void setMenu(std::function<std::vector<MenuItem>()> items) override {
        m_items = std::move(items);
    }
    void setRecording(bool recording) override {
        if (recording && m_recordingIcon.isNull())
            m_recordingIcon = recordingIcon(m_programIcon);
        m_icon.setIcon(recording ? m_recordingIcon : m_programIcon);
    }

    void notify(const platform::DesktopNotification& n, std::function<void()> onAction) override {
        m_action = std::move(onAction);
        m_icon.showMessage(QString::fromStdString(n.summary), QString::fromStdString(n.body),
                           QSystemTrayIcon::Information, BalloonShowMs);
    }

private:
    void fillMenu() {
        m_menu.clear();
        if (!m_items)
            return;
        for (const MenuItem& item : m_items()) {
            QAction* action = m_menu.addAction(QString::fromStdString(item.caption));
            action->setEnabled(item.enabled);
            QObject::connect(action, &QAction::triggered, &m_menu, item.chosen);
        }
    }

    QIcon m_programIcon;
    QIcon m_recordingIcon;
    QMenu m_menu;
    SecondRightClick m_secondRightClick{m_menu};
    QSystemTrayIcon m_icon;
    std::function<void()> m_action;
    std::function<std::vector<MenuItem>()> m_items;
};

} // namespace

// The icon's balloon as the notices see it: it hands each notice on, and keeps the action the
// notice offers for the icon's menu too, where it is found after the balloon has gone.
class TrayWindowState::Balloon : public platform::DesktopNotifier {
public:
    explicit Balloon(TrayWindowState& tray) : m_tray(tray) {}
    void notify(const platform::DesktopNotification& n, std::function<void()> onAction) override {
        if (!n.actionLabel.empty() && onAction) {
            m_tray.m_noticeAction = onAction;
            m_tray.m_noticeActionCaption = QString::fromStdString(n.actionLabel);
        }
        m_tray.m_icon->balloon().notify(n, std::move(onAction));
    }

private:
    TrayWindowState& m_tray;
};

TrayWindowState::TrayWindowState(QWidget& window, QString hint)
    : m_window(window), m_hint(std::move(hint)), m_balloon(std::make_unique<Balloon>(*this)) {
    auto clicked = [this] { TrayIcon1Click(); };
    m_icon = platform::notificationAreaIcon(clicked);
    if (!m_icon)
        m_icon = std::make_unique<QtTrayIcon>(clicked);
    m_icon->setMenu([this] { return menuItems(); });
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

void TrayWindowState::stayOnTop(QWidget& window, bool on) {
    // Changed on the system window itself: changing the widget's flags would hide the window and
    // create it anew.
    Qt::WindowFlags flags = window.windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    window.overrideWindowFlags(flags);
    if (QWindow* handle = window.windowHandle())
        handle->setFlags(flags);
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
    // In front of what the user works in, even where the desktop keeps a program that is not
    // active from taking the front; then an ordinary window again, which the next window the
    // user opens (its own picker and drag frame too) covers.
    stayOnTop(m_window, true);
    m_window.raise();
    m_window.activateWindow();
    QTimer::singleShot(InFrontMs, &m_window, [window = &m_window] { stayOnTop(*window, false); });
}

std::vector<platform::NotificationAreaIcon::MenuItem> TrayWindowState::menuItems() {
    QString record = m_recording ? TranslateQ("Stop Recording") : TranslateQ("Start Recording");
    if (!m_hotkeyText.isEmpty())
        record += '\t' + m_hotkeyText;
    std::vector<platform::NotificationAreaIcon::MenuItem> items;
    items.push_back({record.toStdString(), static_cast<bool>(recordOrStop), [this] {
                         if (recordOrStop)
                             recordOrStop();
                     }});
    if (m_recording && pauseOrResume) {
        QString pause = m_paused ? TranslateQ("Resume Recording") : TranslateQ("Pause Recording");
        if (!m_pauseHotkeyText.isEmpty())
            pause += '\t' + m_pauseHotkeyText;
        items.push_back({pause.toStdString(), true, [this] {
                             if (pauseOrResume)
                                 pauseOrResume();
                         }});
    }
    items.push_back({Translate("Show Window"), true, [this] { TrayIcon1Click(); }});
    if (m_noticeAction)
        items.push_back({m_noticeActionCaption.toStdString(), true, m_noticeAction});
    items.push_back({Translate("Exit"), static_cast<bool>(quit), [this] {
                         if (quit)
                             quit();
                     }});
    // Keyed here, for the toolkit's menu and the system's own alike.
    QStringList captions;
    for (const auto& item : items)
        captions << QString::fromStdString(item.caption);
    const QStringList keyed = WithAccessKeys(captions);
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i].caption = keyed[static_cast<qsizetype>(i)].toStdString();
    return items;
}

QString TrayWindowState::currentHint() const {
    if (!m_recording)
        return m_hint;
    QString state = m_paused ? TranslateQ("Paused") : TranslateQ("Recording...");
    if (!m_progress.isEmpty())
        state += ' ' + m_progress;
    return m_hint + '\n' + state;
}

void TrayWindowState::showRecording(bool recording) {
    if (recording == m_recording)
        return;
    m_recording = recording;
    m_progress.clear();
    m_icon->setRecording(recording);
    if (m_icon->visible())
        m_icon->show(currentHint().toStdString());
}

void TrayWindowState::showPaused(bool paused) {
    if (paused == m_paused)
        return;
    m_paused = paused;
    if (m_icon->visible())
        m_icon->show(currentHint().toStdString());
}

void TrayWindowState::showProgress(qint64 elapsedMs, qint64 bytes) {
    if (!m_recording)
        return;
    m_progress = ProgressText(elapsedMs, bytes);
    if (m_icon->visible())
        m_icon->show(currentHint().toStdString());
}

void TrayWindowState::showIcon() {
    m_icon->show(currentHint().toStdString());
    m_trayWatch.start();
    if (balloonChanged)
        balloonChanged(m_balloon.get());
}

void TrayWindowState::hideIcon() {
    m_trayWatch.stop();
    if (!m_icon->visible())
        return;
    m_noticeAction = nullptr;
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
