// The engine: its phases and the steps between them, its life, the state it shows, the probe's
// bracket and the ticks that watch the whole.
#include "recording/RecordingEngine.h"
#include "recording/RecordingEngineParts.h"

#include "BuildInfo.h"
#include "localisation/QtTranslate.h"
#include "platform/CaptureStreamWatch.h"
#include "platform/Monitors.h"
#include "platform/ScreenCast.h"
#include "recording/CaptureCommands.h"
#include "recording/OutputMonitor.h"
#include "recording/ProcessRunner.h"
#include "store/DataFolder.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

namespace brelo {

using namespace engine_parts;

namespace {

// The period of the working, test and merge timers, each of which ticks every 100 ms once started.
constexpr int TickMs = 100;

} // namespace

// The phase graph enter() checks every step against. Any phase but Closed may move to Closed, and
// nothing leaves Closed. A recording reaches Idle only through Stopping and whatever follows it.
bool PhaseStepAllowed(RecordingPhase from, RecordingPhase to) {
    using P = RecordingPhase;
    if (to == P::Closed)
        return from != P::Closed;
    switch (from) {
    case P::Initializing:
        return to == P::Idle;
    case P::Idle:
        return to == P::Initializing || to == P::Starting || to == P::Stopping;
    case P::Starting:
        return to == P::Recording || to == P::Settling || to == P::Idle;
    case P::Recording:
        return to == P::Stopping || to == P::Paused;
    case P::Paused:
        return to == P::Recording || to == P::Stopping;
    case P::Stopping:
        return to == P::Merging || to == P::Settling || to == P::Idle;
    case P::Merging:
        return to == P::Settling || to == P::Idle;
    case P::Settling:
        return to == P::Idle;
    case P::Closed:
        return false;
    }
    return false;
}

// These are the names used in the log line enter() writes when it refuses a step.
const char* PhaseName(RecordingPhase phase) {
    switch (phase) {
    case RecordingPhase::Initializing:
        return "Initializing";
    case RecordingPhase::Idle:
        return "Idle";
    case RecordingPhase::Starting:
        return "Starting";
    case RecordingPhase::Recording:
        return "Recording";
    case RecordingPhase::Paused:
        return "Paused";
    case RecordingPhase::Stopping:
        return "Stopping";
    case RecordingPhase::Merging:
        return "Merging";
    case RecordingPhase::Settling:
        return "Settling";
    case RecordingPhase::Closed:
        return "Closed";
    }
    return "?";
}

// Both conditions must hold: a source chosen (a microphone index above 0, or system sound) and a
// format that can hold audio.
bool RecordingRequest::audioWanted() const {
    return (microphoneIndex > 0 || systemAudio) && holdsAudio(format);
}

// The engine owns four runners and wires each one's lines and end to its own handler. The working
// and test timers start here, and the merge timer only gets its interval.
RecordingEngine::RecordingEngine(RecorderHost& host, QString dataFolder, QObject* parent)
    : QObject(parent), m_host(host), m_dataFolder(std::move(dataFolder)),
      m_video(std::make_unique<ProcessRunner>()), m_audio(std::make_unique<ProcessRunner>()),
      m_merge(std::make_unique<ProcessRunner>()), m_measure(std::make_unique<ProcessRunner>()) {
    // The folder is kept ending in the host separator so a file name can simply be appended; an
    // empty folder stays empty.
    if (!m_dataFolder.isEmpty() && !m_dataFolder.endsWith(QChar(HostPathSeparator)))
        m_dataFolder += QChar(HostPathSeparator);

    connect(m_video.get(), &ProcessRunner::OnNewLine, this,
            &RecordingEngine::DosCommandVideoNewLine);
    connect(m_video.get(), &ProcessRunner::OnTerminated, this,
            &RecordingEngine::DosCommandVideoTerminated);
    connect(
        m_video.get(), &ProcessRunner::OnExecuteError, this, [this](const QString& message, bool*) {
            // The runner adds its own error box afterwards (the error stays unhandled).
            m_host.showMessage(MessageIcon::Error, QStringLiteral("Video Execute Error"), message);
        });
    // The bool* is left alone, so canTerminate stays true and the runner goes on to end the child.
    connect(m_video.get(), &ProcessRunner::OnTerminateProcess, this, [this](bool*) {
        // Nothing is shown while the program goes away; only a capture cut off in between is
        // worth a message.
        if (m_phase == RecordingPhase::Closed)
            return;
        m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"),
                           QStringLiteral("Video Process Terminated!"));
    });
    connect(m_merge.get(), &ProcessRunner::OnTerminated, this,
            &RecordingEngine::DosCommandMergeTerminated);
    connect(m_merge.get(), &ProcessRunner::OnNewLine, this,
            [this](const QString& line, OutputType type) {
                // Only otEntireLine lines reach the merge reader; output of any other type is
                // ignored.
                if (type == OutputType::otEntireLine)
                    m_mergeOutput.feed(utf8(line));
            });
    connect(m_audio.get(), &ProcessRunner::OnNewLine, this,
            [this](const QString& line, OutputType type) {
                if (type != OutputType::otEntireLine)
                    return;
                // The start stamp is taken once per recording, since resetRecordingFlags sets it
                // back to -1. The first line that yields one writes the journal and starts
                // watching the capture stream of that audio process.
                if (m_micStartUs < 0) {
                    m_micStartUs = InputStartMicroseconds(utf8(line));
                    if (m_micStartUs >= 0) {
                        writeJournal();
                        m_micWatch = platform::watchCaptureStream(m_audio->processId());
                    }
                }
                // A line without a readable time leaves the last known microphone time in place.
                if (const auto progress = ParseProgressLine(utf8(line));
                    progress && progress->elapsedMs >= 0)
                    m_micMs = progress->elapsedMs;
                // A quit held back earlier is sent once micReachedQuitMoment agrees. A RunnerError
                // here only means the runner has already ended, so there is nothing left to ask.
                if (m_micQuitDeferred && micReachedQuitMoment()) {
                    m_micQuitDeferred = false;
                    try {
                        m_audio->SendLine(QStringLiteral("q"), true);
                    } catch (const RunnerError&) {
                    }
                }
            });
    connect(m_measure.get(), &ProcessRunner::OnNewLine, this,
            [this](const QString& line, OutputType type) {
                if (type != OutputType::otEntireLine)
                    return;
                // The measure runner serves two roles: during a join its lines go to m_timing;
                // otherwise its positive progress times raise m_videoMs, which never goes down.
                if (m_joining) {
                    m_timing.feed(utf8(line));
                    return;
                }
                if (const auto progress = ParseProgressLine(utf8(line));
                    progress && progress->elapsedMs > 0)
                    m_videoMs = std::max<qint64>(m_videoMs, progress->elapsedMs);
            });
    // Each measuring run that ends during a join in Stopping starts the next one, so the stretches
    // are measured one after another.
    connect(m_measure.get(), &ProcessRunner::OnTerminated, this, [this] {
        if (m_joining && m_phase == RecordingPhase::Stopping)
            measureNextStretch();
    });
    // RECORD is offered again only once the previous recording's runners have all ended.
    for (ProcessRunner* runner : {m_video.get(), m_audio.get(), m_merge.get(), m_measure.get()})
        connect(runner, &ProcessRunner::OnTerminated, this, &RecordingEngine::onRunnerEnded);

    // The working and test timers start at once; the merge timer only gets its interval here and
    // is not started.
    m_timerWorking.setInterval(TickMs);
    m_timerTest.setInterval(TickMs);
    m_timerMerge.setInterval(TickMs);
    connect(&m_timerWorking, &QTimer::timeout, this, &RecordingEngine::TimerWorkingTimer);
    connect(&m_timerTest, &QTimer::timeout, this, &RecordingEngine::TimerTestTimer);
    connect(&m_timerMerge, &QTimer::timeout, this, &RecordingEngine::TimerMergeTimer);
    m_timerWorking.start();
    m_timerTest.start();

    m_state.recordCaption = TranslateQ("RECORD");
    m_state.stopCaption = TranslateQ("STOP");
    m_state.pauseCaption = TranslateQ("Pause");
}

// Pieces marked for discarding are removed even when a runner was still writing at shutdown.
RecordingEngine::~RecordingEngine() {
    endScreenCast();
    // A recording that never began leaves nothing behind, even when the program ends at once.
    if (m_discardPieces && m_pieces)
        m_pieces->remove();
}

// Closed is entered first and every runner is disconnected before it is stopped. The ends that
// stop() produces therefore reach none of the engine's handlers, and no merge or cleanup starts.
// Each stop waits a bounded time, one runner after the other.
void RecordingEngine::shutdown() {
    if (m_phase != RecordingPhase::Closed)
        enter(RecordingPhase::Closed);
    m_timerWorking.stop();
    m_timerTest.stop();
    m_timerMerge.stop();
    // Nothing may react any more: the pieces are neither merged nor deleted.
    m_video->disconnect(this);
    m_audio->disconnect(this);
    m_merge->disconnect(this);
    m_measure->disconnect(this);
    if (m_systemAudio && m_FSystemAudioSaving)
        m_systemAudio->stop();
    endScreenCast();
    m_video->stop();
    m_audio->stop();
    m_merge->stop();
    m_measure->stop();
}

// Every runner gets short waits (100 ms for the quit line, 1500 ms after the termination request)
// before shutdown stops them in turn. The pieces still on disk are returned so the caller can
// report them.
QStringList RecordingEngine::abandon() {
    for (ProcessRunner* runner : {m_video.get(), m_audio.get(), m_merge.get(), m_measure.get()})
        runner->setStopWaits(100, 1500);
    shutdown();
    // A merge cut off half-way leaves no recording, only a file that would pass for one; while
    // the video piece is still there, the merge had not finished.
    if (m_throughPiece && fileExists(m_videoFile) && !m_outputFile.isEmpty())
        QFile::remove(m_outputFile);
    return allPieces();
}

// The RECORD caption carries the hotkey label after a blank.
void RecordingEngine::setHotkeyLabel(const QString& label) {
    m_hotkeyLabel = label;
    // Set after the language is loaded: the first captions the window shows.
    setState([&](ControlState& s) {
        s.recordCaption = TranslateQ("RECORD") + " " + m_hotkeyLabel;
        s.stopCaption = TranslateQ("STOP");
    });
}

// A refused step is logged and dropped: the phase stays and phaseChanged is not emitted. Pieces a
// runner still writes into are left for TimerWorkingTimer to remove once nothing is busy.
void RecordingEngine::enter(RecordingPhase next) {
    const RecordingPhase from = m_phase;
    if (!PhaseStepAllowed(from, next)) {
        qCritical("Recording engine: no step from %s to %s", PhaseName(from), PhaseName(next));
        return;
    }
    m_phase = next;
    // A recording that never began goes once nothing writes into its folder any more.
    if (next == RecordingPhase::Idle && m_discardPieces && m_pieces && !runnersRunning()) {
        m_pieces->remove();
        m_pieces.reset();
        m_discardPieces = false;
    }
    emit phaseChanged(from, next);
}

bool RecordingEngine::runnersRunning() const {
    return m_video->IsRunning() || m_audio->IsRunning() || m_merge->IsRunning() ||
           m_measure->IsRunning();
}

// From Settling, onRunnerEnded moves on to Idle when the last runner ends.
void RecordingEngine::settle() {
    enter(runnersRunning() ? RecordingPhase::Settling : RecordingPhase::Idle);
}

// This runs for each runner's end and also rechecks whether RECORD may be offered.
void RecordingEngine::onRunnerEnded() {
    checkPauseClosed();
    if (m_phase == RecordingPhase::Settling && !runnersRunning())
        enter(RecordingPhase::Idle);
    updateRecordEnabled();
}

// The change is applied to a copy, and the host hears of it only when the result differs from the
// current state. Repeated ticks that change nothing therefore send nothing.
void RecordingEngine::setState(const std::function<void(ControlState&)>& change) {
    ControlState next = m_state;
    change(next);
    if (next == m_state)
        return;
    m_state = next;
    m_host.stateChanged(m_state);
}

void RecordingEngine::reportError(const QString& text) {
    m_host.showMessage(MessageIcon::Error, QString::fromUtf8(build::ProductName), text);
}

// On success the located path is kept in m_encoderPath. On failure the user is warned to
// reinstall, and false tells the caller not to go on.
bool RecordingEngine::FfmpegMevcutmu() {
    m_encoderPath = m_encoder.locate();
    if (!m_encoderPath.isEmpty())
        return true;
    m_host.showMessage(MessageIcon::Warning, TranslateQ("WARNING"),
                       TranslateQ("A required file is missing:") + "\r" +
                           EncoderProgram::fileName() + "\r\r" +
                           TranslateQ("Please reinstall the software."));
    return false;
}

bool RecordingEngine::recordAllowed() const {
    return m_phase == RecordingPhase::Idle && !busy();
}

// During Initializing the probe sets the button itself: beginProbe disables it and endProbe
// enables it again.
void RecordingEngine::updateRecordEnabled() {
    if (m_phase == RecordingPhase::Closed || m_phase == RecordingPhase::Initializing)
        return;
    setState([this](ControlState& s) { s.recordEnabled = recordAllowed(); });
}

void RecordingEngine::NormaleDon() {
    setState([&](ControlState& s) {
        s.recordCaption = TranslateQ("RECORD") + " " + m_hotkeyLabel;
        s.stopCaption = TranslateQ("STOP");
        s.recordEnabled = recordAllowed();
        s.stopEnabled = false;
        s.pauseEnabled = false;
        s.paused = false;
        s.pauseCaption = TranslateQ("Pause");
        showStatus(s, Status::Ready);
        s.settingsEnabled = true;
        s.busyCursor = false;
    });
}

// The guard is needed because the graph has no step from Initializing to Initializing.
void RecordingEngine::beginProbe() {
    // A second pass of the probe stays where the first one is.
    if (m_phase != RecordingPhase::Initializing)
        enter(RecordingPhase::Initializing);
    setState([](ControlState& s) {
        s.recordEnabled = false;
        showStatus(s, Status::Initializing);
        s.busyCursor = true;
    });
}

void RecordingEngine::endProbe() {
    if (m_phase == RecordingPhase::Initializing)
        enter(RecordingPhase::Idle);
    setState([this](ControlState& s) {
        showStatus(s, Status::Ready);
        s.busyCursor = false;
        s.recordEnabled = recordAllowed();
    });
}

void RecordingEngine::cancelProbe() {
    if (m_phase == RecordingPhase::Initializing)
        enter(RecordingPhase::Idle);
}

// Every phase of a recording counts as busy whatever the runners do. Any other phase, such as Idle
// or Settling, is busy only while some runner still runs.
bool RecordingEngine::busy() const {
    switch (m_phase) {
    case RecordingPhase::Starting:
    case RecordingPhase::Recording:
    case RecordingPhase::Paused:
    case RecordingPhase::Stopping:
    case RecordingPhase::Merging:
        return true;
    default:
        return runnersRunning();
    }
}

// Each tick runs the watches first. While busy it only shows that. Otherwise it clears the busy
// marks, removes discarded pieces, re-enables RECORD and closes a window whose close was held
// back.
void RecordingEngine::TimerWorkingTimer() {
    endMicrophoneMovedAway();
    boundChildrenAfterStop();
    checkPauseClosed();
    if (busy()) {
        setState([this](ControlState& s) {
            s.busy = true;
            // During the probe the output field is not marked busy.
            if (m_phase != RecordingPhase::Initializing)
                s.outputFieldBusy = true;
        });
        return;
    }
    setState([](ControlState& s) {
        s.busy = false;
        s.outputFieldBusy = false;
    });
    if (m_discardPieces && m_pieces) {
        m_pieces->remove();
        m_pieces.reset();
    }
    m_discardPieces = false;
    updateRecordEnabled();
    // closeWindow is reached only on a tick where nothing is busy, so the repeated close query can
    // then be allowed.
    if (m_ClosePending)
        m_host.closeWindow();
}

// A refused close stops a running or paused recording and sets m_ClosePending. The working timer
// then closes the window on the first tick with nothing busy.
bool RecordingEngine::FormCloseQuery() {
    // Also while the microphone or the system sound is still being written and the merge waits
    // for it: closing then would leave the recording as pieces that are never merged.
    const bool allowed = m_phase != RecordingPhase::Recording && !busy();
    if (!allowed) {
        m_timerWorking.stop();
        if (m_phase == RecordingPhase::Recording || m_phase == RecordingPhase::Paused)
            ButtonStopClick();
        m_ClosePending = true;
        m_timerWorking.start();
    }
    return allowed;
}

// All monitors yields a default region, and the chosen region or monitor is taken as it stands.
CaptureRegion GrabbedRegion(const RecordingRequest& request) {
    switch (request.area) {
    case CaptureAreaChoice::Region:
        return request.region;
    case CaptureAreaChoice::CurrentMonitor:
        return request.monitor;
    case CaptureAreaChoice::AllMonitors:
        break;
    }
    return {};
}

QStringList OutputFormatNames() {
    QStringList names;
    for (const char* format : OutputFormats)
        names << QString::fromLatin1(format);
    return names;
}

// This clears everything one recording leaves behind before the next begins. In the times and
// start stamps, -1 means not yet known.
void RecordingEngine::resetRecordingFlags() {
    m_videoFile.clear();
    m_micFile.clear();
    m_sysAudioFile.clear();
    m_outputFile.clear();
    m_diskFullReported = false;
    m_outputFolderWritable = true;
    m_failed = false;
    m_audioPieceMissing = false;
    m_savedIncomplete = false;
    m_refusedInput = false;
    m_stopClock.invalidate();
    m_stopStage = 0;
    m_videoMs = m_micMs = -1;
    m_micWatch.reset();
    m_micMovedAtUs = 0;
    m_videoStartUs = m_micStartUs = m_sysStartUs = -1;
    m_reactedOnPartialFailure = m_reactedOnPartialRegion = m_reactedOnPartialDiskFull = false;
    m_recovering = false;
    m_framesSeen = 0;
    m_stretches.clear();
    m_pauseClosing = m_resumePending = m_joining = false;
    m_sysSeconds = -1;
    m_sysChannels = 0;
    m_elapsedBeforeMs = m_stretchElapsedMs = m_bytesBefore = 0;
    m_pausedAtUs = -1;
    m_micQuitDeferred = m_videoQuitDeferred = false;
    m_joinInto.clear();
    m_joinSources.clear();
    m_join.clear();
    // A previous recording's folder that is still here holds pieces kept after a failure: it is
    // let go of, for the next start to offer.
    m_pieces.reset();
    m_discardPieces = false;
}

// The lines of the message are separated by "\r".
QString InvalidRegionMessage(const CaptureRegion& r) {
    return TranslateQ("The specified region is not valid!") + "\r\r" +
           QStringLiteral("Left: %1\rTop: %2\rWidth: %3\rHeight: %4")
               .arg(r.Left)
               .arg(r.Top)
               .arg(r.Width)
               .arg(r.Height);
}

void RecordingEngine::showRegionMessage(const CaptureRegion& checked) {
    m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"), InvalidRegionMessage(checked));
}

} // namespace brelo
