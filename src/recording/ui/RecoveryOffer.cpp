/*
 * Offers interrupted recordings one at a time. start waits until the engine is idle, collects the
 * recordings, and hands them to askNext. A Yes that starts a save sets m_saving and halts the
 * loop. The engine's recordingFinished signal then clears m_saving and queues askNext for the
 * rest. A recording the user neither saves nor deletes is dropped from the list but left as it is.
 */
#include "recording/ui/RecoveryOffer.h"

#include "localisation/QtTranslate.h"
#include "widgets/MessageDialogs.h"

#include <QLocale>
#include <QTimer>

namespace brelo {

RecoveryOffer::RecoveryOffer(RecordingEngine& engine, QWidget* parent)
    : QObject(parent), m_engine(engine), m_parent(parent) {
    connect(&m_engine, &RecordingEngine::recordingFinished, this, [this] {
        // Finishes of recordings this class did not start are ignored.
        if (!m_saving)
            return;
        m_saving = false;
        // After the engine has shown its own outcome.
        QTimer::singleShot(0, this, &RecoveryOffer::askNext);
    });
}

void RecoveryOffer::start() {
    // Asked once the recorder is ready: the encoder probe at start-up comes first.
    if (m_engine.phase() != RecordingPhase::Idle) {
        // Context object for the connection: deleting it at the first Idle cuts the connection, so
        // start is queued only once.
        auto* once = new QObject(this);
        connect(&m_engine, &RecordingEngine::phaseChanged, once,
                [this, once](RecordingPhase, RecordingPhase to) {
                    if (to != RecordingPhase::Idle)
                        return;
                    delete once;
                    QTimer::singleShot(0, this, &RecoveryOffer::start);
                });
        return;
    }
    m_waiting = FindInterruptedRecordings(m_engine.piecesRoot());
    askNext();
}

QString RecoveryOffer::question(const RecordingJournal& journal) {
    return TranslateQ("An interrupted recording from %1 was found. Save it now? If you answer "
                      "No, it is deleted.")
        .arg(QLocale().toString(journal.started, QStringLiteral("d MMM yyyy HH:mm")));
}

void RecoveryOffer::askNext() {
    // When recoverRecording returns false, m_saving stays false and the loop goes straight on to
    // the next recording.
    while (!m_waiting.isEmpty() && !m_saving) {
        const InterruptedRecording next = m_waiting.takeFirst();
        const int answer =
            AskWithButtons(m_parent, question(next.journal), MessageDialogType::Confirmation,
                           {TranslateQ("Yes"), TranslateQ("No")}, TranslateQ("Confirmation"));
        if (answer == ModalResultYes)
            m_saving = m_engine.recoverRecording(next);
        else if (answer == ModalResultNo)
            RecordingEngine::discardRecording(next);
        // Closed without an answer: kept for the next start.
    }
}

} // namespace brelo
