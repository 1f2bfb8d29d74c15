#pragma once
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <vector>

namespace brelo::test {

// A D-Bus session bus of the test's own (tools/private-session-bus.conf): no desktop service
// answers on it unless the test puts one there, and tests running side by side don't meet.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    // Empty when the bus could not be started.
    const QString& address() const { return m_address; }

private:
    QString m_address;
    qint64 m_pid = 0;
};

// A private session bus for the whole test program, made the program's session bus: Qt connects
// to it once per process and keeps it, so this must come before anything connects. Empty when
// the bus could not be started.
const QString& processSessionBus();

// A connection of the test's own to a bus, closed with the object; services the test offers
// live on it, apart from the program's connection.
class ServiceConnection {
public:
    explicit ServiceConnection(const QString& address);
    ~ServiceConnection();
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;
    QDBusConnection& bus() { return m_bus; }

private:
    QString m_name;
    QDBusConnection m_bus;
};

// The desktop's notification service as the program uses it: remembers each notification,
// answers with the capabilities it is given, and invokes an action when the test says so.
class NotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        uint id;
        QString appName;
        QString summary;
        QString body;
        QStringList actions; // key, caption, key, caption ...
    };
    enum class Replies { Answer, Never };
    NotificationServer(QDBusConnection& bus, QStringList capabilities,
                       Replies replies = Replies::Answer);
    ~NotificationServer() override;
    bool registered() const { return m_registered; }

    std::vector<Shown> shown;
    int capabilityQueries = 0;
    // The key of the action whose caption is given (the last such: a button rather than the
    // click on the notification, where both carry it).
    static QString actionKey(const Shown& notification, const QString& caption);
    // The user picks an action of a shown notification.
    void invokeAction(uint id, const QString& key);

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& protocolVersion);

private:
    QDBusConnection m_bus;
    QStringList m_capabilities;
    Replies m_replies;
    bool m_registered = false;
};

// A file manager that shows files in their folders (org.freedesktop.FileManager1), or one that
// fails every request.
class FileManagerServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    enum class Replies { Show, Fail };
    FileManagerServer(QDBusConnection& bus, Replies replies);
    ~FileManagerServer() override;
    bool registered() const { return m_registered; }
    std::vector<QStringList> requests; // the addresses of each ShowItems call

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId);

private:
    QDBusConnection m_bus;
    Replies m_replies;
    bool m_registered = false;
};

// The desktop portal's settings (org.freedesktop.portal.Settings) with the appearance's
// "color-scheme": answers from a thread of its own, so that the program may ask it with a call
// that waits, and announces a change as the desktop does.
class PortalSettingsServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // olderPortal: only the older Read, whose value comes wrapped twice.
    PortalSettingsServer(QDBusConnection& bus, unsigned colorScheme, bool olderPortal = false);
    ~PortalSettingsServer() override;
    bool registered() const { return m_registered; }
    std::atomic<int> questions{0};
    // The desktop switches its scheme: the answer changes and SettingChanged goes out.
    void announce(unsigned colorScheme);

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key);
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key);

private:
    QDBusVariant value(const QString& nameSpace, const QString& key);
    QDBusConnection m_bus;
    std::atomic<unsigned> m_scheme;
    bool m_older;
    bool m_registered = false;
    QThread m_thread;
};

} // namespace brelo::test
