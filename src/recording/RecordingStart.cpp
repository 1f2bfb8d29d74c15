// RECORD: the checks before anything starts, the file names, and the encoders' command lines
// started as children (the screen, the shared Wayland screen, the sound).
#include "recording/RecordingEngine.h"
#include "recording/RecordingEngineParts.h"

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

using namespace engine_parts;

namespace {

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

} // namespace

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
    const bool shared = screenShared();
    request.sharedWindow =
        shared && request.area == CaptureAreaChoice::Region && request.sharedWindow;
    if (((request.area == CaptureAreaChoice::Region && !request.sharedWindow) ||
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
        // No program may lay a window over a Wayland desktop's shared screen.
        if (shared && m_request.pointer == PointerOption::Highlight)
            s.status +=
                " " +
                TranslateQ("The pointer cannot be highlighted on Wayland; it is drawn instead.");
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

bool SessionSharesScreen(const QString& captureDisplay) {
    return HostPlatform == Platform::Linux &&
           sessionBackEnd(captureDisplay) == ScreenBackEnd::Portal;
}

bool RecordingEngine::screenShared() const {
    return SessionSharesScreen(m_captureDisplay);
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
    if (r.pointer == PointerOption::Highlight && !framePipe)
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
    // After a pause the share kept from the stretch before goes on, without asking the desktop
    // again; one the user has ended meanwhile is asked for anew.
    if (m_screenCast) {
        const platform::ScreenCastStart next = m_screenCast->nextEncoder();
        if (next.failure == platform::ScreenCastFailure::None)
            return screenCastInput(next);
    }
    endScreenCast();
    m_screenCast = platform::createScreenCast();
    if (!m_screenCast)
        throw std::runtime_error(utf8(
            TranslateQ("No display to record: neither a Wayland nor an X11 session was found.")));
    const RecordingRequest& r = m_request;
    platform::ScreenCastRequest ask;
    ask.cursor = r.pointer != PointerOption::NoPointer;
    ask.window = r.sharedWindow;
    ask.restoreToken = utf8(m_host.screenCastToken());
    ask.framesPerSecond = CaptureRate(utf8(r.format), r.frameRate);
    if (r.area == CaptureAreaChoice::Region && !r.sharedWindow) {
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
    return screenCastInput(started);
}

FramePipeInput RecordingEngine::screenCastInput(const platform::ScreenCastStart& started) {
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

} // namespace brelo
