// The journal that describes a recording's pieces, and the saving of one that an earlier run could
// not finish.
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

} // namespace brelo
