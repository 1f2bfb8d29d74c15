// After STOP: the pieces merged into the final file (or the file rewritten for players), the result
// judged by what it holds, and the outcome told.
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

// Reading a piece through takes about a second for an hour; past this the merge goes on without
// knowing the picture's length.
constexpr qint64 MeasureBoundMs = 60000;

// A sound piece that ends this much before the picture has lost sound, not just its last packet.
constexpr double EarlyEndToleranceSeconds = 1.0;

} // namespace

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
        if (m_micMovedAtUs > 0 && m_micStartUs > 0)
            offsets.micSeconds =
                std::max(0.001, static_cast<double>(m_micMovedAtUs - m_micStartUs) / 1e6);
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
    finishSaved();
}

void RecordingEngine::finishSaved() {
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
        const double end = missing              ? 0.0
                           : m_micMovedAtUs > 0 ? offsetOf(m_micMovedAtUs)
                           : m_micMs >= 0
                               ? offsetOf(m_micStartUs) + static_cast<double>(m_micMs) / 1000.0
                               : unknown;
        pieces.push_back({missing,
                          end,
                          m_micMovedAtUs > 0
                              ? micMovedText()
                              : TranslateQ("The microphone stopped delivering sound at %1; the "
                                           "rest of the recording is silent."),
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
        QString text = p.text.arg(clockText(p.endSeconds));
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

void RecordingEngine::finishRecording(const QString& finalFile, bool ok) {
    m_recovering = false;
    if (m_phase != RecordingPhase::Idle && m_phase != RecordingPhase::Settling)
        settle();
    updateRecordEnabled();
    emit recordingFinished(finalFile, ok);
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

} // namespace brelo
