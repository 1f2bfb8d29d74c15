#include "recording/RecordingEngine.h"

#include "BuildInfo.h"
#include "localisation/QtTranslate.h"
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

namespace {

constexpr int TickMs = 100;

// The pixels of one frame of all monitors together, as the grabber takes them: their bounding
// rectangle.
std::int64_t DesktopPixels(const std::vector<CaptureRegion>& monitors) {
    if (monitors.empty())
        return 0;
    std::int64_t left = monitors.front().Left, top = monitors.front().Top;
    std::int64_t right = left + monitors.front().Width, bottom = top + monitors.front().Height;
    for (const CaptureRegion& m : monitors) {
        left = std::min(left, m.Left);
        top = std::min(top, m.Top);
        right = std::max(right, m.Left + m.Width);
        bottom = std::max(bottom, m.Top + m.Height);
    }
    return (right - left) * (bottom - top);
}
// A WAV file's chunks before its samples fit in this many bytes.
constexpr qint64 WaveHeadBytes = 4096;
// Reading a piece through takes about a second for an hour; past this the merge goes on without
// knowing the picture's length.
constexpr qint64 MeasureBoundMs = 60000;
// After the quit request an encoder gets this long to close its file (libx264 needs up to about
// two seconds on a loaded machine), then a termination request, then this much more before it
// is ended by force. A microphone encoder whose source delivers nothing reads neither.
constexpr qint64 QuitGraceMs = 5000;
constexpr qint64 TerminateGraceMs = 3000;
// A sound piece that ends this much before the picture has lost sound, not just its last packet.
constexpr double EarlyEndToleranceSeconds = 1.0;

std::string utf8(const QString& s) {
    return s.toStdString();
}

QString fromUtf8(const std::string& s) {
    return QString::fromStdString(s);
}

bool fileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// A sound piece whose producer ended before its first sample (an encoder killed while it waited
// for the sound server, a capture that could not begin) is an empty file: as good as missing.
bool pieceWritten(const QString& path) {
    return fileExists(path) && QFileInfo(path).size() > 0;
}

// What the system-sound piece of an interrupted recording holds, read from its own header (the
// capture that wrote it is gone): its channel count and its length in seconds, counted from the
// file's size, since a killed writer leaves its size fields behind. Zeros when it is no WAV.
struct WaveContents {
    int channels = 0;
    double seconds = 0;
};
WaveContents readWaveContents(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray h = f.read(WaveHeadBytes);
    if (h.size() < 12 || !h.startsWith("RIFF") || h.mid(8, 4) != "WAVE")
        return {};
    const auto u16 = [&h](qsizetype at) {
        return static_cast<qint64>(static_cast<unsigned char>(h[at]) |
                                   static_cast<unsigned char>(h[at + 1]) << 8);
    };
    const auto u32 = [&u16](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    WaveContents c;
    qint64 rate = 0, frameBytes = 0;
    for (qsizetype at = 12; at + 8 <= h.size();) {
        const QByteArray id = h.mid(at, 4);
        if (id == "fmt " && at + 24 <= h.size()) {
            c.channels = static_cast<int>(u16(at + 10));
            rate = u32(at + 12);
            frameBytes = c.channels * (u16(at + 22) / 8);
        } else if (id == "data") {
            if (rate > 0 && frameBytes > 0)
                c.seconds = static_cast<double>((f.size() - at - 8) / frameBytes) /
                            static_cast<double>(rate);
            break;
        }
        at += 8 + u32(at + 4) + (u32(at + 4) & 1);
    }
    return c;
}

// Puts from in the place of to in one step: there is never a moment without the recording.
bool replaceFile(const QString& from, const QString& to) {
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), ec);
    return !ec;
}

// The formats whose files can't hold sound.
bool holdsAudio(const QString& format) {
    return format.compare(QStringLiteral("GIF"), Qt::CaseInsensitive) != 0;
}

// Free bytes for an unprivileged writer on the disk that holds folder; -1 when unknown.
std::int64_t freeBytes(const QString& folder) {
    std::error_code ec;
    const auto space = std::filesystem::space(std::filesystem::path(folder.toStdU16String()), ec);
    return ec ? -1 : static_cast<std::int64_t>(space.available);
}

// Waits while the user interface keeps working.
void WaitResponsive(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// How this session's screen is captured. A Wayland session shows an X program (this one under
// XWayland too) only the X programs' windows: its screen is asked of the desktop.
ScreenBackEnd sessionBackEnd(const QString& captureDisplay) {
    return ChooseScreenBackEnd(qEnvironmentVariable("WAYLAND_DISPLAY").toStdString(),
                               qEnvironmentVariable("XDG_SESSION_TYPE").toStdString(),
                               captureDisplay.isEmpty()
                                   ? qEnvironmentVariable("DISPLAY").toStdString()
                                   : captureDisplay.toStdString());
}

// The status line's texts; the engine never reads them back.
enum class Status { Ready, Initializing, Recording, Paused, Saving };

void showStatus(ControlState& s, Status status) {
    switch (status) {
    case Status::Ready:
        s.status = TranslateQ("Ready");
        break;
    case Status::Initializing:
        s.status = TranslateQ("Initializing...");
        break;
    case Status::Recording:
        s.status = TranslateQ("Recording...");
        break;
    case Status::Paused:
        s.status = TranslateQ("Paused");
        break;
    case Status::Saving:
        s.status = TranslateQ("Saving to file...");
        break;
    }
    s.progressShown = status == Status::Recording || status == Status::Paused;
}

} // namespace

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

bool RecordingRequest::audioWanted() const {
    return (microphoneIndex > 0 || systemAudio) && holdsAudio(format);
}

RecordingEngine::RecordingEngine(RecorderHost& host, QString dataFolder, QObject* parent)
    : QObject(parent), m_host(host), m_dataFolder(std::move(dataFolder)),
      m_video(std::make_unique<ProcessRunner>()), m_audio(std::make_unique<ProcessRunner>()),
      m_merge(std::make_unique<ProcessRunner>()), m_measure(std::make_unique<ProcessRunner>()) {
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
                if (type == OutputType::otEntireLine)
                    m_mergeOutput.feed(utf8(line));
            });
    connect(m_audio.get(), &ProcessRunner::OnNewLine, this,
            [this](const QString& line, OutputType type) {
                if (type != OutputType::otEntireLine)
                    return;
                if (m_micStartUs < 0) {
                    m_micStartUs = InputStartMicroseconds(utf8(line));
                    if (m_micStartUs >= 0)
                        writeJournal();
                }
                if (const auto progress = ParseProgressLine(utf8(line));
                    progress && progress->elapsedMs >= 0)
                    m_micMs = progress->elapsedMs;
                if (m_micQuitDeferred && m_micMs > 0) {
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
                if (m_joining) {
                    m_timing.feed(utf8(line));
                    return;
                }
                if (const auto progress = ParseProgressLine(utf8(line));
                    progress && progress->elapsedMs > 0)
                    m_videoMs = std::max<qint64>(m_videoMs, progress->elapsedMs);
            });
    connect(m_measure.get(), &ProcessRunner::OnTerminated, this, [this] {
        if (m_joining && m_phase == RecordingPhase::Stopping)
            measureNextStretch();
    });
    // RECORD is offered again only once the previous recording's runners have all ended.
    for (ProcessRunner* runner : {m_video.get(), m_audio.get(), m_merge.get(), m_measure.get()})
        connect(runner, &ProcessRunner::OnTerminated, this, &RecordingEngine::onRunnerEnded);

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

RecordingEngine::~RecordingEngine() {
    endScreenCast();
    // A recording that never began leaves nothing behind, even when the program ends at once.
    if (m_discardPieces && m_pieces)
        m_pieces->remove();
}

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

void RecordingEngine::setHotkeyLabel(const QString& label) {
    m_hotkeyLabel = label;
    // Set after the language is loaded: the first captions the window shows.
    setState([&](ControlState& s) {
        s.recordCaption = TranslateQ("RECORD") + " " + m_hotkeyLabel;
        s.stopCaption = TranslateQ("STOP");
    });
}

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

void RecordingEngine::settle() {
    enter(runnersRunning() ? RecordingPhase::Settling : RecordingPhase::Idle);
}

void RecordingEngine::onRunnerEnded() {
    checkPauseClosed();
    if (m_phase == RecordingPhase::Settling && !runnersRunning())
        enter(RecordingPhase::Idle);
    updateRecordEnabled();
}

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

void RecordingEngine::startCommand(ProcessRunner& runner, const std::vector<std::string>& command) {
    if (m_encoderPath.isEmpty())
        m_encoderPath = m_encoder.locate();
    QStringList argv;
    argv.reserve(static_cast<qsizetype>(command.size()));
    for (const auto& arg : command)
        argv << fromUtf8(arg);
    // Run exactly the program the presence check found.
    if (!argv.isEmpty() && !m_encoderPath.isEmpty())
        argv[0] = m_encoderPath;
    runner.setCommandLine(argv);
    runner.Execute();
}

bool RecordingEngine::recordAllowed() const {
    return m_phase == RecordingPhase::Idle && !busy();
}

void RecordingEngine::updateRecordEnabled() {
    if (m_phase == RecordingPhase::Closed || m_phase == RecordingPhase::Initializing)
        return;
    setState([this](ControlState& s) { s.recordEnabled = recordAllowed(); });
}

void RecordingEngine::ButtonRecordClick() {
    // The hotkey clicks directly: a previous recording whose encoder still closes its file, or
    // whose pieces are still merged, must end first.
    if (!recordAllowed())
        return;
    if (!FfmpegMevcutmu())
        return;
    RecordingRequest request = m_host.currentRequest();
    // The folder as typed ("C:/Videos" on Windows) is named in every message and becomes part of
    // the saved file's path: in the system's own way of writing it.
    request.outputFolder = QDir::toNativeSeparators(request.outputFolder);

    // A folder that cannot be made would only surface later as a vague capture failure.
    if (request.outputFolder.isEmpty() || !QDir().mkpath(request.outputFolder)) {
        reportError(TranslateQ("Cannot create the output folder:") + "\r" + request.outputFolder);
        return;
    }
    // A folder that can't be written (read-only, another user's) fails the encoder at its start.
    if (!IsFolderWritable(std::filesystem::path(request.outputFolder.toStdU16String()))) {
        reportError(TranslateQ("The output folder cannot be written:") + "\r" +
                    request.outputFolder);
        return;
    }
    const bool throughPiece = request.audioWanted() || NeedsPiece(utf8(request.format));
    // The pieces go under their root, made here so that its disk can be measured.
    if (throughPiece)
        QDir().mkpath(m_piecesRoot);
    if (throughPiece && !RoomToGoOn(freeBytes(m_piecesRoot), freeBytes(request.outputFolder), 0)) {
        reportError(TranslateQ("Not enough free disk space for the recording:") + "\r" +
                    (RoomToGoOn(-1, freeBytes(request.outputFolder), 0) ? m_piecesRoot
                                                                        : request.outputFolder));
        return;
    }
    // Nothing would be recorded; say so before anything is minimised or a file is made. A
    // shared Wayland screen is the monitor the user picks in the desktop's dialog.
    const bool shared = HostPlatform == Platform::Linux &&
                        sessionBackEnd(m_captureDisplay) == ScreenBackEnd::Portal;
    if ((request.area == CaptureAreaChoice::Region ||
         (!shared && request.area == CaptureAreaChoice::CurrentMonitor)) &&
        !GrabAreaValid(HostPlatform, GrabbedRegion(request))) {
        m_refusedInput = true;
        showRegionMessage(GrabbedRegion(request));
        return;
    }
    // The real reason, before the picture starts: otherwise the whole recording is made and only
    // then found to have no sound.
    if (request.audioWanted() && m_systemAudio) {
        const QString problem = m_systemAudio->soundProblem();
        if (!problem.isEmpty()) {
            reportError(TranslateQ("Sound cannot be recorded:") + "\r" + problem);
            return;
        }
    }
    enter(RecordingPhase::Starting);
    m_timerMerge.stop();
    resetRecordingFlags();

    if (request.minimise) {
        m_host.minimiseApplication();
        WaitResponsive(100);
    }

    m_request = request;
    m_throughPiece = m_request.audioWanted() || NeedsPiece(utf8(m_request.format));
    m_rewriteAtStop = !m_throughPiece && RewrittenAtStop(utf8(m_request.format));
    if (m_throughPiece) {
        QString error;
        m_pieces = PieceFolder::create(m_piecesRoot, &error);
        if (!m_pieces) {
            NormaleDon();
            reportError(TranslateQ("Cannot create the folder for the recording's pieces:") + "\r" +
                        error);
            return;
        }
    }
    try {
        m_videoFile = VideoKaydiBasla(m_throughPiece ? QStringLiteral("video") : finalFileName());
        if (m_request.audioWanted())
            SesKaydiBasla();
    } catch (const std::exception& e) {
        // Whatever did start is ended, so nothing records on behind a window that shows Ready.
        abandonStart();
        reportError(fromUtf8(e.what()));
        return;
    }
    if (m_pieces) {
        m_journal = RecordingJournal{};
        m_journal.started = QDateTime::currentDateTime();
        m_journal.outputFolder = m_request.outputFolder;
        m_journal.format = m_request.format;
        m_journal.microphoneName = m_request.microphoneName;
        m_journal.systemAudio = m_request.systemAudio;
        m_journal.finalName = finalFileName();
        writeJournal();
    }
    enter(RecordingPhase::Recording);
    setState([&](ControlState& s) {
        s.recordEnabled = false;
        s.settingsEnabled = false;
        s.recordCaption = TranslateQ("RECORD");
        s.stopCaption = TranslateQ("STOP") + " " + m_hotkeyLabel;
        s.stopEnabled = true;
        s.pauseEnabled = true;
        s.paused = false;
        s.pauseCaption = TranslateQ("Pause");
        showStatus(s, Status::Recording);
        // A GIF holds no sound: the user who chose some hears why there is none.
        if (!holdsAudio(m_request.format) &&
            (m_request.microphoneIndex > 0 || m_request.systemAudio))
            s.status +=
                " " + TranslateQ("GIF files hold no sound; the recording is made without it.");
        s.busy = true;
    });
}

void RecordingEngine::abandonStart() {
    // Nothing of a recording that never began is kept.
    m_discardPieces = true;
    VideoKaydiBitir();
    endScreenCast();
    if (m_systemAudio && m_FSystemAudioSaving)
        m_systemAudio->stop();
    if (m_audio->IsRunning() && !m_micFile.isEmpty()) {
        try {
            m_audio->SendLine(QStringLiteral("q"), true);
        } catch (const RunnerError&) {
        }
    }
    settle();
    NormaleDon();
}

void RecordingEngine::ButtonStopClick() {
    if (m_phase != RecordingPhase::Recording && m_phase != RecordingPhase::Paused) {
        // Nothing records (a failure line seen during the probe, or a second STOP): only the
        // quit requests go out; no finalisation is started for a recording that doesn't exist.
        if (!m_stopClock.isValid()) {
            m_stopClock.start();
            m_stopStage = 0;
        }
        VideoKaydiBitir();
        try {
            m_audio->SendLine(QStringLiteral("q"), true);
        } catch (const RunnerError&) {
        }
        return;
    }
    m_pauseClosing = m_resumePending = false;
    // A joined recording's last stretch ends where STOP was given, as a paused one ends where
    // the pause was asked for.
    const bool cut = m_phase == RecordingPhase::Recording && !m_stretches.empty();
    if (cut)
        m_pausedAtUs = QDateTime::currentMSecsSinceEpoch() * 1000;
    enter(RecordingPhase::Stopping);
    if (cut)
        emit stretchEnded(stretchCount(), m_pausedAtUs);
    m_stopClock.start();
    m_stopStage = 0;
    setState([](ControlState& s) {
        s.stopEnabled = false;
        s.pauseEnabled = false;
    });
    VideoKaydiBitir();
    if (m_throughPiece) {
        if (m_request.audioWanted())
            SesKaydiBitir();
        // A folder deleted while the pieces were recorded is made again, as RECORD does; one
        // that can't be written keeps the pieces, and the merge's failure names the reason. The
        // final name is claimed only just before the merge.
        QDir().mkpath(m_request.outputFolder);
        m_outputFolderWritable =
            IsFolderWritable(std::filesystem::path(m_request.outputFolder.toStdU16String()));
        m_outputFile.clear();
        setState([](ControlState& s) { s.busyCursor = true; });
        m_timerMerge.start();
    } else {
        NormaleDon();
        if (!m_video->IsRunning())
            videoEnded();
    }
    if (m_request.restore)
        m_host.restoreApplication();
}

void RecordingEngine::ButtonPauseClick() {
    if (m_phase == RecordingPhase::Recording)
        pauseRecording();
    else if (m_phase == RecordingPhase::Paused)
        resumeRecording();
}

void RecordingEngine::pauseRecording(qint64 requestedAtUs) {
    if (m_phase != RecordingPhase::Recording)
        return;
    // The stretch ends here: frames the encoder takes until it has read its quit request are
    // already paused time.
    const qint64 nowUs = QDateTime::currentMSecsSinceEpoch() * 1000;
    m_pausedAtUs = requestedAtUs > 0 && requestedAtUs <= nowUs ? requestedAtUs : nowUs;
    enter(RecordingPhase::Paused);
    emit stretchEnded(stretchCount(), m_pausedAtUs);
    m_resumePending = false;
    m_pauseClosing = true;
    // The stretch's encoders close their pieces as at STOP, and get the same bounded time.
    m_stopClock.start();
    m_stopStage = 0;
    VideoKaydiBitir();
    if (m_request.audioWanted())
        SesKaydiBitir();
    setState([](ControlState& s) {
        s.paused = true;
        s.pauseEnabled = true;
        s.pauseCaption = TranslateQ("Resume");
        showStatus(s, Status::Paused);
    });
    checkPauseClosed();
}

void RecordingEngine::checkPauseClosed() {
    if (m_phase != RecordingPhase::Paused || !m_pauseClosing || m_video->IsRunning() ||
        m_audio->IsRunning() || m_FSystemAudioSaving)
        return;
    m_pauseClosing = false;
    m_stopClock.invalidate();
    if (m_systemAudio && m_request.systemAudio && m_request.audioWanted()) {
        m_sysStartUs = m_systemAudio->firstSampleTimeUs();
        m_sysSeconds = m_systemAudio->capturedSeconds();
        m_sysChannels = m_systemAudio->channels();
    }
    writeJournal();
    emit pauseTaken();
    if (m_resumePending)
        resumeRecording();
}

void RecordingEngine::resumeRecording() {
    if (m_phase != RecordingPhase::Paused)
        return;
    if (m_pauseClosing) {
        m_resumePending = true;
        return;
    }
    m_resumePending = false;
    // A limit reached before the pause leaves nothing to resume.
    if (m_request.timeLimitSeconds > 0 &&
        m_elapsedBeforeMs + m_stretchElapsedMs >= m_request.timeLimitSeconds * 1000LL) {
        ButtonStopClick();
        return;
    }
    if (!m_pieces) {
        // The first stretch went straight to the final file; the next ones need a folder of
        // their own, and the join takes the file's place at STOP.
        QString error;
        m_pieces = PieceFolder::create(m_piecesRoot, &error);
        if (!m_pieces) {
            reportError(TranslateQ("Cannot create the folder for the recording's pieces:") + "\r" +
                        error);
            return;
        }
        m_joinInto = m_videoFile;
        m_throughPiece = true;
        m_rewriteAtStop = false;
        m_journal = RecordingJournal{};
        m_journal.started = QDateTime::currentDateTime();
        m_journal.outputFolder = m_request.outputFolder;
        m_journal.format = m_request.format;
        m_journal.finalName = QFileInfo(m_joinInto).completeBaseName();
        m_journal.microphoneName = m_request.microphoneName;
        m_journal.systemAudio = m_request.systemAudio;
    }
    RecordedStretch done;
    done.pieces = {m_videoFile,  m_micFile,    m_sysAudioFile, m_videoStartUs,
                   m_micStartUs, m_sysStartUs, m_pausedAtUs};
    m_pausedAtUs = -1;
    done.micMs = m_micMs;
    done.sysSeconds = m_sysSeconds;
    done.sysChannels = m_sysChannels;
    m_stretches.push_back(done);
    m_elapsedBeforeMs += m_stretchElapsedMs;
    m_bytesBefore += std::max<qint64>(0, QFileInfo(m_videoFile).size());
    m_videoFile.clear();
    m_micFile.clear();
    m_sysAudioFile.clear();
    m_videoMs = m_micMs = -1;
    m_micQuitDeferred = false;
    m_videoStartUs = m_micStartUs = m_sysStartUs = -1;
    m_sysSeconds = -1;
    m_sysChannels = 0;
    m_framesSeen = 0;
    m_stretchElapsedMs = 0;
    m_reactedOnPartialFailure = m_reactedOnPartialRegion = m_reactedOnPartialDiskFull = false;
    enter(RecordingPhase::Recording);
    setState([&](ControlState& s) {
        s.paused = false;
        s.pauseCaption = TranslateQ("Pause");
        showStatus(s, Status::Recording);
    });
    try {
        m_videoFile = VideoKaydiBasla(QStringLiteral("video"));
        if (m_request.audioWanted())
            SesKaydiBasla();
    } catch (const std::exception& e) {
        // What was recorded before the pause is saved; the user hears why nothing more is.
        writeJournal();
        m_failed = true;
        ButtonStopClick();
        reportError(fromUtf8(e.what()));
        return;
    }
    writeJournal();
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

void RecordingEngine::boundChildrenAfterStop() {
    if (!m_stopClock.isValid() || m_phase == RecordingPhase::Recording)
        return;
    if (!m_video->IsRunning() && !m_audio->IsRunning()) {
        m_stopClock.invalidate();
        return;
    }
    // What an encoder wrote before it was ended stays; the merge goes on with what there is.
    const qint64 waited = m_stopClock.elapsed();
    if (m_stopStage == 0 && waited >= QuitGraceMs) {
        m_stopStage = 1;
        m_video->terminate();
        m_audio->terminate();
    } else if (m_stopStage == 1 && waited >= QuitGraceMs + TerminateGraceMs) {
        m_stopStage = 2;
        m_video->kill();
        m_audio->kill();
    }
}

void RecordingEngine::TimerWorkingTimer() {
    boundChildrenAfterStop();
    checkPauseClosed();
    if (busy()) {
        setState([this](ControlState& s) {
            s.busy = true;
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
    if (m_ClosePending)
        m_host.closeWindow();
}

void RecordingEngine::TimerTestTimer() {
    if (m_phase == RecordingPhase::Initializing)
        return;
    const bool videoRuns = m_video->IsRunning();
    setState([&](ControlState& s) {
        s.videoRunning = videoRuns;
        s.micRunning = m_audio->IsRunning();
    });
    if (m_phase == RecordingPhase::Recording && videoRuns)
        checkWhereTheRecordingGoes();
    // The system sound's first sample is learnt from its capture thread, which may still move
    // it back during the first seconds.
    if (m_phase == RecordingPhase::Recording && m_pieces && m_request.systemAudio &&
        m_systemAudio && m_systemAudio->firstSampleTimeUs() > 0 &&
        m_journal.sysStartUs != m_systemAudio->firstSampleTimeUs())
        writeJournal();
    if (m_phase == RecordingPhase::Recording && !videoRuns) {
        // A time limit ends the encoder by itself, as asked: that is no interruption.
        if (m_request.timeLimitSeconds > 0 && m_video->ExitCode() == 0) {
            ButtonStopClick();
            return;
        }
        m_failed = true;
        ButtonStopClick();
        m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"),
                           TranslateQ("Screen capture interrupted!"));
    }
}

void RecordingEngine::checkWhereTheRecordingGoes() {
    if (!m_throughPiece) {
        // The encoder writes on into a file that no longer has a name: nothing of it can be
        // saved, and every further second is lost as well.
        if (QFileInfo::exists(m_request.outputFolder))
            return;
        m_failed = true;
        ButtonStopClick();
        m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"),
                           TranslateQ("The output folder was deleted during the recording:") +
                               "\r" + m_request.outputFolder + "\r\r" +
                               TranslateQ("The recording in it is lost."));
        return;
    }
    // The final file is made from the pieces at STOP and needs about their room once more.
    const std::int64_t pieceBytes = std::max<std::int64_t>(QFileInfo(m_videoFile).size(), 0);
    const std::int64_t freeForOutput = freeBytes(m_request.outputFolder);
    const QString piecesFolder = m_pieces ? m_pieces->path() : m_piecesRoot;
    if (RoomToGoOn(freeBytes(piecesFolder), freeForOutput, pieceBytes))
        return;
    // The folder the user knows, unless only the pieces' disk is short.
    const QString folder =
        RoomToGoOn(-1, freeForOutput, pieceBytes) ? piecesFolder : m_request.outputFolder;
    ButtonStopClick();
    m_host.showMessage(MessageIcon::Warning, TranslateQ("WARNING"),
                       TranslateQ("Not enough free disk space for the recording:") + "\r" + folder +
                           "\r\r" +
                           TranslateQ("The recording was stopped so that it can still be saved."));
}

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

QString RecordingEngine::VideoKaydiBasla(const QString& basefilename) {
    const RecordingRequest& r = m_request;
    // A piece has the extension of the container it is captured in.
    const std::string format =
        basefilename == QStringLiteral("video") ? PieceExtension(utf8(r.format)) : utf8(r.format);
    const bool piece = basefilename == QStringLiteral("video") && m_pieces;
    // Before any file is claimed: the desktop may decline to share its screen.
    std::optional<FramePipeInput> framePipe;
    if (HostPlatform == Platform::Linux && m_phase != RecordingPhase::Initializing) {
        switch (sessionBackEnd(m_captureDisplay)) {
        case ScreenBackEnd::Portal:
            framePipe = startScreenCast();
            break;
        case ScreenBackEnd::None:
            throw std::runtime_error(utf8(TranslateQ(
                "No display to record: neither a Wayland nor an X11 session was found.")));
        case ScreenBackEnd::X11Grab:
            break;
        }
    }
    const QString folder = piece ? m_pieces->path() + QChar(HostPathSeparator) : m_dataFolder;
    const std::string wanted =
        VideoOutputPath(false, utf8(folder), utf8(r.outputFolder), utf8(basefilename), format);
    // The final file's name is claimed; a piece's folder and the probe's are ours alone.
    const std::string path = piece || m_phase == RecordingPhase::Initializing
                                 ? MakeUniqueFileName(wanted)
                                 : utf8(ClaimFileName(wanted));

    VideoCommandInput in;
    in.platform = HostPlatform;
    in.pointer = r.pointer;
    in.area = r.area;
    in.region = r.region;
    in.monitor = r.monitor;
    in.encoder = r.encoder;
    in.x11Display = utf8(m_captureDisplay);
    in.outputPath = path;
    in.durationSeconds = r.timeLimitSeconds;
    // After a pause the limit counts what the stretches before have recorded.
    if (r.timeLimitSeconds > 0 && !m_stretches.empty())
        in.durationMs =
            static_cast<int>(std::max<qint64>(1, r.timeLimitSeconds * 1000LL - m_elapsedBeforeMs));
    in.framePipe = framePipe;
    in.frameRate = CaptureRate(utf8(r.format), r.frameRate);
    in.quality = r.quality;
    in.desktopPixels = DesktopPixels(platform::monitors());
    const std::int64_t slow = m_phase == RecordingPhase::Initializing ? 0 : m_host.slowPixelRate();
    in.speedSteps = slow > 0 && PixelRate(in) >= slow ? 1 : 0;
    m_pixelRate = r.encoder == EncoderChoice::Software ? PixelRate(in) : 0;
    m_fallingBehind = false;
    setState([](ControlState& s) { s.fallingBehind = false; });
    if (r.pointer == PointerOption::Highlight)
        m_host.openHighlightOverlay();
    if (framePipe) {
        m_video->setPassedDescriptor(m_screenCastInput);
        try {
            startCommand(*m_video, VideoCaptureCommand(in));
        } catch (...) {
            m_video->setPassedDescriptor(-1);
            throw;
        }
        m_video->setPassedDescriptor(-1);
        m_screenCast->feed();
    } else {
        startCommand(*m_video, VideoCaptureCommand(in));
    }
    return fromUtf8(path);
}

FramePipeInput RecordingEngine::startScreenCast() {
    endScreenCast();
    m_screenCast = platform::createScreenCast();
    if (!m_screenCast)
        throw std::runtime_error(utf8(
            TranslateQ("No display to record: neither a Wayland nor an X11 session was found.")));
    const RecordingRequest& r = m_request;
    platform::ScreenCastRequest ask;
    ask.cursor = r.pointer != PointerOption::NoPointer;
    ask.restoreToken = utf8(m_host.screenCastToken());
    ask.framesPerSecond = CaptureRate(utf8(r.format), r.frameRate);
    if (r.area == CaptureAreaChoice::Region) {
        // The shared screen is one monitor; the region is measured from its corner.
        const CaptureRegion area = EvenCaptureSize(r.region);
        ask.cropLeft = area.Left - r.monitor.Left;
        ask.cropTop = area.Top - r.monitor.Top;
        ask.cropWidth = area.Width;
        ask.cropHeight = area.Height;
    }
    const platform::ScreenCastStart started = m_screenCast->start(ask);
    switch (started.failure) {
    case platform::ScreenCastFailure::None:
        break;
    case platform::ScreenCastFailure::Unavailable:
        endScreenCast();
        throw std::runtime_error(
            utf8(TranslateQ("This Wayland desktop offers no screen sharing. It needs "
                            "xdg-desktop-portal with the portal of the desktop (GNOME, KDE or "
                            "wlroots).") +
                 "\r\r" + fromUtf8(started.detail)));
    case platform::ScreenCastFailure::Refused:
        endScreenCast();
        throw std::runtime_error(
            utf8(TranslateQ("Screen sharing was declined, so nothing was recorded.")));
    case platform::ScreenCastFailure::Failed:
        endScreenCast();
        throw std::runtime_error(utf8(TranslateQ("The shared screen could not be recorded:") +
                                      "\r" + fromUtf8(started.detail)));
    }
    if (!started.restoreToken.empty())
        m_host.keepScreenCastToken(fromUtf8(started.restoreToken));
    m_screenCastInput = started.encoderInput;
    FramePipeInput pipe;
    pipe.width = started.width;
    pipe.height = started.height;
    pipe.pixelFormat = started.pixelFormat;
    return pipe;
}

void RecordingEngine::endScreenCast() {
    if (m_screenCast)
        m_screenCast->stop();
    m_screenCast.reset();
    m_screenCastInput = -1;
}

void RecordingEngine::SesKaydiBasla() {
    // Each stretch of a paused recording has pieces of its own.
    const QString stretchSuffix =
        m_stretches.empty() ? QString() : QStringLiteral("-%1").arg(m_stretches.size() + 1);
    m_sysAudioFile.clear();
    m_micFile.clear();
    m_FSystemAudioSaving = false;
    if (m_request.systemAudio) {
        m_FSystemAudioSaving = true;
        m_sysAudioFile = m_pieces->file(QStringLiteral("sysaudio") + stretchSuffix + ".wav");
        if (m_systemAudio) {
            try {
                m_systemAudio->start(m_sysAudioFile, [this] {
                    m_FSystemAudioSaving = false;
                    setState([](ControlState& s) { s.systemAudioRunning = false; });
                    checkPauseClosed();
                });
            } catch (...) {
                // Nothing captures, so nothing will say it has finished.
                m_FSystemAudioSaving = false;
                throw;
            }
            setState([](ControlState& s) { s.systemAudioRunning = true; });
        } else {
            // No capture back end: the piece will be missing and finalisation says so.
            m_FSystemAudioSaving = false;
        }
    }
    if (m_request.microphoneIndex > 0) {
        m_micFile = m_pieces->file(QStringLiteral("audio") + stretchSuffix + ".mp3");
        startCommand(*m_audio, MicrophoneCommand(HostPlatform, utf8(m_request.microphoneName),
                                                 utf8(m_micFile)));
    }
}

void RecordingEngine::VideoKaydiBitir() {
    // An encoder that reads its frames from a pipe takes no keys: the end of the frames ends it,
    // as "q" would.
    endScreenCast();
    try {
        m_video->SendLine(QStringLiteral("q"), true);
    } catch (const RunnerError&) {
    }
    m_host.closeHighlightOverlays();
}

void RecordingEngine::SesKaydiBitir() {
    if (m_request.systemAudio && m_systemAudio && m_FSystemAudioSaving)
        m_systemAudio->stop();
    if (m_request.microphoneIndex <= 0)
        return;
    // The sound server takes a moment to open the microphone, and what it holds by then is
    // written only after the encoder's first progress: a quit before that loses all of it (a
    // short stretch of a paused recording would have none). The stop's bound still applies.
    if (m_audio->IsRunning() && m_micMs <= 0) {
        m_micQuitDeferred = true;
        return;
    }
    try {
        m_audio->SendLine(QStringLiteral("q"), true);
    } catch (const RunnerError&) {
    }
}

void RecordingEngine::MergeVideoAudio(const QString& video, const QString& mic, const QString& sys,
                                      const QString& output) {
    enter(RecordingPhase::Merging);
    setState([](ControlState& s) { showStatus(s, Status::Saving); });
    m_mergeOutput = MergeOutputReader{};
    m_mergeHasAudio = !mic.isEmpty() || !sys.isEmpty();
    try {
        // Sound and picture line up where every piece's start is known.
        AudioOffsets offsets;
        const qint64 sysStartUs = m_sysStartUs;
        offsets.known = m_videoStartUs > 0 && (mic.isEmpty() || m_micStartUs > 0) &&
                        (sys.isEmpty() || sysStartUs > 0);
        offsets.mic = static_cast<double>(m_micStartUs - m_videoStartUs) / 1e6;
        offsets.sys = static_cast<double>(sysStartUs - m_videoStartUs) / 1e6;
        // The picture decides the length; the sound is fitted to it.
        offsets.videoSeconds = m_videoMs > 0 ? static_cast<double>(m_videoMs) / 1000.0 : 0.0;
        if (!sys.isEmpty())
            offsets.sysChannels = m_recovering    ? readWaveContents(sys).channels
                                  : m_systemAudio ? m_systemAudio->channels()
                                                  : 0;
        startCommand(*m_merge, MergeCommand(utf8(video), utf8(mic), utf8(sys), utf8(output),
                                            HostPlatform, offsets));
    } catch (const std::exception& e) {
        // Nothing runs that would end the merge: the recording ends here and its pieces stay
        // (a file waiting for its rewrite is final as it stands).
        reportError(fromUtf8(e.what()));
        settle();
        NormaleDon();
        finishRecording(m_rewriteAtStop ? m_videoFile : QString(), m_rewriteAtStop && !m_failed);
    }
}

void RecordingEngine::TimerMergeTimer() {
    if (m_measure->IsRunning() && m_measureClock.hasExpired(MeasureBoundMs))
        m_measure->kill();
    if (m_video->IsRunning() || m_audio->IsRunning() || m_measure->IsRunning() ||
        m_FSystemAudioSaving || m_joining)
        return;
    // A paused recording's stretches are joined; the timer keeps bounding the measurements.
    if (!m_stretches.empty()) {
        startJoin();
        return;
    }
    m_timerMerge.stop();
    if (!m_recovering && m_systemAudio && m_request.systemAudio)
        m_sysStartUs = m_systemAudio->firstSampleTimeUs();
    if (m_framesSeen == 0 && fileExists(m_videoFile)) {
        m_discardPieces = true;
        settle();
        NormaleDon();
        endWithoutPicture();
        return;
    }
    if (!fileExists(m_videoFile)) {
        settle();
        NormaleDon();
        // After a failure the user has been told already; the missing file is its consequence.
        if (!m_failed)
            m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"),
                               TranslateQ("Video file error!"));
        finishRecording(QString(), false);
        return;
    }
    if (!m_outputFolderWritable) {
        settle();
        NormaleDon();
        m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"),
                           TranslateQ("Saving the recording failed!") + "\r\r" +
                               TranslateQ("The output folder cannot be written:") + "\r" +
                               m_request.outputFolder + "\r\r" + keptPiecesText());
        finishRecording(QString(), false);
        return;
    }
    // A wanted sound piece that is missing or empty is left out of the merge: the picture still
    // becomes the final file, and the user is told once the merge has ended.
    const bool sysMissing =
        m_request.audioWanted() && m_request.systemAudio && !pieceWritten(m_sysAudioFile);
    // A microphone encoder that said it wrote nothing leaves only a header, which no merge reads.
    const bool micMissing = m_request.audioWanted() && m_request.microphoneIndex > 0 &&
                            (!pieceWritten(m_micFile) || m_micMs == 0);
    m_audioPieceMissing = sysMissing || micMissing;
    try {
        m_outputFile = claimOutputFile();
    } catch (const std::exception& e) {
        // The pieces stay; nothing is merged over a name we can't make.
        settle();
        NormaleDon();
        if (!m_failed)
            m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"),
                               piecesKeptMessage() + "\r\r" + fromUtf8(e.what()));
        finishRecording(QString(), false);
        return;
    }
    MergeVideoAudio(m_videoFile, micMissing ? QString() : m_micFile,
                    sysMissing ? QString() : m_sysAudioFile, m_outputFile);
}

void RecordingEngine::startJoin() {
    if (!m_recovering && m_systemAudio && m_request.systemAudio) {
        m_sysStartUs = m_systemAudio->firstSampleTimeUs();
        m_sysSeconds = m_systemAudio->capturedSeconds();
        m_sysChannels = m_systemAudio->channels();
    }
    m_joinSources = m_stretches;
    RecordedStretch last;
    // Stopped while paused: the last stretch ends where the pause began.
    last.pieces = {m_videoFile,  m_micFile,    m_sysAudioFile, m_videoStartUs,
                   m_micStartUs, m_sysStartUs, m_pausedAtUs};
    last.micMs = m_micMs;
    last.sysSeconds = m_sysSeconds;
    last.sysChannels = m_sysChannels;
    m_joinSources.push_back(last);
    m_join.clear();
    m_joinMeasured = 0;
    m_joining = true;
    measureNextStretch();
}

void RecordingEngine::measureNextStretch() {
    const bool wantSound = m_request.audioWanted();
    if (m_joinMeasured > 0) {
        // The picture the measurement just read through.
        const RecordedStretch& src = m_joinSources[m_joinMeasured - 1];
        double seconds =
            m_timing.seconds(1.0 / CaptureRate(utf8(m_request.format), m_request.frameRate));
        if (m_timing.packets() > 0 && seconds > 0) {
            JoinStretch j;
            const double wanted =
                src.pieces.endUs > 0 && src.pieces.videoStartUs > 0
                    ? static_cast<double>(src.pieces.endUs - src.pieces.videoStartUs) / 1e6
                    : 0.0;
            if (wanted > 0 && wanted < seconds) {
                seconds = wanted;
                j.outpoint = m_timing.firstSeconds() + wanted;
            }
            j.video = utf8(src.pieces.videoFile);
            const WaveContents wave = m_recovering && pieceWritten(src.pieces.sysAudioFile)
                                          ? readWaveContents(src.pieces.sysAudioFile)
                                          : WaveContents{src.sysChannels, src.sysSeconds};
            if (wantSound && m_request.microphoneIndex > 0 && pieceWritten(src.pieces.micFile) &&
                src.micMs != 0)
                j.mic = utf8(src.pieces.micFile);
            if (wantSound && m_request.systemAudio && pieceWritten(src.pieces.sysAudioFile) &&
                wave.seconds != 0)
                j.sys = utf8(src.pieces.sysAudioFile);
            const qint64 v = src.pieces.videoStartUs;
            j.offsets.known = v > 0 && (j.mic.empty() || src.pieces.micStartUs > 0) &&
                              (j.sys.empty() || src.pieces.sysStartUs > 0);
            j.offsets.mic = static_cast<double>(src.pieces.micStartUs - v) / 1e6;
            j.offsets.sys = static_cast<double>(src.pieces.sysStartUs - v) / 1e6;
            j.offsets.videoSeconds = seconds;
            j.offsets.sysChannels = wave.channels;
            m_join.push_back(j);
        }
    }
    while (m_joinMeasured < m_joinSources.size()) {
        const QString video = m_joinSources[m_joinMeasured++].pieces.videoFile;
        if (!pieceWritten(video))
            continue;
        m_timing = PieceTimingReader{};
        try {
            m_measureClock.start();
            startCommand(*m_measure, PieceTimingCommand(utf8(video), HostPlatform));
            return;
        } catch (const std::exception&) {
            // Not measured: that stretch can't be placed, the others still can.
        }
    }
    runJoin();
}

void RecordingEngine::runJoin() {
    m_timerMerge.stop();
    if (m_join.empty()) {
        m_joining = false;
        m_discardPieces = m_joinInto.isEmpty();
        settle();
        NormaleDon();
        endWithoutPicture();
        return;
    }
    const auto fail = [this](const QString& text) {
        m_joining = false;
        settle();
        NormaleDon();
        if (!m_failed)
            m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"), text);
        finishRecording(QString(), false);
    };
    if (!m_outputFolderWritable) {
        fail(TranslateQ("Saving the recording failed!") + "\r\r" +
             TranslateQ("The output folder cannot be written:") + "\r" + m_request.outputFolder +
             "\r\r" + keptPiecesText());
        return;
    }
    try {
        m_outputFile = m_joinInto.isEmpty() ? claimOutputFile()
                                            : ClaimFileName(RewriteFileName(utf8(m_joinInto)));
    } catch (const std::exception& e) {
        fail(piecesKeptMessage() + "\r\r" + fromUtf8(e.what()));
        return;
    }
    const QString list = m_pieces->file(QStringLiteral("stretches.ffconcat"));
    QFile listFile(list);
    if (!listFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        listFile.write(QByteArray::fromStdString(JoinList(m_join))) < 0 || !listFile.flush()) {
        QFile::remove(m_outputFile);
        fail(piecesKeptMessage() + "\r\r" + listFile.errorString());
        return;
    }
    listFile.close();
    const bool withSound =
        m_request.audioWanted() && std::any_of(m_join.begin(), m_join.end(), [](const auto& j) {
            return !j.mic.empty() || !j.sys.empty();
        });
    enter(RecordingPhase::Merging);
    setState([](ControlState& s) { showStatus(s, Status::Saving); });
    m_mergeOutput = MergeOutputReader{};
    m_mergeHasAudio = withSound;
    try {
        startCommand(*m_merge,
                     JoinCommand(utf8(list), m_join, withSound, utf8(m_outputFile), HostPlatform));
    } catch (const std::exception& e) {
        QFile::remove(m_outputFile);
        fail(piecesKeptMessage() + "\r\r" + fromUtf8(e.what()));
    }
}

// The file counts only when the encoder succeeded and wrote what it was given; a file that
// merely exists may be cut short or lack the sound.
bool RecordingEngine::mergeWroteEverything() const {
    return m_merge->ExitCode() == 0 && fileExists(m_outputFile) && m_mergeOutput.video() &&
           (!m_mergeHasAudio || m_mergeOutput.audio());
}

void RecordingEngine::failKeepingPieces() {
    QFile::remove(m_outputFile);
    settle();
    NormaleDon();
    if (!m_failed)
        m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"), piecesKeptMessage());
    finishRecording(QString(), false);
}

void RecordingEngine::joinEnded() {
    m_joining = false;
    if (!mergeWroteEverything() ||
        (!m_joinInto.isEmpty() && !replaceFile(m_outputFile, m_joinInto))) {
        // The pieces stay; the first stretch, where it is the final file, stays as it was.
        failKeepingPieces();
        return;
    }
    if (!m_joinInto.isEmpty())
        m_outputFile = m_joinInto;
    settle();
    NormaleDon();
    // A stretch whose wanted sound never came is silent in the file: said as such.
    const bool soundMissing =
        m_request.audioWanted() && std::any_of(m_join.begin(), m_join.end(), [this](const auto& j) {
            return (m_request.microphoneIndex > 0 && j.mic.empty()) ||
                   (m_request.systemAudio && j.sys.empty());
        });
    if (soundMissing) {
        m_savedIncomplete = true;
        m_host.showMessage(MessageIcon::Warning, TranslateQ("WARNING"),
                           TranslateQ("Part of the recording has no sound: a sound source "
                                      "delivered nothing after a pause."));
    }
    m_videoFile.clear();
    m_micFile.clear();
    m_sysAudioFile.clear();
    m_stretches.clear();
    if (m_pieces) {
        m_pieces->remove();
        m_pieces.reset();
    }
    if (m_failed)
        m_savedIncomplete = true;
    finishRecording(m_outputFile, !m_failed);
}

void RecordingEngine::DosCommandMergeTerminated() {
    if (m_joining) {
        joinEnded();
        return;
    }
    const bool merged = mergeWroteEverything();
    if (m_rewriteAtStop) {
        // The recording already stands under its final name in a form that survives a crash;
        // the rewrite only makes it friendlier to players, so a failed one changes nothing.
        if (merged && replaceFile(m_outputFile, m_videoFile)) {
            m_outputFile = m_videoFile;
        } else {
            QFile::remove(m_outputFile);
            m_outputFile = m_videoFile;
        }
        settle();
        NormaleDon();
        finishRecording(m_videoFile, !m_failed);
        return;
    }
    if (!merged) {
        // The pieces stay; a file under the final name that lacks what it was given would pass
        // for the recording.
        failKeepingPieces();
        return;
    }
    settle();
    NormaleDon();
    reportSoundEndedEarly();
    QFile::remove(m_videoFile);
    if (!m_micFile.isEmpty())
        QFile::remove(m_micFile);
    if (!m_sysAudioFile.isEmpty())
        QFile::remove(m_sysAudioFile);
    // Saved: the folder and its journal go with the pieces.
    if (m_pieces) {
        m_pieces->remove();
        m_pieces.reset();
    }
    if (m_failed)
        m_savedIncomplete = true;
    finishRecording(m_outputFile, !m_failed);
}

void RecordingEngine::reportSoundEndedEarly() {
    // Where each wanted sound piece ends on the picture's timeline; the merge filled the rest
    // with silence. A piece that is missing or empty ended at the start.
    const double pictureSeconds = static_cast<double>(m_videoMs) / 1000.0;
    const auto offsetOf = [this](qint64 startUs) {
        return startUs > 0 && m_videoStartUs > 0
                   ? static_cast<double>(startUs - m_videoStartUs) / 1e6
                   : 0.0;
    };
    struct Piece {
        bool missing;      // never came, or empty
        double endSeconds; // NaN: as long as the picture, as far as is known
        QString text;      // translated, with %1 for the moment it ended
        QString reason;
    };
    const double unknown = std::numeric_limits<double>::quiet_NaN();
    std::vector<Piece> pieces;
    if (m_request.microphoneIndex > 0) {
        const bool missing = !pieceWritten(m_micFile);
        const double end = missing ? 0.0
                           : m_micMs >= 0
                               ? offsetOf(m_micStartUs) + static_cast<double>(m_micMs) / 1000.0
                               : unknown;
        pieces.push_back({missing,
                          end,
                          TranslateQ("The microphone stopped delivering sound at %1; the rest of "
                                     "the recording is silent."),
                          {}});
    }
    if (m_request.systemAudio) {
        // An interrupted recording's capture is gone: its piece tells how much it holds.
        const double captured = m_recovering    ? readWaveContents(m_sysAudioFile).seconds
                                : m_systemAudio ? m_systemAudio->capturedSeconds()
                                                : -1.0;
        const bool missing = !pieceWritten(m_sysAudioFile) || captured == 0.0;
        const double end = missing        ? 0.0
                           : captured > 0 ? offsetOf(m_sysStartUs) + captured
                                          : unknown;
        pieces.push_back(
            {missing, end,
             TranslateQ("The system sound stopped at %1; the rest of the recording is silent."),
             m_systemAudio && !m_recovering ? m_systemAudio->error() : QString()});
    }
    QStringList said;
    for (const Piece& p : pieces) {
        // A piece that never came is always said; one that came, when it ended clearly early.
        const bool early = p.missing || (!std::isnan(p.endSeconds) && m_videoMs > 0 &&
                                         p.endSeconds < pictureSeconds - EarlyEndToleranceSeconds);
        if (!early)
            continue;
        const int at = static_cast<int>(std::max(0.0, p.endSeconds));
        QString text =
            p.text.arg(QStringLiteral("%1:%2").arg(at / 60).arg(at % 60, 2, 10, QLatin1Char('0')));
        if (!p.reason.isEmpty())
            text += "\r(" + p.reason + ")";
        said << text;
    }
    if (said.isEmpty())
        return;
    m_savedIncomplete = true;
    setState([&](ControlState& s) { s.status = said.join(' '); });
    m_host.showMessage(MessageIcon::Warning, TranslateQ("WARNING"), said.join("\r\r"));
}

QStringList RecordingEngine::allPieces() const {
    QStringList pieces;
    for (const RecordedStretch& s : m_stretches)
        for (const QString& piece : {s.pieces.videoFile, s.pieces.micFile, s.pieces.sysAudioFile})
            if (fileExists(piece))
                pieces << QDir::toNativeSeparators(piece);
    for (const QString& piece : {m_videoFile, m_micFile, m_sysAudioFile})
        if (fileExists(piece))
            pieces << QDir::toNativeSeparators(piece);
    return pieces;
}

QString RecordingEngine::keptPiecesText() const {
    return TranslateQ("The recorded pieces are kept in:") + "\r" + allPieces().join("\r");
}

void RecordingEngine::videoEnded() {
    // A file without a single frame (or the empty one of an encoder that failed before writing)
    // is no recording: it goes, and the user hears why unless a failure has been told already.
    if (m_framesSeen == 0 || (m_video->ExitCode() != 0 && QFileInfo(m_videoFile).size() == 0)) {
        QFile::remove(m_videoFile);
        endWithoutPicture();
        return;
    }
    // Without a piece the video file is the final file; it is complete once its encoder ended,
    // or once it has been rewritten for players.
    if (!m_rewriteAtStop || !fileExists(m_videoFile)) {
        // A file that is gone (its folder deleted) is named nowhere as the recording.
        const bool exists = fileExists(m_videoFile);
        finishRecording(exists ? m_videoFile : QString(), exists && !m_failed);
        return;
    }
    try {
        // The rewrite goes to a name of its own beside the file and then takes its place.
        m_outputFile = ClaimFileName(RewriteFileName(utf8(m_videoFile)));
    } catch (const std::exception&) {
        finishRecording(m_videoFile, !m_failed);
        return;
    }
    MergeVideoAudio(m_videoFile, QString(), QString(), m_outputFile);
}

void RecordingEngine::finishRecording(const QString& finalFile, bool ok) {
    m_recovering = false;
    if (m_phase != RecordingPhase::Idle && m_phase != RecordingPhase::Settling)
        settle();
    updateRecordEnabled();
    emit recordingFinished(finalFile, ok);
}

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
    m_micQuitDeferred = false;
    m_joinInto.clear();
    m_joinSources.clear();
    m_join.clear();
    // A previous recording's folder that is still here holds pieces kept after a failure: it is
    // let go of, for the next start to offer.
    m_pieces.reset();
    m_discardPieces = false;
}

void RecordingEngine::endWithoutPicture() {
    if (!m_failed)
        m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"),
                           TranslateQ("No picture was recorded: the recording is empty."));
    finishRecording(QString(), false);
}

QString RecordingEngine::piecesKeptMessage() const {
    return TranslateQ("Saving the recording failed!") + "\r\r" + keptPiecesText();
}

void RecordingEngine::writeJournal() {
    if (!m_pieces || m_recovering)
        return;
    m_journal.earlier.clear();
    for (const RecordedStretch& s : m_stretches)
        m_journal.earlier.push_back(s.pieces);
    m_journal.joinInto = m_joinInto;
    m_journal.pausedAtUs = m_pausedAtUs;
    m_journal.videoFile = m_videoFile;
    m_journal.micFile = m_micFile;
    m_journal.sysAudioFile = m_sysAudioFile;
    m_journal.videoStartUs = m_videoStartUs;
    m_journal.micStartUs = m_micStartUs;
    m_journal.sysStartUs = m_sysStartUs;
    if (m_systemAudio && m_request.systemAudio && m_systemAudio->firstSampleTimeUs() > 0)
        m_journal.sysStartUs = m_systemAudio->firstSampleTimeUs();
    // A journal that can't be written costs only the recovery after a crash; the recording goes
    // on.
    WriteJournal(m_pieces->path(), m_journal);
}

QString RecordingEngine::finalFileName() const {
    // A name that could leave the output folder, or is no name at all, is never used.
    const QString name = m_request.fileName.trimmed();
    if (name.isEmpty() || name == QLatin1String("video") || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')) || name.startsWith(QLatin1Char('.')))
        return QStringLiteral("output");
    return name;
}

QString RecordingEngine::claimOutputFile() {
    return ClaimFileName(VideoOutputPath(
        false, utf8(m_dataFolder), utf8(m_request.outputFolder),
        utf8(m_journal.finalName.isEmpty() ? QStringLiteral("output") : m_journal.finalName),
        utf8(m_request.format)));
}

QString ClaimFileName(const std::string& wanted) {
    // Another recording may pick the same free name at the same moment: the name belongs to
    // whoever creates the file first, and the encoder then writes into that empty file.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString candidate = fromUtf8(MakeUniqueFileName(wanted));
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return candidate;
        if (!QFileInfo::exists(candidate))
            throw std::runtime_error(utf8(TranslateQ("Cannot create the output file:") + "\r" +
                                          QDir::toNativeSeparators(candidate) + "\r\r" +
                                          file.errorString()));
    }
    throw std::runtime_error(utf8(TranslateQ("Cannot create the output file:") + "\r" +
                                  QDir::toNativeSeparators(fromUtf8(wanted))));
}

bool RecordingEngine::recoverRecording(const InterruptedRecording& interrupted) {
    if (m_phase != RecordingPhase::Idle || busy() || !FfmpegMevcutmu())
        return false;
    std::unique_ptr<PieceFolder> folder = PieceFolder::claim(interrupted.folder);
    if (!folder)
        return false;
    resetRecordingFlags();
    m_pieces = std::move(folder);
    m_journal = interrupted.journal;
    m_recovering = true;
    RecordingRequest request;
    request.outputFolder = m_journal.outputFolder;
    request.format = m_journal.format;
    request.microphoneIndex = m_journal.micFile.isEmpty() ? 0 : 1;
    request.microphoneName = m_journal.microphoneName;
    request.systemAudio = !m_journal.sysAudioFile.isEmpty();
    m_request = request;
    m_throughPiece = true;
    m_rewriteAtStop = false;
    m_videoFile = m_journal.videoFile;
    m_micFile = m_journal.micFile;
    m_sysAudioFile = m_journal.sysAudioFile;
    m_videoStartUs = m_journal.videoStartUs;
    m_micStartUs = m_journal.micStartUs;
    m_sysStartUs = m_journal.sysStartUs;
    m_framesSeen = -1; // judged by what the piece holds
    m_joinInto = m_journal.joinInto;
    m_pausedAtUs = m_journal.pausedAtUs;
    for (const JournalStretch& earlier : m_journal.earlier) {
        RecordedStretch stretch;
        stretch.pieces = earlier;
        m_stretches.push_back(stretch);
    }
    // A stretch may lack a piece that another has: the sound wanted is what any of them holds.
    for (const RecordedStretch& stretch : m_stretches) {
        if (!stretch.pieces.micFile.isEmpty())
            m_request.microphoneIndex = 1;
        if (!stretch.pieces.sysAudioFile.isEmpty())
            m_request.systemAudio = true;
    }
    // As after STOP: the pieces are complete, and the merge follows.
    enter(RecordingPhase::Stopping);
    // The output folder may have gone since; it is made again as RECORD would.
    QDir().mkpath(m_request.outputFolder);
    setState([](ControlState& s) {
        s.recordEnabled = false;
        s.busyCursor = true;
        s.status = TranslateQ("Saving to file...");
    });
    // The picture decides the file's length, as after STOP; nothing said it while it was
    // recorded, so the piece is read through first (the merge waits for it).
    if (fileExists(m_videoFile) && m_stretches.empty()) {
        try {
            m_measureClock.start();
            startCommand(*m_measure, PictureLengthCommand(utf8(m_videoFile), HostPlatform));
        } catch (const std::exception&) {
            // Merged without knowing the length: the picture is still never cut.
        }
    }
    m_timerMerge.start();
    return true;
}

void RecordingEngine::discardRecording(const InterruptedRecording& interrupted) {
    if (std::unique_ptr<PieceFolder> folder = PieceFolder::claim(interrupted.folder))
        folder->remove();
}

QString InvalidRegionMessage(const CaptureRegion& r) {
    return TranslateQ("The specified region is not valid!") + "\r\r" +
           QStringLiteral("Left: %1\rTop: %2\rWidth: %3\rHeight: %4")
               .arg(r.Left)
               .arg(r.Top)
               .arg(r.Width)
               .arg(r.Height);
}

void RecordingEngine::noteLostFrames(double share) {
    if (m_fallingBehind || share <= LostFrameLimit || m_phase != RecordingPhase::Recording)
        return;
    m_fallingBehind = true;
    setState([](ControlState& s) { s.fallingBehind = true; });
    // The next recording at this pixel rate or above starts on a faster encoding.
    const std::int64_t slow = m_host.slowPixelRate();
    if (m_pixelRate > 0 && (slow <= 0 || m_pixelRate < slow))
        m_host.keepSlowPixelRate(m_pixelRate);
}

void RecordingEngine::showRegionMessage(const CaptureRegion& checked) {
    m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"), InvalidRegionMessage(checked));
}

void RecordingEngine::DosCommandVideoNewLine(const QString& line, OutputType type) {
    // Whole lines only: the beginning of a line may end inside a number.
    if (m_phase != RecordingPhase::Initializing && type == OutputType::otEntireLine) {
        if (const auto progress = ParseProgressLine(utf8(line))) {
            const std::int64_t frames = ProgressFrames(utf8(line));
            m_framesSeen = std::max(m_framesSeen, frames);
            const int rate = CaptureRate(utf8(m_request.format), m_request.frameRate);
            const qint64 shown = frames > 0 ? frames * 1000 / rate : progress->elapsedMs;
            if (shown >= 0)
                m_stretchElapsedMs = shown;
            // Paused time is not counted: the stretches before add what they recorded.
            emit recordingProgress(shown >= 0 ? m_elapsedBeforeMs + shown : shown,
                                   progress->bytes >= 0 ? m_bytesBefore + progress->bytes
                                                        : progress->bytes);
            noteLostFrames(LostFrameShare(utf8(line), rate));
        }
    }
    if (type == OutputType::otEntireLine && m_videoStartUs < 0) {
        m_videoStartUs = InputStartMicroseconds(utf8(line));
        if (m_videoStartUs >= 0) {
            writeJournal();
            if (m_phase == RecordingPhase::Recording)
                emit stretchStarted(stretchCount(), m_videoStartUs);
        }
    }
    if (type == OutputType::otEntireLine) {
        if (const auto progress = ParseProgressLine(utf8(line));
            progress && progress->elapsedMs > 0)
            m_videoMs = progress->elapsedMs;
    }
    const VideoLineVerdict v = ClassifyVideoLine(utf8(line));
    const bool partial = type == OutputType::otBeginningOfLine;
    // Reacts once per line: a failure seen on the beginning of a line is not handled again
    // when the whole line arrives.
    auto once = [partial](bool hit, bool& reactedOnPartial) {
        // However many pieces a line arrives in, it has one reaction; the whole line closes it.
        const bool react = hit && !reactedOnPartial;
        reactedOnPartial = partial && (reactedOnPartial || hit);
        return react;
    };

    // After a full disk the encoder gives up as well; the user has heard the reason already and
    // is not sent to another encoder.
    if (once(v.conversionFailed, m_reactedOnPartialFailure) && !m_diskFullReported) {
        m_failed = true;
        ButtonStopClick();
        m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"),
                           TranslateQ("Screen capture failed!") + "\r\r" + TranslateQ("Encoding:") +
                               " " + m_host.storedEncodingName() + "\r\r" +
                               TranslateQ("Please try using \"Software Encoding\"."));
    }
    if (once(v.regionInvalid, m_reactedOnPartialRegion)) {
        m_failed = true;
        m_refusedInput = true;
        ButtonStopClick();
        showRegionMessage(GrabbedRegion(m_request));
    }
    // The encoder ends normally after a full disk; the recording must not pass for complete.
    if (once(v.diskFull, m_reactedOnPartialDiskFull) && !m_diskFullReported) {
        m_diskFullReported = true;
        m_failed = true;
        ButtonStopClick();
        m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"),
                           TranslateQ("Screen capture failed!") + "\r\r" +
                               TranslateQ("The disk is full. The recording is incomplete.") + "\r" +
                               m_videoFile);
    }
}

void RecordingEngine::DosCommandVideoTerminated() {
    // Nothing reads the shared screen any more.
    endScreenCast();
    // Without a piece the file is final once its encoder has ended.
    if (m_phase == RecordingPhase::Stopping && !m_throughPiece && !m_videoFile.isEmpty())
        videoEnded();
}

} // namespace brelo
