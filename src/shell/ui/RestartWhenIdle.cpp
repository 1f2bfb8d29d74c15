#include "shell/ui/RestartWhenIdle.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

namespace brelo {

RestartWhenIdle::RestartWhenIdle(QWidget* window, Steps steps)
    : QObject(window), m_window(window), m_steps(std::move(steps)) {}

void RestartWhenIdle::request() {
    if (m_pending)
        return;
    m_pending = true;
    m_steps.stopWork();
    if (!m_steps.busy()) {
        restartNow();
        return;
    }
    m_window->setEnabled(false);
    auto* wait = new QTimer(this);
    wait->setInterval(100);
    connect(wait, &QTimer::timeout, this, [this, wait] {
        if (m_steps.busy())
            return;
        wait->stop();
        wait->deleteLater();
        restartNow();
    });
    wait->start();
}

void RestartWhenIdle::restartNow() {
    QCoreApplication::processEvents();
    // The new instance registers the combination as it starts, perhaps before this one ends.
    m_steps.releaseHotkey();
    m_steps.startNewInstance();
    // Ends at once: no close test.
    m_ending = true;
    m_steps.endThisInstance();
}

} // namespace brelo
