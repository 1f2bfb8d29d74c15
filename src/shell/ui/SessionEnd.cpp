/*
 * Stops and saves a running recording before the program goes, by two paths. endRequested, run on
 * a termination request read from the platform descriptor, polls without blocking and then calls
 * the quit function. saveBeforeExit, connected to aboutToQuit, blocks in a nested event loop
 * instead. Both stop the recording with ButtonStopClick only while stop is enabled, and both wait
 * until the engine is idle or SaveBoundMs has passed. install must run once for any of this to be
 * connected.
 */
#include "shell/ui/SessionEnd.h"

#include "platform/TerminationRequests.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

namespace brelo {

namespace {
constexpr int PollMs = 50;
}

SessionEnd::SessionEnd(RecordingEngine& engine, std::function<void()> quit, QObject* parent)
    : QObject(parent), m_engine(engine), m_quit(std::move(quit)) {}

void SessionEnd::install() {
    // A negative descriptor leaves only the session manager and aboutToQuit hooks.
    const int requests = platform::terminationRequestDescriptor();
    if (requests >= 0) {
        auto* notifier = new QSocketNotifier(requests, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            platform::takeTerminationRequest();
            endRequested();
        });
    }
    // The session manager asks before the session ends; the recording is stopped then, so that
    // its saving has the time until the program is told to go.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
        if (m_engine.state().stopEnabled)
            m_engine.ButtonStopClick();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &SessionEnd::saveBeforeExit);
}

bool SessionEnd::idle() const {
    return !m_engine.state().stopEnabled && !m_engine.busy();
}

void SessionEnd::endRequested() {
    if (m_ending)
        return;
    m_ending = true;
    if (m_engine.state().stopEnabled)
        m_engine.ButtonStopClick();
    auto* poll = new QTimer(this);
    // Created once and captured by value, so the 60000 ms count from this request; when it
    // expires, quit is called even while saving still runs.
    const QDeadlineTimer deadline(SaveBoundMs);
    connect(poll, &QTimer::timeout, this, [this, poll, deadline] {
        if (!idle() && !deadline.hasExpired())
            return;
        poll->stop();
        m_quit();
    });
    poll->start(PollMs);
}

void SessionEnd::saveBeforeExit() {
    // Nothing runs and nothing saves, so the exit goes on at once.
    if (idle())
        return;
    if (m_engine.state().stopEnabled)
        m_engine.ButtonStopClick();
    // The nested loop keeps events flowing so the engine's saving can progress while this handler
    // has not yet returned; the poll checks every 50 ms.
    QEventLoop loop;
    QTimer poll;
    const QDeadlineTimer deadline(SaveBoundMs);
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (idle() || deadline.hasExpired())
            loop.quit();
    });
    poll.start(PollMs);
    loop.exec();
}

} // namespace brelo
