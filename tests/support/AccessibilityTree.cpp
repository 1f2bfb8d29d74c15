/*
 * Starts a private accessibility bus and walks the test program's own widget tree over it, as a
 * screen reader would. AccessibilityBus runs the bus launcher with the display variables removed
 * and a private runtime folder, then polls the session bus until an address is announced, the
 * launcher exits, or 15 s pass. walkOwnAccessibilityTree opens a separate connection on a worker
 * thread, finds the bus name whose process id is this process, and recursively collects role,
 * name, description, window and two state flags from each object. Meanwhile the calling thread
 * keeps processing events so the application's bridge can answer.
 */
#include "AccessibilityTree.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace brelo::test {
namespace {

const QString Launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString AccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// Every bus call blocks at most this long; a reply that is not a normal reply counts as a failure.
constexpr int CallTimeoutMs = 5000;
// Bit positions in the state set from GetState: bit n lives in word n/32 at bit n%32.
constexpr unsigned StateFocusable = 11;
constexpr unsigned StateShowing = 25;

// The address of the accessibility bus, asked of the session bus as every client asks it.
QString askBusAddress() {
    // The reply is printed literally, so the trimmed output is the address; a timeout or non-zero
    // exit gives an empty string, which the constructor treats as not yet announced.
    QProcess ask;
    ask.start(QStringLiteral("dbus-send"),
              {QStringLiteral("--session"), QStringLiteral("--print-reply=literal"),
               QStringLiteral("--reply-timeout=2000"), QStringLiteral("--dest=org.a11y.Bus"),
               QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus.GetAddress")});
    if (!ask.waitForFinished(5000) || ask.exitCode() != 0)
        return {};
    return QString::fromUtf8(ask.readAllStandardOutput()).trimmed();
}

// error keeps only the first failure's text, because of the isEmpty check in call; later calls
// still run but cannot overwrite it.
class Walker {
public:
    explicit Walker(QDBusConnection bus) : m_bus(std::move(bus)) {}

    QString error;
    QStringList seen; // the names on the bus, for the message when this program is not among them

    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
        m.setArguments(args);
        QDBusMessage reply = m_bus.call(m, QDBus::Block, CallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage && error.isEmpty())
            error = method + " on " + path + ": " + reply.errorMessage();
        return reply;
    }
    // Reads a property of the Accessible interface through Properties.Get and unwraps the variant;
    // a failed call yields an empty string.
    QString property(const QString& service, const QString& path, const QString& name) {
        const QDBusMessage r =
            call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {AccessibleInterface, name});
        if (r.arguments().isEmpty())
            return {};
        return r.arguments()[0].value<QDBusVariant>().variant().toString();
    }

    // The connection on the bus that serves this process's tree.
    QString ownApplication() {
        const QString me = m_bus.baseService();
        const QDBusMessage names =
            call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
        if (names.arguments().isEmpty())
            return {};
        for (const QString& name : names.arguments()[0].toStringList()) {
            seen << name;
            // Only unique names (starting with ':') are checked, and the walker's own connection
            // is skipped because it shares this process's id.
            if (!name.startsWith(':') || name == me)
                continue;
            const QDBusMessage pid = call(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("GetConnectionUnixProcessID"), {name});
            // The first connection whose process id equals ours is returned; every name listed
            // goes into seen for the error message.
            if (!pid.arguments().isEmpty() &&
                pid.arguments()[0].toUInt() == static_cast<uint>(::getpid()))
                return name;
        }
        return {};
    }

    void walk(const QString& service, const QString& path, const QString& window,
              const QString& chain, int depth, std::vector<AccessibleObject>& out) {
        // Past depth 40 or after any failure the recursion stops; objects already pushed stay in
        // out.
        if (depth > 40 || !error.isEmpty())
            return;
        AccessibleObject o;
        const QDBusMessage role =
            call(service, path, AccessibleInterface, QStringLiteral("GetRoleName"));
        // A failed role call leaves the role empty. For example, a root of role "application" gets
        // path "application"; its child of role "frame" gets "application > frame".
        o.role = role.arguments().isEmpty() ? QString() : role.arguments()[0].toString();
        o.path = chain.isEmpty() ? o.role : chain + " > " + o.role;
        o.name = property(service, path, QStringLiteral("Name"));
        o.description = property(service, path, QStringLiteral("Description"));
        // The application is the root; its children are the windows.
        o.window = depth == 1 ? o.name : window;
        const QDBusMessage state =
            call(service, path, AccessibleInterface, QStringLiteral("GetState"));
        if (!state.arguments().isEmpty()) {
            QList<uint> words;
            state.arguments()[0].value<QDBusArgument>() >> words;
            // For bit 25: word 0, mask 1<<25. A reply with too few words reads the bit as unset.
            const auto has = [&](unsigned bit) {
                return words.size() > static_cast<qsizetype>(bit / 32) &&
                       (words[static_cast<qsizetype>(bit / 32)] & (1u << (bit % 32))) != 0;
            };
            o.focusable = has(StateFocusable);
            o.showing = has(StateShowing);
        }
        out.push_back(o);
        // Children's paths carry the parent's quoted name, e.g. a parent named Main gives chains
        // like: application "Main" > frame.
        const QString here = o.path + (o.name.isEmpty() ? QString() : " \"" + o.name + "\"");
        const QDBusMessage children =
            call(service, path, AccessibleInterface, QStringLiteral("GetChildren"));
        if (children.arguments().isEmpty())
            return;
        const QDBusArgument list = children.arguments()[0].value<QDBusArgument>();
        // The whole child array is read and closed before any recursive call.
        std::vector<std::pair<QString, QString>> refs;
        list.beginArray();
        while (!list.atEnd()) {
            QString childService;
            QDBusObjectPath childPath;
            list.beginStructure();
            list >> childService >> childPath;
            list.endStructure();
            refs.emplace_back(childService, childPath.path());
        }
        list.endArray();
        for (const auto& [childService, childPath] : refs) {
            // The null object path is a placeholder reference, not a child, so it is skipped.
            if (childPath == QStringLiteral("/org/a11y/atspi/null"))
                continue;
            // An empty service in a reference means the child lives on the parent's connection.
            walk(childService.isEmpty() ? service : childService, childPath, o.window, here,
                 depth + 1, out);
        }
    }

private:
    QDBusConnection m_bus;
};

} // namespace

// On any failure m_error is set and m_address stays empty.
AccessibilityBus::AccessibilityBus() {
    m_launcher = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without a display the launcher announces the bus on the session bus alone, not on the
    // display's root window, where every program on the display would take it up.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The bus's socket goes into the runtime folder under a fixed name: each program gets its own.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_launcher->setProcessEnvironment(env);
    m_launcher->setProcessChannelMode(QProcess::MergedChannels);
    m_launcher->start(Launcher, {QStringLiteral("--launch-immediately")});
    if (!m_launcher->waitForStarted(5000)) {
        m_error = Launcher + " did not start (the package at-spi2-core)";
        return;
    }
    // Each round asks for the address once, then waits up to 100 ms for the launcher to exit; an
    // early exit reports its merged output.
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        m_address = askBusAddress();
        if (!m_address.isEmpty())
            return;
        if (m_launcher->waitForFinished(100)) {
            m_error = "the launcher ended: " + QString::fromUtf8(m_launcher->readAll());
            return;
        }
    }
    m_error = "the launcher did not announce a bus: " + QString::fromUtf8(m_launcher->readAll());
}

// Nothing to stop if the launcher never started or has already exited; if terminate does not end
// it within 5 s, it is killed.
AccessibilityBus::~AccessibilityBus() {
    if (m_launcher->state() == QProcess::NotRunning)
        return;
    m_launcher->terminate(); // it ends the bus it started
    if (!m_launcher->waitForFinished(5000)) {
        m_launcher->kill();
        m_launcher->waitForFinished(5000);
    }
}

std::vector<AccessibleObject> walkOwnAccessibilityTree(const QString& address, QString* error) {
    std::vector<AccessibleObject> result;
    QString failure;
    std::atomic<bool> done{false};
    // The locals captured by reference outlive the thread, because it is joined before returning.
    std::thread worker([&] {
        const QString name =
            QStringLiteral("accessibility-walker-%1").arg(QRandomGenerator::global()->generate());
        {
            Walker walker(QDBusConnection::connectToBus(address, name));
            // The bridge joins the bus a moment after it has been switched on.
            QString app;
            const QDeadlineTimer deadline(15000);
            // Retries every 100 ms for up to 15 s; seen is cleared between attempts, so the
            // message lists only the last attempt's names.
            while (walker.error.isEmpty() && (app = walker.ownApplication()).isEmpty() &&
                   !deadline.hasExpired()) {
                walker.seen.clear();
                QThread::msleep(100);
            }
            if (app.isEmpty() && walker.error.isEmpty())
                walker.error = "this program serves no tree on the accessibility bus (names: " +
                               walker.seen.join(", ") + ")";
            if (walker.error.isEmpty())
                walker.walk(app, RootPath, QString(), QString(), 0, result);
            failure = walker.error;
        }
        // Disconnects only after the walker, and its copy of the connection, is gone.
        QDBusConnection::disconnectFromBus(name);
        done = true;
        // The empty queued call wakes processEvents on the main thread, which otherwise waits for
        // more events and would not see done.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    // The bridge answers on this thread: it goes on handling events until the walk has ended.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    if (error)
        *error = failure;
    return result;
}

} // namespace brelo::test
