#pragma once
#include <QDateTime>
#include <QList>
#include <QLockFile>
#include <QString>
#include <memory>
#include <optional>

namespace brelo {

// One stretch of a paused recording that has ended: its pieces, when each began, and when the
// pause was asked for, where the stretch ends (wall clock, microseconds; -1 unknown).
struct JournalStretch {
    QString videoFile;
    QString micFile;
    QString sysAudioFile;
    qint64 videoStartUs = -1;
    qint64 micStartUs = -1;
    qint64 sysStartUs = -1;
    qint64 endUs = -1;

    bool operator==(const JournalStretch&) const = default;
};

// What a recording in progress tells about itself beside its pieces, so that a recording whose
// program died (a crash, a kill, the end of the session) can still be saved at the next start:
// the pieces, when each began, where the file goes and the options it was made with.
struct RecordingJournal {
    QDateTime started; // when RECORD was pressed, local time
    QString videoFile;
    QString micFile;      // empty: no microphone
    QString sysAudioFile; // empty: no system sound
    // Wall-clock time (microseconds) of each piece's first frame or sample; -1 unknown.
    qint64 videoStartUs = -1;
    qint64 micStartUs = -1;
    qint64 sysStartUs = -1;
    QString outputFolder;
    QString format;                               // "MP4", "MKV", ...
    QString finalName = QStringLiteral("output"); // the file's name before the extension
    QString microphoneName;
    bool systemAudio = false;
    // A paused recording: the stretches before the one above, oldest first. The one above is the
    // stretch recorded last (or now).
    QList<JournalStretch> earlier;
    // When the stretch above was paused (wall clock, microseconds); -1 while it records.
    qint64 pausedAtUs = -1;
    // Set when the first stretch was written straight to the final file (a format that needs no
    // piece): the joined stretches take its place.
    QString joinInto;

    bool operator==(const RecordingJournal&) const = default;
};

// The journal's file name inside the recording's folder.
inline constexpr const char* JournalFileName = "recording.json";

QByteArray JournalToJson(const RecordingJournal& journal);
std::optional<RecordingJournal> JournalFromJson(const QByteArray& bytes);

// Writes the journal into the folder in one step: a reader sees the old or the new one whole.
bool WriteJournal(const QString& folder, const RecordingJournal& journal);
std::optional<RecordingJournal> ReadJournal(const QString& folder);

// Where recordings keep their pieces: a folder of this user's own under the cache folder, which
// survives a logout (the runtime folder does not).
QString DefaultPiecesRoot();

// One recording's private folder (mode 0700, a name of its own) under the pieces root, held by a
// lock for as long as the program that records into it lives. Another start of the program
// tells a live recording from an interrupted one by that lock.
class PieceFolder {
public:
    ~PieceFolder();
    PieceFolder(const PieceFolder&) = delete;
    PieceFolder& operator=(const PieceFolder&) = delete;

    // A new, empty folder, locked; nullptr when it can't be made (the reason in error).
    static std::unique_ptr<PieceFolder> create(const QString& root, QString* error = nullptr);
    // An interrupted recording's folder, taken over; nullptr while its program still runs.
    static std::unique_ptr<PieceFolder> claim(const QString& folder);

    const QString& path() const { return m_path; }
    // Folder + name, with the separator.
    QString file(const QString& name) const;
    // Deletes the folder with everything in it.
    void remove();
    // Lets go of the folder: whatever is in it stays, for the next start to find.
    void release();

private:
    explicit PieceFolder(QString path);
    bool lock();
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

struct InterruptedRecording {
    QString folder;
    RecordingJournal journal;
};

// The recordings under root whose program no longer runs and whose video piece holds
// something, oldest first. Folders of an interrupted recording with nothing to save are deleted
// on the way.
QList<InterruptedRecording> FindInterruptedRecordings(const QString& root);

} // namespace brelo
