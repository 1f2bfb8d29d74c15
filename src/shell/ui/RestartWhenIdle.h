#pragma once
#include <QObject>
#include <functional>

class QWidget;

namespace brelo {

// The one way the program starts itself again (a new hotkey, a new language, Reset to Defaults).
// A recording is stopped, finished and merged first, and a probe ends, while the window waits
// with everything disabled so that nothing new starts meanwhile.
class RestartWhenIdle : public QObject {
    Q_OBJECT
public:
    struct Steps {
        std::function<void()> stopWork;      // stops a recording and cancels the probe
        std::function<bool()> busy;          // true while either still runs
        std::function<void()> releaseHotkey; // before the new instance registers it
        std::function<void()> startNewInstance;
        std::function<void()> endThisInstance;
    };
    RestartWhenIdle(QWidget* window, Steps steps);

    // Once asked, a restart is pending until this instance ends; later requests change nothing.
    void request();
    bool pending() const { return m_pending; }
    // True once this instance is ending for the restart: its window closes without asking.
    bool ending() const { return m_ending; }

private:
    void restartNow();

    QWidget* m_window;
    Steps m_steps;
    bool m_pending = false;
    bool m_ending = false;
};

} // namespace brelo
