#pragma once
#include "audio/InputRecordThread.h"
#include "recording/RecordingEngine.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace brelo {

// What a system-audio capture has recorded; final once its finished callback runs.
struct SystemAudioResult {
    QString wavFile;
    // Wall-clock time (microseconds since 1970, UTC, the clock the encoder stamps its screen
    // and microphone inputs with) of the file's first sample; 0 when nothing was captured.
    qint64 firstSampleTimeUs = 0;
    quint64 dataBytes = 0;           // bytes of samples in the file
    platform::WaveFormatEx format{}; // channels 0 when nothing was captured
    QString error;                   // why the capture ended early or never began
};

// The engine's system-audio capture: the sound the computer plays, recorded by a
// TInputRecordThread into the WAV piece. Use it from one thread (the engine's); the capture
// thread never touches anything of that thread's, and finished comes back to it through a
// queued call once the file is complete and closed. A capture that cannot begin leaves a
// 0-byte piece and still reports finished; the recording goes on without it.
class SystemAudioRecorder : public QObject, public SystemAudioCapture {
    Q_OBJECT
public:
    explicit SystemAudioRecorder(QObject* parent = nullptr);
    ~SystemAudioRecorder() override; // ends a running capture and waits; finished is not run

    // Starts capturing into wavFile (replacing it). A capture that still runs is ended first,
    // its finished delivered before the new one starts.
    void start(const QString& wavFile, std::function<void()> finished) override;
    // Asks the running capture to end and returns at once; nothing when none runs.
    void stop() override;

    bool capturing() const { return FLoopbackRecordThread != nullptr; }
    // The running capture as far as it has come (error empty), or the last capture's result.
    SystemAudioResult result() const;
    qint64 firstSampleTimeUs() const override { return result().firstSampleTimeUs; }
    double capturedSeconds() const override;
    int channels() const override { return result().format.channels; }
    QString error() const override { return result().error; }
    QString soundProblem() override;

private:
    // The end handler: runs on this object's thread after the capture thread has finished.
    void LoopbackRecordThreadTerminated(quint64 capture);

    std::unique_ptr<TInputRecordThread> FLoopbackRecordThread;
    std::function<void()> m_finished;
    quint64 m_capture = 0; // counts the captures, so a late end call finds out it is stale
    SystemAudioResult m_lastResult;
};

} // namespace brelo
