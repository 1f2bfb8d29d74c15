#pragma once
#include "recording/RecordingEngine.h"

#include <QObject>
#include <functional>

class QSessionManager;

namespace brelo {

// Ends the program when the system asks for it (a kill, a hang-up, the end of the session)
// the way STOP ends a recording: the recording in progress is stopped and saved first, within a
// bounded time. What can't be saved in that time stays as pieces with their journal, for the
// next start to offer.
class SessionEnd : public QObject {
    Q_OBJECT
public:
    static constexpr int SaveBoundMs = 60000;

    SessionEnd(RecordingEngine& engine, std::function<void()> quit, QObject* parent = nullptr);
    // Listens to the system's requests and to the session manager.
    void install();

    // Stops the recording, if one runs, and quits once it has been saved.
    void endRequested();
    // The last chance before the program goes: stops and saves, waiting here.
    void saveBeforeExit();

private:
    bool idle() const;

    RecordingEngine& m_engine;
    std::function<void()> m_quit;
    bool m_ending = false;
};

} // namespace brelo
