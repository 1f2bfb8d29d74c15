/*
 * Implements the portal's request-and-response exchange. call derives the request object's path
 * from the bus's unique name and a random handle token, connects the given Answer to that path's
 * Response signal, and then makes the blocking method call. Answer::wait runs a local event loop
 * that received quits when the signal arrives. property reads one property of a portal interface
 * through the standard Properties interface.
 */
#include "platform/linux/PortalRequest.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QRandomGenerator>
#include <QTimer>

namespace brelo::platform::portal {

bool Answer::wait(int timeoutMs) {
    // The Response signal can arrive during the blocking call itself, before wait starts, and then
    // there is nothing to wait for.
    if (answered)
        return true;
    QEventLoop loop;
    m_loop = &loop;
    // The timer is tied to the loop, so it is dropped with the loop if the answer comes first.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Cleared so that a later received does not quit a loop that no longer exists.
    m_loop = nullptr;
    return answered;
}

void Answer::received(uint response, const QVariantMap& values) {
    code = response;
    results = values;
    answered = true;
    if (m_loop)
        m_loop->quit();
}

bool call(const QString& interface, const QString& method, const QList<QVariant>& arguments,
          QVariantMap options, Answer& response, int answerMs, QString* error) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString token = QStringLiteral("brelo%1").arg(QRandomGenerator::global()->generate());
    options.insert(QStringLiteral("handle_token"), token);
    // A unique name such as ":1.42" becomes "1_42", the form the portal puts into request paths.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    // For example ".../request/1_42/brelo12345"; it must match the portal's path, or the connected
    // signal never arrives.
    const QString path = Path + QStringLiteral("/request/") + sender + "/" + token;
    bus.connect(Service, path, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), &response, SLOT(received(uint, QVariantMap)));
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, interface, method);
    QList<QVariant> all = arguments;
    // Options always go last, after the method's own arguments.
    all << options;
    message.setArguments(all);
    // The call itself returns at once; the answer (after the user's choice) is the signal.
    const QDBusMessage reply = bus.call(message, QDBus::Block, CallMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        *error = reply.errorName() + ": " + reply.errorMessage();
        return false;
    }
    if (!response.wait(answerMs)) {
        *error = method + ": the desktop did not answer";
        return false;
    }
    return true;
}

QVariant property(const QString& interface, const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        Service, Path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({interface, name});
    const QDBusReply<QDBusVariant> reply =
        QDBusConnection::sessionBus().call(get, QDBus::Block, CallMs);
    return reply.isValid() ? reply.value().variant() : QVariant();
}

} // namespace brelo::platform::portal
