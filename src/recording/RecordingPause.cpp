// Pause and resume: each stretch's pieces closed and kept, a new stretch started, and at STOP every
// stretch measured and the stretches joined.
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
    done.micMovedAtUs = m_micMovedAtUs;
    m_stretches.push_back(done);
    m_elapsedBeforeMs += m_stretchElapsedMs;
    m_bytesBefore += std::max<qint64>(0, QFileInfo(m_videoFile).size());
    m_videoFile.clear();
    m_micFile.clear();
    m_sysAudioFile.clear();
    m_videoMs = m_micMs = -1;
    m_micQuitDeferred = m_videoQuitDeferred = false;
    // The new stretch's encoder has a stream of its own, on the chosen device again.
    m_micWatch.reset();
    m_micMovedAtUs = 0;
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
    last.micMovedAtUs = m_micMovedAtUs;
    m_joinSources.push_back(last);
    m_join.clear();
    m_joinRecordedSeconds.clear();
    m_joinMeasured = 0;
    m_joinRemeasured = false;
    m_joinUnplaced = false;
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
        if (m_timing.packets() <= 0 || seconds <= 0) {
            // Frames were recorded (the encoder named the first one), so the piece holds them:
            // read it once more before the stretch counts as lost to the join.
            if (src.pieces.videoStartUs > 0 && !m_joinRemeasured &&
                startMeasure(src.pieces.videoFile)) {
                m_joinRemeasured = true;
                return;
            }
            m_joinUnplaced = m_joinUnplaced || src.pieces.videoStartUs > 0;
        } else {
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
            if (src.micMovedAtUs > 0 && src.pieces.micStartUs > 0)
                j.offsets.micSeconds = std::max(
                    0.001, static_cast<double>(src.micMovedAtUs - src.pieces.micStartUs) / 1e6);
            m_join.push_back(j);
            m_joinRecordedSeconds.push_back(wanted);
        }
    }
    m_joinRemeasured = false;
    while (m_joinMeasured < m_joinSources.size()) {
        const RecordedStretch& next = m_joinSources[m_joinMeasured++];
        if (!pieceWritten(next.pieces.videoFile))
            continue;
        if (startMeasure(next.pieces.videoFile))
            return;
        m_joinUnplaced = m_joinUnplaced || next.pieces.videoStartUs > 0;
    }
    runJoin();
}

bool RecordingEngine::startMeasure(const QString& video) {
    m_timing = PieceTimingReader{};
    try {
        m_measureClock.start();
        startCommand(*m_measure, PieceTimingCommand(utf8(video), HostPlatform));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void RecordingEngine::runJoin() {
    m_timerMerge.stop();
    if (m_joinUnplaced) {
        // Joining the rest would give a file that passes for the whole recording; the pieces
        // stay, with their journal, for the user and for a later recovery.
        m_joining = false;
        m_outputFile.clear();
        failKeepingPieces();
        return;
    }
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
    // A stretch whose picture stops short of where it was cut (on a busy machine the encoder
    // grabbed nothing in its last moments) holds its last frame until then: its sound stays
    // whole, and the file is as long as the recorder said it recorded. The last stretch has
    // nothing after it to hold the frame for.
    for (std::size_t i = 0; i + 1 < m_join.size(); ++i)
        m_join[i].offsets.videoSeconds =
            std::max(m_join[i].offsets.videoSeconds, m_joinRecordedSeconds[i]);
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
    QStringList said;
    if (soundMissing)
        said << TranslateQ("Part of the recording has no sound: a sound source delivered nothing "
                           "after a pause.");
    // Where a stretch's microphone was moved to another device, on the joined file's timeline.
    double before = 0;
    for (const JoinStretch& j : m_join) {
        if (!j.mic.empty() && j.offsets.micSeconds > 0) {
            said << micMovedText().arg(
                clockText(before + std::max(0.0, j.offsets.mic) + j.offsets.micSeconds));
            break;
        }
        before += j.offsets.videoSeconds;
    }
    if (!said.isEmpty()) {
        m_savedIncomplete = true;
        m_host.showMessage(MessageIcon::Warning, TranslateQ("WARNING"), said.join("\r\r"));
    }
    m_videoFile.clear();
    m_micFile.clear();
    m_sysAudioFile.clear();
    m_stretches.clear();
    finishSaved();
}

} // namespace brelo
