#pragma once
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace brelo::test {

// An accessibility bus of the test program's own (at-spi-bus-launcher on the program's private
// session bus, started without a display so that no other program on the display finds it).
// Qt's bridge serves the program's widgets on it once the application exists.
class AccessibilityBus {
public:
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;
    // Empty when the bus could not be started; error() says why.
    const QString& address() const { return m_address; }
    const QString& error() const { return m_error; }

private:
    QTemporaryDir m_runtime; // the launcher's socket folder: one bus never takes another's
    std::unique_ptr<QProcess> m_launcher;
    QString m_address;
    QString m_error;
};

// One object as a screen reader finds it.
struct AccessibleObject {
    QString window; // the name of the window that holds it
    QString path;   // the chain of role names from the window down, for messages
    QString role;   // AT-SPI role name ("push button", "text", ...)
    QString name;
    QString description;
    bool focusable = false;
    bool showing = false;
};

// Walks this program's own accessibility tree over the bus at address, as a screen reader does
// (a connection of its own, from a thread of its own, while the calling thread goes on serving
// the bus). Returns every object reached; error names the first call that failed.
std::vector<AccessibleObject> walkOwnAccessibilityTree(const QString& address, QString* error);

} // namespace brelo::test
