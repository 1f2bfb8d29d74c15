#include "platform/DesktopNotifier.h"

#include "BuildInfo.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QObject>
#include <QUrl>
#include <map>

namespace brelo::platform {

namespace {

const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
// "default" is a click on the notification itself; the other key is the button.
const QString ClickAction = QStringLiteral("default");
const QString ButtonAction = QStringLiteral("action");
// A file manager that is started for the call may need a while before it answers.
constexpr int FileManagerTimeoutMs = 10000;

// Runs onReply with a successful reply; errors (no such service, a time-out) end silently.
void whenAnswered(const QDBusPendingCall& call, QObject* owner,
                  const std::function<void(const QDBusMessage&)>& onReply) {
    auto* watcher = new QDBusPendingCallWatcher(call, owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, onReply] {
        watcher->deleteLater();
        if (!watcher->isError())
            onReply(watcher->reply());
    });
}

// The freedesktop notification service on the session bus. Every call is asynchronous, so a
// missing or hung service costs an error reply that nobody waits for.
class FreedesktopNotifier : public QObject, public DesktopNotifier {
    Q_OBJECT
public:
    explicit FreedesktopNotifier(QDBusConnection bus) : m_bus(std::move(bus)) {
        if (!m_bus.isConnected())
            return;
        // From any sender: naming the service here would make Qt look up its owner with a call
        // that waits. The ids tell our notifications from others.
        m_bus.connect(QString(), NotificationsPath, NotificationsService,
                      QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
        m_bus.connect(QString(), NotificationsPath, NotificationsService,
                      QStringLiteral("NotificationClosed"), this,
                      SLOT(notificationClosed(uint, uint)));
    }

    void notify(const DesktopNotification& notification, std::function<void()> onAction) override {
        if (!m_bus.isConnected())
            return;
        // Where the service reads the body as markup, a folder name with "&" or "<" must be
        // escaped; where it doesn't, escaping would show.
        whenAnswered(
            m_bus.asyncCall(QDBusMessage::createMethodCall(NotificationsService, NotificationsPath,
                                                           NotificationsService,
                                                           QStringLiteral("GetCapabilities"))),
            this, [this, notification, onAction](const QDBusMessage& reply) {
                const QStringList capabilities = reply.arguments().value(0).toStringList();
                show(notification, capabilities.contains(QStringLiteral("body-markup")), onAction);
            });
    }

private slots:
    void actionInvoked(uint id, const QString& key) {
        const auto it = m_actions.find(id);
        if (it == m_actions.end() || (key != ClickAction && key != ButtonAction))
            return;
        const std::function<void()> action = it->second;
        action();
    }
    void notificationClosed(uint id, uint /*reason*/) { m_actions.erase(id); }

private:
    void show(const DesktopNotification& notification, bool markup,
              const std::function<void()>& onAction) {
        QString body = QString::fromStdString(notification.body);
        if (markup)
            body = body.toHtmlEscaped();
        QStringList actions;
        if (!notification.actionLabel.empty()) {
            const QString label = QString::fromStdString(notification.actionLabel);
            actions << ClickAction << label << ButtonAction << label;
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall(NotificationsService, NotificationsPath,
                                           NotificationsService, QStringLiteral("Notify"));
        call << QString::fromUtf8(build::ProductName) << 0u << QStringLiteral("media-record")
             << QString::fromStdString(notification.summary) << body << actions << QVariantMap()
             << -1;
        whenAnswered(m_bus.asyncCall(call), this, [this, onAction](const QDBusMessage& reply) {
            if (onAction)
                m_actions[reply.arguments().value(0).toUInt()] = onAction;
        });
    }

    QDBusConnection m_bus;
    std::map<uint, std::function<void()>> m_actions; // by notification id, until it is closed
};

} // namespace

std::unique_ptr<DesktopNotifier> desktopNotifier() {
    return std::make_unique<FreedesktopNotifier>(QDBusConnection::sessionBus());
}

void showFileInFolder(const std::string& file,
                      std::function<void(const std::string& folder)> openFolder) {
    const QString path = QFileInfo(QString::fromStdString(file)).absoluteFilePath();
    const std::string folder = QFileInfo(path).absolutePath().toStdString();
    auto fallBack = [openFolder, folder] {
        if (openFolder)
            openFolder(folder);
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fallBack();
        return;
    }
    const QString fileManager = QStringLiteral("org.freedesktop.FileManager1");
    QDBusMessage call =
        QDBusMessage::createMethodCall(fileManager, QStringLiteral("/org/freedesktop/FileManager1"),
                                       fileManager, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, FileManagerTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, fallBack] {
        watcher->deleteLater();
        if (watcher->isError())
            fallBack();
    });
}

} // namespace brelo::platform

#include "DesktopNotifier.moc"
