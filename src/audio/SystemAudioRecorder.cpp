/*
 * Runs one system-audio capture thread at a time and turns its end into a finished callback on
 * this object's thread. Each start raises a capture count that the thread's end call carries, so a
 * queued end call from a capture that was already replaced is ignored. While a thread exists,
 * result reads its live counters. Once the thread ends, those counters are copied into the stored
 * result and the thread is dropped.
 */
#include "audio/SystemAudioRecorder.h"

#include <QMetaObject>
#include <filesystem>

namespace brelo {

SystemAudioRecorder::SystemAudioRecorder(QObject* parent) : QObject(parent) {}

SystemAudioRecorder::~SystemAudioRecorder() {
    // Joined here, while this object can still take (and then drop) the thread's last call.
    FLoopbackRecordThread.reset();
}

void SystemAudioRecorder::start(const QString& wavFile, std::function<void()> finished) {
    if (FLoopbackRecordThread) {
        FLoopbackRecordThread->Terminate();
        FLoopbackRecordThread->WaitFor();
        // Ended here with the current count, so the old finished runs before the new capture
        // begins. The old thread's queued call later finds a newer count and returns.
        LoopbackRecordThreadTerminated(m_capture);
    }
    m_finished = std::move(finished);
    m_lastResult = SystemAudioResult{};
    m_lastResult.wavFile = wavFile;
    FLoopbackRecordThread =
        std::make_unique<TInputRecordThread>(std::filesystem::path(wavFile.toStdU16String()));
    FLoopbackRecordThread->setLoopback(true);
    const quint64 capture = ++m_capture;
    FLoopbackRecordThread->Start([this, capture] {
        // On the capture thread: only a hand-over to this object's thread.
        QMetaObject::invokeMethod(
            this, [this, capture] { LoopbackRecordThreadTerminated(capture); },
            Qt::QueuedConnection);
    });
}

void SystemAudioRecorder::stop() {
    if (FLoopbackRecordThread)
        FLoopbackRecordThread->Terminate();
}

SystemAudioResult SystemAudioRecorder::result() const {
    if (!FLoopbackRecordThread)
        return m_lastResult;
    SystemAudioResult now = m_lastResult;
    now.firstSampleTimeUs = FLoopbackRecordThread->firstSampleTimeUs();
    now.dataBytes = FLoopbackRecordThread->capturedBytes();
    now.format = FLoopbackRecordThread->format();
    now.error = QString::fromStdString(FLoopbackRecordThread->error());
    return now;
}

QString SystemAudioRecorder::soundProblem() {
    return QString::fromStdString(platform::soundServerProblem());
}

double SystemAudioRecorder::capturedSeconds() const {
    const SystemAudioResult r = result();
    if (r.format.avgBytesPerSec == 0)
        return r.dataBytes == 0 ? 0.0 : -1.0;
    // For example, 352800 bytes at 176400 bytes a second give 2.0 seconds.
    return static_cast<double>(r.dataBytes) / r.format.avgBytesPerSec;
}

void SystemAudioRecorder::LoopbackRecordThreadTerminated(quint64 capture) {
    if (capture != m_capture || !FLoopbackRecordThread)
        return; // already handled when a new capture replaced it
    TInputRecordThread* ended = FLoopbackRecordThread.get();
    ended->WaitFor(); // returns at once: the thread's last act was to call us
    m_lastResult.firstSampleTimeUs = ended->firstSampleTimeUs();
    m_lastResult.dataBytes = ended->capturedBytes();
    m_lastResult.format = ended->format();
    m_lastResult.error = QString::fromStdString(ended->error());
    // The thread is dropped and finished taken out before the callback runs, so the callback may
    // start a new capture, and it runs only once.
    FLoopbackRecordThread.reset();
    if (auto finished = std::exchange(m_finished, nullptr))
        finished();
}

} // namespace brelo
