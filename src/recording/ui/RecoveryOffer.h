#pragma once
#include "recording/RecordingEngine.h"

#include <QList>
#include <QObject>

class QWidget;

namespace brelo {

// At start-up: the recordings that were interrupted (the program was killed, the session
// ended) are offered one by one; each one the user accepts is saved as STOP would have saved it,
// each one declined is deleted, and nothing else ever touches them.
class RecoveryOffer : public QObject {
    Q_OBJECT
public:
    RecoveryOffer(RecordingEngine& engine, QWidget* parent);
    // Looks for interrupted recordings, once the recorder is ready, and asks about the first;
    // the others follow as each save ends.
    void start();

    // The question for one recording.
    static QString question(const RecordingJournal& journal);

private:
    void askNext();

    RecordingEngine& m_engine;
    QWidget* m_parent;
    QList<InterruptedRecording> m_waiting;
    bool m_saving = false;
};

} // namespace brelo
