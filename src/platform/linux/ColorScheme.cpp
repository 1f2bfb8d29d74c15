/*
 * Decides whether programs should look dark, asking the desktop portal's appearance setting first
 * and the GTK theme after. askPortal blocks for each attempt on the session bus, trying ReadOne
 * and, only when that method is unknown, Read. When the portal gives no usable answer,
 * gtkThemeIsDark reads GTK_THEME or else the first GTK settings.ini that opens. PortalWatch
 * listens for the portal's SettingChanged signal and passes each new appearance to its callback,
 * using the same GTK fallback when the value cannot be read.
 */
#include "platform/ColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QStandardPaths>

namespace brelo::platform {

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString AppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString ColorSchemeKey = QStringLiteral("color-scheme");
// A portal that is started for the question answers within this; start-up waits no longer.
constexpr int PortalTimeoutMs = 2000;

// The portal wraps the value in one variant (ReadOne) or two (the older Read).
QVariant unwrapped(QVariant value) {
    // Loops so that both one and two layers of wrapping come out as the plain number.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<bool> darkFromValue(const QVariant& value) {
    bool ok = false;
    const uint scheme = unwrapped(value).toUInt(&ok);
    // A value that is not a number gives no answer, and the caller falls back to the GTK theme.
    return ok ? DarkFromColorScheme(scheme) : std::nullopt;
}

std::optional<bool> askPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    for (const char* method : {"ReadOne", "Read"}) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(PortalService, PortalPath, SettingsInterface, method);
        call << AppearanceNamespace << ColorSchemeKey;
        // Blocks the calling thread for up to PortalTimeoutMs on each attempt.
        const QDBusMessage reply = bus.call(call, QDBus::Block, PortalTimeoutMs);
        // A reply with arguments is final, even when its value cannot be read; Read is not tried
        // then.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            return darkFromValue(reply.arguments().constFirst());
        // Only a portal that lacks the newer method is asked again.
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            return std::nullopt;
    }
    // Reached only when Read is unknown too.
    return std::nullopt;
}

// Desktops without the portal name their GTK theme: in the environment, or in GTK's settings.
bool gtkThemeIsDark() {
    const QString fromEnvironment = qEnvironmentVariable("GTK_THEME");
    if (!fromEnvironment.isEmpty())
        return GtkThemeNameIsDark(fromEnvironment.toStdString());
    // The newer GTK's settings come first; the first file that opens decides, even if it names no
    // theme.
    for (const char* version : {"gtk-4.0", "gtk-3.0"}) {
        QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/" +
                   version + "/settings.ini");
        if (file.open(QIODevice::ReadOnly))
            return GtkSettingsAreDark(file.readAll().toStdString());
    }
    // Neither the environment nor a settings file: light.
    return false;
}

class PortalWatch : public QObject, public ColorSchemeWatch {
    Q_OBJECT
public:
    explicit PortalWatch(std::function<void(bool)> changed) : m_changed(std::move(changed)) {
        // From any sender: naming the service would make Qt ask for its owner with a call that
        // waits.
        QDBusConnection::sessionBus().connect(QString(), PortalPath, SettingsInterface,
                                              QStringLiteral("SettingChanged"), this,
                                              SLOT(settingChanged(QString, QString, QDBusVariant)));
    }
    ~PortalWatch() override {
        QDBusConnection::sessionBus().disconnect(
            QString(), PortalPath, SettingsInterface, QStringLiteral("SettingChanged"), this,
            SLOT(settingChanged(QString, QString, QDBusVariant)));
    }

private slots:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
        if (nameSpace != AppearanceNamespace || key != ColorSchemeKey)
            return;
        const std::optional<bool> dark = darkFromValue(value.variant());
        // The signal carries the new value, so the portal is not asked again.
        m_changed(dark ? *dark : gtkThemeIsDark());
    }

private:
    std::function<void(bool)> m_changed;
};

} // namespace

// Any portal failure, whether no bus, a time-out, or an unreadable value, ends in the GTK check.
bool AppsUseDarkTheme() {
    if (const std::optional<bool> dark = askPortal())
        return *dark;
    return gtkThemeIsDark();
}

std::unique_ptr<ColorSchemeWatch> watchColorScheme(std::function<void(bool dark)> changed) {
    // Without a session bus there is nothing to listen on, and the caller gets no watch.
    if (!QDBusConnection::sessionBus().isConnected())
        return nullptr;
    return std::make_unique<PortalWatch>(std::move(changed));
}

} // namespace brelo::platform

#include "ColorScheme.moc"
