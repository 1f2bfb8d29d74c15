#pragma once
// The desktop portal's way of answering: a method call returns at once with a request object,
// whose Response signal brings the answer once the user has chosen. Shared by the portals this
// program asks (the screen cast, the global shortcuts).
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace brelo::platform::portal {

inline const QString Service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString Path = QStringLiteral("/org/freedesktop/portal/desktop");
// A portal method returns at once; one that does not is stuck.
constexpr int CallMs = 10000;

// One call's answer: the Response signal of its request object, subscribed to before the call
// so that a quick answer is never missed. Codes: 0 granted, 1 cancelled by the user, 2 ended
// otherwise.
class Answer : public QObject {
    Q_OBJECT
public:
    uint code = 2;
    QVariantMap results;
    bool answered = false;

    // Waits, the event loop running, until the answer came or the time is up.
    bool wait(int timeoutMs);

public slots:
    void received(uint response, const QVariantMap& values);

private:
    QEventLoop* m_loop = nullptr;
};

// Calls the portal's method with arguments and then options (a handle token added), and waits
// answerMs at most for its answer; false with the reason in error when none came.
bool call(const QString& interface, const QString& method, const QList<QVariant>& arguments,
          QVariantMap options, Answer& response, int answerMs, QString* error);

// A property of the portal's interface; invalid where no portal answers.
QVariant property(const QString& interface, const QString& name);

} // namespace brelo::platform::portal
