// While the encoders run: their lines and what they say, the checks on the way, and STOP with its
// bounded wait for each child.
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

#include <QDateTime>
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

// After the quit request an encoder gets this long to close its file (libx264 needs up to about
// two seconds on a loaded machine), then a termination request, then this much more before it
// is ended by force. A microphone encoder whose source delivers nothing reads neither.
constexpr qint64 QuitGraceMs = 5000;

constexpr qint64 TerminateGraceMs = 3000;

} // namespace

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

void RecordingEngine::endMicrophoneMovedAway() {
    if (!m_micWatch || m_micMovedAtUs > 0 || !m_audio->IsRunning())
        return;
    const qint64 movedAtUs = m_micWatch->movedAtUs();
    if (movedAtUs <= 0)
        return;
    // The piece ends here; the merge leaves out what came after the move, and the user hears
    // from when the microphone is missing: now in the window, at the end in the warning.
    m_micMovedAtUs = movedAtUs;
    try {
        m_audio->SendLine(QStringLiteral("q"), true);
    } catch (const RunnerError&) {
    }
    const double at =
        m_videoStartUs > 0 ? static_cast<double>(movedAtUs - m_videoStartUs) / 1e6 : 0.0;
    setState([&](ControlState& s) { s.status = micMovedText().arg(clockText(at)); });
}

QString RecordingEngine::micMovedText() {
    return TranslateQ("The microphone was unplugged or replaced by another device at %1; from "
                      "then on the recording has no microphone sound.");
}

QString RecordingEngine::clockText(double seconds) {
    const int at = static_cast<int>(std::max(0.0, seconds));
    return QStringLiteral("%1:%2").arg(at / 60).arg(at % 60, 2, 10, QLatin1Char('0'));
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
    // A resumed stretch's encoder starts once the Wayland desktop has shared its screen again
    // (its dialog may wait for the user meanwhile); until then it has no file and cannot have
    // been interrupted.
    if (m_phase == RecordingPhase::Recording && !videoRuns && !m_videoFile.isEmpty()) {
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

void RecordingEngine::VideoKaydiBitir() {
    // An encoder that reads its frames from a pipe takes no keys: the end of the frames ends it,
    // as "q" would. A pause keeps the desktop's share for the next stretch.
    if (m_phase == RecordingPhase::Paused && m_screenCast)
        m_screenCast->endFeed();
    else
        endScreenCast();
    m_host.closeHighlightOverlays();
    // The encoder reads the grabber's first frames (two seconds of them at a GIF's ten a second)
    // to learn their rate before it encodes any, and a quit it reads before it has begun ends it
    // there, throwing them all away: a stretch paused during a slow start kept one frame of its
    // two seconds. So once it has named its first frame, the quit waits for its first progress;
    // the stop's bound still applies.
    if ((m_phase == RecordingPhase::Paused || m_phase == RecordingPhase::Stopping) &&
        m_video->IsRunning() && m_videoStartUs > 0 && m_framesSeen == 0) {
        m_videoQuitDeferred = true;
        return;
    }
    try {
        m_video->SendLine(QStringLiteral("q"), true);
    } catch (const RunnerError&) {
    }
}

void RecordingEngine::SesKaydiBitir() {
    if (m_request.systemAudio && m_systemAudio && m_FSystemAudioSaving)
        m_systemAudio->stop();
    if (m_request.microphoneIndex <= 0)
        return;
    // The quit waits until the encoder has written the sound up to this moment (the stop's
    // bound still applies).
    m_micQuitAtUs = QDateTime::currentMSecsSinceEpoch() * 1000;
    if (m_audio->IsRunning() && !micReachedQuitMoment()) {
        m_micQuitDeferred = true;
        return;
    }
    try {
        m_audio->SendLine(QStringLiteral("q"), true);
    } catch (const RunnerError&) {
    }
}

// The sound server takes a moment to open the microphone, and what it holds by then is written
// only after the encoder's first progress; an encoder held up on a loaded machine reads its
// sound a second or more behind. A quit goes to it at once and ends it where it is: what it had
// not yet read would be lost, a short stretch of a paused recording would have none, and the
// microphone would seem to have stopped delivering early. The piece's start and the quit's
// moment are on the wall clock, as the merge takes them.
bool RecordingEngine::micReachedQuitMoment() const {
    if (m_micMs <= 0)
        return false;
    return m_micStartUs <= 0 || m_micStartUs + m_micMs * 1000 >= m_micQuitAtUs;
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

void RecordingEngine::DosCommandVideoNewLine(const QString& line, OutputType type) {
    // Whole lines only: the beginning of a line may end inside a number.
    if (m_phase != RecordingPhase::Initializing && type == OutputType::otEntireLine) {
        if (const auto progress = ParseProgressLine(utf8(line))) {
            const std::int64_t frames = ProgressFrames(utf8(line));
            m_framesSeen = std::max(m_framesSeen, frames);
            if (m_videoQuitDeferred && m_framesSeen > 0) {
                m_videoQuitDeferred = false;
                try {
                    m_video->SendLine(QStringLiteral("q"), true);
                } catch (const RunnerError&) {
                }
            }
            const int rate = CaptureRate(utf8(m_request.format), m_request.frameRate);
            const qint64 shown = frames > 0 ? frames * 1000 / rate : progress->elapsedMs;
            if (shown >= 0)
                m_stretchElapsedMs = shown;
            // Judged first, so that the line that shows the loss is shown with its note.
            noteLostFrames(LostFrameShare(utf8(line), rate));
            // Paused time is not counted: the stretches before add what they recorded.
            emit recordingProgress(shown >= 0 ? m_elapsedBeforeMs + shown : shown,
                                   progress->bytes >= 0 ? m_bytesBefore + progress->bytes
                                                        : progress->bytes);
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
    // Nothing reads the shared screen any more; a paused recording keeps it for the next
    // stretch.
    if (m_phase != RecordingPhase::Paused)
        endScreenCast();
    // Without a piece the file is final once its encoder has ended.
    if (m_phase == RecordingPhase::Stopping && !m_throughPiece && !m_videoFile.isEmpty())
        videoEnded();
}

} // namespace brelo
