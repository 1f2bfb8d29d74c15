/*
 * Starts a private D-Bus daemon, makes it this process's session bus once, and opens separate
 * named connections on which the test puts fake desktop services: notifications, a file manager
 * and the portal's settings. Each fake service registers its object path and then its well-known
 * name when constructed, and gives both back when destroyed. Each one records what it was asked in
 * public members the test reads afterwards. A Replies or older-portal choice decides whether it
 * answers, fails or stays silent. The portal server moves itself onto its own thread before
 * registering, so its slots can answer while the program's thread waits on a call.
 */
#include "support/DesktopBus.h"

#include "support/TestEnv.h"

#include <QDBusMessage>
#include <QProcess>
#include <QRandomGenerator>
#include <csignal>

namespace brelo::test {

PrivateSessionBus::PrivateSessionBus() {
    QProcess daemon;
    const auto config = sourceDir() / "tools" / "private-session-bus.conf";
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + QString::fromStdString(config.string()),
                  QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
                  QStringLiteral("--print-pid=1")});
    // The daemon forks away once it listens, after printing its address and process id.
    if (!daemon.waitForFinished(10000) || daemon.exitCode() != 0)
        return;
    const QStringList lines = QString::fromUtf8(daemon.readAllStandardOutput()).split('\n');
    if (lines.size() < 2)
        return;
    m_address = lines[0].trimmed();
    // A malformed pid line gives 0, and the destructor then signals nothing.
    m_pid = lines[1].trimmed().toLongLong();
}

PrivateSessionBus::~PrivateSessionBus() {
    // Only a positive pid is signalled, because kill with 0 or a negative pid would reach a whole
    // process group.
    if (m_pid > 0)
        ::kill(static_cast<pid_t>(m_pid), SIGTERM);
}

const QString& processSessionBus() {
    // The lambda runs once per process. The static bus lives until the program exits, and the
    // variable is set before the address is returned, so connections made afterwards use this bus.
    static const QString address = [] {
        static PrivateSessionBus bus;
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
        return bus.address();
    }();
    return address;
}

// A random 64-bit name keeps several connections in one process from sharing a Qt connection name;
// the destructor disconnects by this name.
ServiceConnection::ServiceConnection(const QString& address)
    : m_name(QStringLiteral("test-services-%1").arg(QRandomGenerator::global()->generate64())),
      m_bus(QDBusConnection::connectToBus(address, m_name)) {}

ServiceConnection::~ServiceConnection() {
    QDBusConnection::disconnectFromBus(m_name);
}

namespace {
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString NotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString FileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString FileManagerService = QStringLiteral("org.freedesktop.FileManager1");
} // namespace

NotificationServer::NotificationServer(QDBusConnection& bus, QStringList capabilities,
                                       Replies replies)
    : m_bus(bus), m_capabilities(std::move(capabilities)), m_replies(replies) {
    // The && means the service name is only requested once the object has been exported.
    m_registered = bus.registerObject(NotificationsPath, this, QDBusConnection::ExportAllSlots) &&
                   bus.registerService(NotificationsService);
}

// The name is given back at once, so that a server started next is not refused it.
NotificationServer::~NotificationServer() {
    m_bus.unregisterService(NotificationsService);
    m_bus.unregisterObject(NotificationsPath);
}

QString NotificationServer::actionKey(const Shown& notification, const QString& caption) {
    // Actions alternate key and caption, so a caption sits at an odd index with its key just
    // before it: for ["default","Open","open","Open"] the result is "open". A match at an even
    // index (a key) gives an empty string.
    const qsizetype at = notification.actions.lastIndexOf(caption);
    return at > 0 && at % 2 == 1 ? notification.actions[at - 1] : QString();
}

void NotificationServer::invokeAction(uint id, const QString& key) {
    QDBusMessage signal = QDBusMessage::createSignal(NotificationsPath, NotificationsService,
                                                     QStringLiteral("ActionInvoked"));
    signal << id << key;
    m_bus.send(signal);
}

QStringList NotificationServer::GetCapabilities() {
    ++capabilityQueries;
    // With a delayed reply the returned list is never sent, so the caller waits until its own
    // timeout.
    if (m_replies == Replies::Never)
        setDelayedReply(true); // and no reply ever comes
    return m_capabilities;
}

uint NotificationServer::Notify(const QString& appName, uint, const QString&,
                                const QString& summary, const QString& body,
                                const QStringList& actions, const QVariantMap&, int) {
    // Ids count the notifications from 1 and replacesId is ignored, so the third call returns 3
    // even when it replaces an earlier one.
    const uint id = static_cast<uint>(shown.size()) + 1;
    shown.push_back({id, appName, summary, body, actions});
    return id;
}

void NotificationServer::CloseNotification(uint) {}

QString NotificationServer::GetServerInformation(QString& vendor, QString& version,
                                                 QString& protocolVersion) {
    vendor = QStringLiteral("Brelo tests");
    version = QStringLiteral("1");
    protocolVersion = QStringLiteral("1.2");
    return QStringLiteral("test notifications");
}

FileManagerServer::FileManagerServer(QDBusConnection& bus, Replies replies)
    : m_bus(bus), m_replies(replies) {
    m_registered = bus.registerObject(FileManagerPath, this, QDBusConnection::ExportAllSlots) &&
                   bus.registerService(FileManagerService);
}

FileManagerServer::~FileManagerServer() {
    m_bus.unregisterService(FileManagerService);
    m_bus.unregisterObject(FileManagerPath);
}

void FileManagerServer::ShowItems(const QStringList& uris, const QString&) {
    requests.push_back(uris);
    // The request is recorded before the error reply takes the place of the empty success reply.
    if (m_replies == Replies::Fail)
        sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show these"));
}

namespace {
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString Appearance = QStringLiteral("org.freedesktop.appearance");
const QString ColorScheme = QStringLiteral("color-scheme");
} // namespace

PortalSettingsServer::PortalSettingsServer(QDBusConnection& bus, unsigned colorScheme,
                                           bool olderPortal)
    : m_bus(bus), m_scheme(colorScheme), m_older(olderPortal) {
    m_thread.start();
    // Started first and then moved, so D-Bus calls to the slots run on m_thread; the destructor
    // unregisters before stopping that thread.
    moveToThread(&m_thread);
    m_registered = bus.registerObject(PortalPath, this, QDBusConnection::ExportAllSlots) &&
                   bus.registerService(PortalService);
}

PortalSettingsServer::~PortalSettingsServer() {
    m_bus.unregisterService(PortalService);
    m_bus.unregisterObject(PortalPath);
    m_thread.quit();
    m_thread.wait();
}

void PortalSettingsServer::announce(unsigned colorScheme) {
    m_scheme = colorScheme;
    QDBusMessage signal =
        QDBusMessage::createSignal(PortalPath, PortalSettings, QStringLiteral("SettingChanged"));
    signal << Appearance << ColorScheme << QVariant::fromValue(QDBusVariant(colorScheme));
    m_bus.send(signal);
}

QDBusVariant PortalSettingsServer::value(const QString& nameSpace, const QString& key) {
    ++questions;
    if (nameSpace != Appearance || key != ColorScheme) {
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                       QStringLiteral("Requested setting not found"));
        return {};
    }
    // m_scheme is atomic because announce writes it on the test's thread while this reads it on
    // m_thread.
    return QDBusVariant(static_cast<uint>(m_scheme.load()));
}

QDBusVariant PortalSettingsServer::Read(const QString& nameSpace, const QString& key) {
    // The extra wrapping makes the reply a variant holding a variant, as the older Read returns
    // it.
    return QDBusVariant(QVariant::fromValue(value(nameSpace, key)));
}

QDBusVariant PortalSettingsServer::ReadOne(const QString& nameSpace, const QString& key) {
    if (m_older) {
        // An older portal has no ReadOne, so this answers with UnknownMethod as such a portal
        // would.
        sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method"));
        return {};
    }
    return value(nameSpace, key);
}

} // namespace brelo::test
