#pragma once
#include "recording/CaptureCommands.h"
#include "recording/CaptureTypes.h"
#include "recording/EncoderProgram.h"
#include "recording/LineSplitter.h"
#include "recording/OutputMonitor.h"
#include "recording/RecordingJournal.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace brelo {

class ProcessRunner;
struct FramePipeInput;
namespace platform {
class CaptureStreamWatch;
class ScreenCast;
struct ScreenCastStart;
} // namespace platform

enum class MessageIcon { Error, Warning, Information };

// Where the engine stands with one recording. The allowed steps between these are listed in
// PhaseStepAllowed and nowhere else; the engine decides by its phase alone, never by a text
// it shows.
//   Initializing -> Idle                 the encoder probe has chosen (or none was needed)
//   Idle -> Initializing                 the probe runs again (a second pass stays in it)
//   Idle -> Starting -> Recording        RECORD: the encoders start, then capture
//   Starting -> Settling | Idle          a start that failed half-way ends what it started
//   Recording -> Stopping                STOP, a failure line, an encoder that ended
//   Recording -> Paused -> Recording     pause: the stretch's encoders close their pieces;
//                                        resume: a new stretch of pieces begins
//   Paused -> Stopping                   STOP while paused: the stretches are joined
//   Idle -> Stopping                     an interrupted recording's pieces are taken over
//   Stopping -> Merging | Settling | Idle  the encoders closed their files
//   Merging -> Settling | Idle           the merge (or the rewrite for players) ended
//   Settling -> Idle                     the last encoder still closing has ended
//   any -> Closed                        the program goes away
enum class RecordingPhase {
    Initializing, // the encoder is looked for and probed; RECORD is not offered yet
    Idle,         // nothing runs; RECORD is offered
    Starting,     // RECORD was accepted; the encoders are being started
    Recording,    // the capture runs; STOP is offered
    Paused,       // the capture is paused: the stretches so far are kept, resume or STOP
    Stopping,     // STOP was given; the encoders close their files, the final file follows
    Merging,      // the pieces are merged (or the file rewritten for players)
    Settling,     // the outcome is known; encoders still closing are waited for
    Closed,       // shut down: nothing reacts any more
};

// True for a step the engine may take.
bool PhaseStepAllowed(RecordingPhase from, RecordingPhase to);
// The phase's name, for logs and test output.
const char* PhaseName(RecordingPhase phase);

// What the main window shows of the recorder; the engine owns it and hands every change to its
// host. Captions and the status text are already translated.
struct ControlState {
    bool recordEnabled = false;
    bool stopEnabled = false;
    bool pauseEnabled = false; // Pause while recording, Resume while paused
    bool paused = false;       // the caption says Resume
    QString recordCaption;
    QString stopCaption;
    QString pauseCaption;
    QString status;
    bool progressShown = false;   // the status line has room for the elapsed time and size
    bool settingsEnabled = true;  // format, microphone, system audio, capture area, folder
    bool busyCursor = false;      // arrow with hourglass while a recording is finished
    bool outputFieldBusy = false; // the output-folder field turns red while anything runs
    bool busy = false;            // an encoder, the merge or the finalisation wait runs
    bool videoRunning = false;    // status-bar icons
    bool micRunning = false;
    bool systemAudioRunning = false;
    // The recording loses frames: the machine does not keep up with its size and rate.
    bool fallingBehind = false;
    bool operator==(const ControlState&) const = default;
};

// One recording's choices, read from the controls at RECORD and fixed until it has ended.
struct RecordingRequest {
    QString outputFolder; // as typed, unchanged
    QString format = QStringLiteral("MP4");
    int microphoneIndex = 0; // 0: "No Microphone"
    QString microphoneName;
    bool systemAudio = false;
    CaptureAreaChoice area = CaptureAreaChoice::CurrentMonitor;
    CaptureRegion region;
    CaptureRegion monitor;
    PointerOption pointer = PointerOption::Draw;
    EncoderChoice encoder = EncoderChoice::Software;
    bool minimise = false;
    bool restore = false;
    int timeLimitSeconds = 0; // > 0: the video ends by itself after this much from its first frame
    int frameRate = CaptureFrameRate;
    VideoQuality quality = VideoQuality::Balanced;
    // The final file's name before its extension; a taken name gets " (2)", " (3)", ...
    QString fileName = QStringLiteral("output");
    // With Region on a Wayland desktop: a window the user picks in the desktop's dialog instead.
    bool sharedWindow = false;

    bool audioWanted() const;
};

// Claims the first free variant of the path (as MakeUniqueFileName picks it) by creating it
// empty, so that two recordings never pick the same name; throws std::runtime_error with a
// message for the user when no file can be created there.
QString ClaimFileName(const std::string& wanted);

// The rectangle a recording grabs: the region, or the monitor for "This Monitor"; nothing of its
// own (all 0) for all monitors, which the grabber takes whole.
CaptureRegion GrabbedRegion(const RecordingRequest& request);

// The output formats as the window and the command line offer them.
QStringList OutputFormatNames();

// True when this session's screen is shared by the desktop (Wayland), not grabbed; an empty
// captureDisplay is the session's own.
bool SessionSharesScreen(const QString& captureDisplay = {});

// The message for a capture area the grabber can't record, naming the rectangle that failed.
QString InvalidRegionMessage(const CaptureRegion& region);

// The window (or the command-line front) that the engine drives.
class RecorderHost {
public:
    virtual ~RecorderHost() = default;
    virtual RecordingRequest currentRequest() = 0;
    virtual void stateChanged(const ControlState& state) = 0;
    // A modal message box; line breaks inside text are single "\r".
    virtual void showMessage(MessageIcon icon, const QString& caption, const QString& text) = 0;
    virtual void minimiseApplication() {}
    virtual void restoreApplication() {}
    virtual void closeWindow() {}
    virtual void openHighlightOverlay() {}
    virtual void closeHighlightOverlays() {}
    // The stored encoder choice as the failure message names it ("Software" when none is).
    virtual QString storedEncodingName() { return QStringLiteral("Software"); }
    // The Wayland desktop's token for the screen the user shared last: kept, it spares the user
    // the desktop's question at the next RECORD. Empty where nothing is kept.
    virtual QString screenCastToken() { return {}; }
    virtual void keepScreenCastToken(const QString&) {}
    // The lowest pixel rate (pixels a second) at which a software-encoded recording lost frames
    // on this machine, so that later ones at such a rate choose a faster encoding from the
    // start; 0 when none has. The engine tells when one did.
    virtual std::int64_t slowPixelRate() { return 0; }
    virtual void keepSlowPixelRate(std::int64_t) {}
};

// The system-audio capture behind the "System Audio" box: streams the sound into the WAV piece
// and, once asked to stop and the file is complete, calls finished on the engine's thread.
class SystemAudioCapture {
public:
    virtual ~SystemAudioCapture() = default;
    virtual void start(const QString& wavFile, std::function<void()> finished) = 0;
    virtual void stop() = 0;
    // Wall-clock time (microseconds) of the piece's first sample; 0 when not known.
    virtual qint64 firstSampleTimeUs() const { return 0; }
    // How much sound the piece holds, in seconds; negative when not known.
    virtual double capturedSeconds() const { return -1; }
    // The piece's channel count; 0 when not known.
    virtual int channels() const { return 0; }
    // Why the capture ended before it was asked to, or could not begin; empty otherwise.
    virtual QString error() const { return {}; }
    // Why no sound (neither the system sound nor a microphone) can be recorded right now;
    // empty when it can. Returns within seconds.
    virtual QString soundProblem() { return {}; }
};

// The recording engine: one recording from RECORD to the finished file. It owns the encoder
// runners, the supervising timers and the current recording's choices, and works without
// widgets; a window or the command-line front shows its state.
class RecordingEngine : public QObject {
    Q_OBJECT
public:
    RecordingEngine(RecorderHost& host, QString dataFolder, QObject* parent = nullptr);
    ~RecordingEngine() override;

    void setEncoderProgram(EncoderProgram program) { m_encoder = std::move(program); }
    void setSystemAudioCapture(SystemAudioCapture* capture) { m_systemAudio = capture; }
    void setHotkeyLabel(const QString& label);
    void setCaptureDisplay(const QString& display) { m_captureDisplay = display; }
    // Where each recording makes the private folder of its pieces.
    void setPiecesRoot(const QString& root) { m_piecesRoot = root; }
    const QString& piecesRoot() const { return m_piecesRoot; }
    // The current recording's piece folder; empty when it has none (any more).
    QString piecesFolder() const { return m_pieces ? m_pieces->path() : QString(); }

    // Saves an interrupted recording as STOP would have: its pieces are merged into a new file
    // in its output folder, and deleted once that has succeeded. False when a recording runs or
    // the recording is no longer there to take; recordingFinished tells the outcome.
    bool recoverRecording(const InterruptedRecording& interrupted);
    // Deletes an interrupted recording that the user does not want.
    static void discardRecording(const InterruptedRecording& interrupted);

    // Controls
    void ButtonRecordClick();
    void ButtonStopClick();
    // Pause ends the current stretch's encoders in order (their pieces stay); resume starts a
    // new stretch. STOP joins the stretches. Each does nothing where it does not apply; a resume
    // asked for while the pause still closes its pieces follows once they are closed.
    // requestedAtUs: when the pause was asked for (wall clock, microseconds), where a front
    // learns it before the engine's thread does; the stretch ends there. -1: now.
    void pauseRecording(qint64 requestedAtUs = -1);
    void resumeRecording();
    void ButtonPauseClick();
    bool paused() const { return m_phase == RecordingPhase::Paused; }
    // How many stretches the recording has so far (1 before any pause).
    int stretchCount() const { return static_cast<int>(m_stretches.size()) + 1; }
    // The close test: true when the window may close now.
    bool FormCloseQuery();
    bool FfmpegMevcutmu();

    // Commands
    QString VideoKaydiBasla(const QString& basefilename);
    void SesKaydiBasla();
    void VideoKaydiBitir();
    void SesKaydiBitir();
    void MergeVideoAudio(const QString& video, const QString& mic, const QString& sys,
                         const QString& output);

    // Ticks, public so that tests and the form can run them at a chosen moment.
    void TimerWorkingTimer();
    void TimerTestTimer();
    void TimerMergeTimer();

    const ControlState& state() const { return m_state; }
    RecordingPhase phase() const { return m_phase; }
    bool busy() const;
    bool recording() const { return m_phase == RecordingPhase::Recording; }
    // The last recording was saved, but something of it is missing (a sound piece that ended
    // early or never came, a full disk): the user has been told what.
    bool savedIncomplete() const { return m_savedIncomplete; }
    // The last recording never began because what was asked for can't be recorded (an area
    // outside the desktop).
    bool refusedInput() const { return m_refusedInput; }
    ProcessRunner& videoRunner() { return *m_video; }
    ProcessRunner& audioRunner() { return *m_audio; }
    ProcessRunner& mergeRunner() { return *m_merge; }
    const QString& dataFolder() const { return m_dataFolder; }
    // True when this session's screen is shared by the desktop (Wayland), not grabbed.
    bool screenShared() const;

    // The recording file set of the current (or last) recording.
    const QString& VideoFile() const { return m_videoFile; }
    const QString& MicFile() const { return m_micFile; }
    const QString& SysAudioFile() const { return m_sysAudioFile; }

    // The probe's bracket: RECORD disabled and "Initializing..." until it has chosen; the
    // engine's ticks stay idle meanwhile. endProbe also ends the start-up without a probe:
    // RECORD is offered from then on. cancelProbe ends a probe that chose nothing, showing
    // nothing.
    void beginProbe();
    void endProbe();
    void cancelProbe();
    RecordingRequest hostRequest() { return m_host.currentRequest(); }

    // Ends live encoders when the program goes away: each gets its quit request and a bounded
    // time to close its file before it is ended by force. Shows nothing; a recording's pieces
    // stay where they are.
    void shutdown();
    // Ends everything at once for someone who won't wait for the merge: each encoder gets a
    // termination request and little time to close its file, then is killed. Nothing is merged
    // or deleted; returns the files the recording left (its pieces, or its unfinished file).
    QStringList abandon();

signals:
    // Every step of the phase, after it has been taken.
    void phaseChanged(brelo::RecordingPhase from, brelo::RecordingPhase to);
    // A recording has ended and its final file is complete (or the recording failed).
    void recordingFinished(const QString& finalFile, bool ok);
    // The screen encoder's progress: time since the first frame and bytes written (-1 where
    // the encoder doesn't say yet).
    void recordingProgress(qint64 elapsedMs, qint64 bytes);
    // A pause has taken effect: the stretch's encoders have closed their pieces, and nothing
    // more is captured until the resume.
    void pauseTaken();
    // A stretch (the first, or one after a resume) has its first frame, taken at this wall-clock
    // time (microseconds since the epoch). Said once the encoder has looked at its input, which
    // is a moment later.
    void stretchStarted(int stretch, qint64 firstFrameUs);
    // A stretch is cut at this wall-clock time (microseconds since the epoch): the file holds
    // nothing of it after that. Said at a pause and at a STOP that ends a joined recording; a
    // recording never paused ends where its encoder stops instead.
    void stretchEnded(int stretch, qint64 endUs);

private:
    void enter(RecordingPhase next);
    // Idle, or Settling while an encoder still closes its file.
    void settle();
    bool runnersRunning() const;
    void onRunnerEnded();
    void NormaleDon();
    void setState(const std::function<void(ControlState&)>& change);
    void reportError(const QString& text);
    void startCommand(ProcessRunner& runner, const std::vector<std::string>& command);
    void abandonStart();
    void showRegionMessage(const CaptureRegion& checked);
    // The share of frames the screen encoder's last progress line says were lost.
    void noteLostFrames(double share);
    void videoEnded();
    // While recording: the output folder still there, and room left for the final file.
    void checkWhereTheRecordingGoes();
    QString keptPiecesText() const;
    void finishRecording(const QString& finalFile, bool ok);
    // The file is written: the pieces' folder goes, and the recording ends as saved.
    void finishSaved();
    void boundChildrenAfterStop();
    void endMicrophoneMovedAway();
    bool micReachedQuitMoment() const;
    static QString micMovedText();
    // "m:ss" of a moment on the picture's timeline.
    static QString clockText(double seconds);
    void reportSoundEndedEarly();
    void DosCommandVideoNewLine(const QString& line, OutputType type);
    void DosCommandVideoTerminated();
    void DosCommandMergeTerminated();
    bool recordAllowed() const;
    void checkPauseClosed();
    void startJoin();
    void measureNextStretch();
    bool startMeasure(const QString& video);
    void runJoin();
    void joinEnded();
    bool mergeWroteEverything() const;
    // Removes the unfinished file and reports the recording failed, its pieces kept.
    void failKeepingPieces();
    // Every piece of every stretch, for the messages that name what is kept.
    QStringList allPieces() const;
    void updateRecordEnabled();
    void writeJournal();
    QString piecesKeptMessage() const;
    void endWithoutPicture();
    void resetRecordingFlags();
    QString claimOutputFile();
    QString finalFileName() const;
    // Asks the Wayland desktop for the screen; throws with the message for the user.
    FramePipeInput startScreenCast();
    FramePipeInput screenCastInput(const platform::ScreenCastStart& started);
    void endScreenCast();

    RecorderHost& m_host;
    QString m_dataFolder;
    SystemAudioCapture* m_systemAudio = nullptr;
    EncoderProgram m_encoder;
    QString m_encoderPath;
    QString m_hotkeyLabel;
    QString m_captureDisplay;

    std::unique_ptr<ProcessRunner> m_video;
    std::unique_ptr<ProcessRunner> m_audio;
    std::unique_ptr<ProcessRunner> m_merge;
    // The shared Wayland screen that feeds the screen encoder, while it runs.
    std::unique_ptr<platform::ScreenCast> m_screenCast;
    int m_screenCastInput = -1; // the encoder's end of the frames, until it holds it
    // Measures an interrupted recording's picture before its merge.
    std::unique_ptr<ProcessRunner> m_measure;
    QElapsedTimer m_measureClock;
    QTimer m_timerWorking;
    QTimer m_timerTest;
    QTimer m_timerMerge;

    RecordingPhase m_phase = RecordingPhase::Initializing;
    ControlState m_state;
    RecordingRequest m_request;   // fixed at RECORD
    bool m_throughPiece = false;  // the video is a piece that the finalisation turns into the file
    bool m_rewriteAtStop = false; // the video is the final file, rewritten for players at STOP
    bool m_audioPieceMissing = false; // the merge runs without a wanted audio piece
    bool m_mergeHasAudio = false;
    bool m_savedIncomplete = false;
    bool m_refusedInput = false;
    // Since the encoders were asked to quit; each wait for them is bounded from here.
    QElapsedTimer m_stopClock;
    int m_stopStage = 0; // 0 asked to quit, 1 terminated, 2 killed
    // How long the picture and the microphone piece are, as their encoders last said (ms; -1
    // unknown).
    qint64 m_videoMs = -1;
    qint64 m_micMs = -1;
    // The sound server may move the microphone's stream to another device (the chosen one
    // unplugged): from then on the piece would hold a device nobody chose.
    std::unique_ptr<platform::CaptureStreamWatch> m_micWatch;
    qint64 m_micMovedAtUs = 0; // wall clock, microseconds; 0: not moved
    MergeOutputReader m_mergeOutput;
    // When each piece's first frame or sample was taken (wall clock, microseconds; -1 unknown).
    qint64 m_videoStartUs = -1;
    qint64 m_micStartUs = -1;
    bool m_ClosePending = false;
    bool m_FSystemAudioSaving = false;
    bool m_diskFullReported = false;
    bool m_outputFolderWritable = true; // checked at STOP, before the merge
    bool m_failed = false; // the current recording ended in a failure the user was told of
    // A reaction that ran on the beginning of a line is not repeated for later pieces of it.
    bool m_reactedOnPartialFailure = false;
    bool m_reactedOnPartialRegion = false;
    bool m_reactedOnPartialDiskFull = false;

    QString m_piecesRoot = DefaultPiecesRoot();
    std::unique_ptr<PieceFolder> m_pieces;
    bool m_discardPieces = false; // the piece folder goes once nothing writes into it any more
    RecordingJournal m_journal;
    qint64 m_sysStartUs = -1;
    bool m_recovering = false;
    // The most frames the screen encoder said it had written; -1 while not known.
    std::int64_t m_framesSeen = 0;
    // The current recording's software-encoded pixel rate (0: another encoder), and whether it
    // has been seen losing frames.
    std::int64_t m_pixelRate = 0;
    bool m_fallingBehind = false;

    QString m_videoFile;
    QString m_micFile;
    QString m_sysAudioFile;
    QString m_outputFile;

    // A paused recording: the stretches that have ended before the current one (whose pieces
    // are the members above), oldest first.
    struct RecordedStretch {
        JournalStretch pieces;
        qint64 micMs = -1;
        double sysSeconds = -1;
        int sysChannels = 0;
        qint64 micMovedAtUs = 0; // the microphone's stream moved to another device then
    };
    std::vector<RecordedStretch> m_stretches;
    bool m_pauseClosing = false;  // the pause waits for the stretch's encoders to end
    bool m_resumePending = false; // a resume asked for meanwhile
    double m_sysSeconds = -1;     // the current stretch's system sound, once its capture ended
    int m_sysChannels = 0;
    qint64 m_elapsedBeforeMs = 0;  // the picture of the stretches before the current one
    qint64 m_stretchElapsedMs = 0; // the current stretch's, as last shown
    qint64 m_bytesBefore = 0;
    qint64 m_pausedAtUs = -1; // when the current stretch was paused (wall clock, microseconds)
    bool m_videoQuitDeferred = false; // the screen encoder gets its quit once it encodes
    // The microphone gets its quit once its encoder has written its sound up to the moment the
    // quit was asked for (wall clock, microseconds).
    bool m_micQuitDeferred = false;
    qint64 m_micQuitAtUs = -1;
    QString m_joinInto; // the final file the first stretch was written to, replaced by the join
    // The join: every stretch with its picture measured one after the other.
    std::vector<RecordedStretch> m_joinSources;
    std::vector<JoinStretch> m_join;
    // Each placed stretch's length from its first frame to its cut, 0 when not known.
    std::vector<double> m_joinRecordedSeconds;
    std::size_t m_joinMeasured = 0;
    // A stretch with recorded frames whose picture could not be measured: it has no place in the
    // join, so the pieces stay rather than a file that silently lacks it.
    bool m_joinRemeasured = false;
    bool m_joinUnplaced = false;
    PieceTimingReader m_timing;
    bool m_joining = false;
};

} // namespace brelo
