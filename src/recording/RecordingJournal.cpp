/*
 * Stores a recording's journal as JSON inside its piece folder and reads it back, keeping the
 * piece folders themselves. A piece folder is an owner-only folder with a lock file inside it. The
 * lock is held for as long as its recording runs, so a later start of the program can tell a live
 * folder from an abandoned one. FindInterruptedRecordings tries to claim every folder under the
 * root. Live folders are skipped and dead ones without a journal or a picture are deleted; the
 * rest are returned oldest first, with their locks released again.
 */
#include "recording/RecordingJournal.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>

namespace brelo {

namespace {

// The lock file sits inside the folder it guards, so removeRecursively deletes it along with the
// pieces.
constexpr const char* LockFileName = "lock";
// create names folders with this prefix and FindInterruptedRecordings scans only names that start
// with it, so both depend on this one constant.
constexpr const char* FolderPrefix = "recording-";
// A folder without a journal may be one that another start of the program has just made and
// not yet described; only an older one is left over from a program that died at once.
constexpr qint64 UndescribedAgeSeconds = 60;

// The execute bit is needed to enter a directory, so this gives the owner full use of the folder
// and gives nobody else anything.
constexpr QFileDevice::Permissions OwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// A missing or non-number value becomes -1, the journal's "unknown". Microsecond stamps round-trip
// through a JSON double exactly, since a double holds integers exactly up to 2^53.
qint64 stamp(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? static_cast<qint64>(v.toDouble()) : -1;
}

// An empty file counts as holding no picture, the same rule as pieceWritten.
bool holdsData(const QString& file) {
    return !file.isEmpty() && QFileInfo(file).isFile() && QFileInfo(file).size() > 0;
}

} // namespace

QByteArray JournalToJson(const RecordingJournal& j) {
    QJsonObject o;
    // Written with milliseconds and read back with the same format, so the value round-trips.
    o["started"] = j.started.toString(Qt::ISODateWithMs);
    o["video"] = j.videoFile;
    o["microphone"] = j.micFile;
    o["systemAudio"] = j.sysAudioFile;
    o["videoStartUs"] = static_cast<double>(j.videoStartUs);
    o["microphoneStartUs"] = static_cast<double>(j.micStartUs);
    o["systemAudioStartUs"] = static_cast<double>(j.sysStartUs);
    o["outputFolder"] = j.outputFolder;
    o["format"] = j.format;
    o["finalName"] = j.finalName;
    o["microphoneName"] = j.microphoneName;
    o["systemAudioWanted"] = j.systemAudio;
    // Optional keys are left out when unset, and the reader's defaults restore them: no array
    // gives no stretches, and a missing pausedAtUs gives -1. A pausedAtUs of 0 therefore also
    // comes back as -1.
    if (!j.earlier.isEmpty()) {
        QJsonArray earlier;
        for (const JournalStretch& s : j.earlier) {
            QJsonObject e;
            e["video"] = s.videoFile;
            e["microphone"] = s.micFile;
            e["systemAudio"] = s.sysAudioFile;
            e["videoStartUs"] = static_cast<double>(s.videoStartUs);
            e["microphoneStartUs"] = static_cast<double>(s.micStartUs);
            e["systemAudioStartUs"] = static_cast<double>(s.sysStartUs);
            e["endUs"] = static_cast<double>(s.endUs);
            earlier.append(e);
        }
        o["earlierStretches"] = earlier;
    }
    if (!j.joinInto.isEmpty())
        o["joinInto"] = j.joinInto;
    if (j.pausedAtUs > 0)
        o["pausedAtUs"] = static_cast<double>(j.pausedAtUs);
    return QJsonDocument(o).toJson();
}

std::optional<RecordingJournal> JournalFromJson(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    RecordingJournal j;
    j.started = QDateTime::fromString(o.value("started").toString(), Qt::ISODateWithMs);
    j.videoFile = o.value("video").toString();
    j.micFile = o.value("microphone").toString();
    j.sysAudioFile = o.value("systemAudio").toString();
    j.videoStartUs = stamp(o, "videoStartUs");
    j.micStartUs = stamp(o, "microphoneStartUs");
    j.sysStartUs = stamp(o, "systemAudioStartUs");
    j.outputFolder = o.value("outputFolder").toString();
    j.format = o.value("format").toString();
    j.finalName = o.value("finalName").toString();
    j.microphoneName = o.value("microphoneName").toString();
    // A missing key reads as false.
    j.systemAudio = o.value("systemAudioWanted").toBool();
    for (const QJsonValue& v : o.value("earlierStretches").toArray()) {
        const QJsonObject e = v.toObject();
        JournalStretch s;
        s.videoFile = e.value("video").toString();
        s.micFile = e.value("microphone").toString();
        s.sysAudioFile = e.value("systemAudio").toString();
        s.videoStartUs = stamp(e, "videoStartUs");
        s.micStartUs = stamp(e, "microphoneStartUs");
        s.sysStartUs = stamp(e, "systemAudioStartUs");
        s.endUs = stamp(e, "endUs");
        j.earlier.push_back(s);
    }
    j.joinInto = o.value("joinInto").toString();
    j.pausedAtUs = stamp(o, "pausedAtUs");
    // Without these four fields the journal counts as unreadable, and the scan then treats its
    // folder as undescribed.
    if (j.videoFile.isEmpty() || j.outputFolder.isEmpty() || j.format.isEmpty() ||
        j.finalName.isEmpty())
        return std::nullopt;
    return j;
}

bool WriteJournal(const QString& folder, const RecordingJournal& journal) {
    // QSaveFile writes to a temporary file and renames it on commit; after a failed write, commit
    // returns false and the old journal is left in place.
    QSaveFile file(QDir(folder).filePath(QLatin1String(JournalFileName)));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(JournalToJson(journal));
    return file.commit();
}

std::optional<RecordingJournal> ReadJournal(const QString& folder) {
    QFile file(QDir(folder).filePath(QLatin1String(JournalFileName)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return JournalFromJson(file.readAll());
}

QString DefaultPiecesRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/brelo-screen-recorder/recordings");
}

PieceFolder::PieceFolder(QString path) : m_path(std::move(path)) {}

PieceFolder::~PieceFolder() {
    release();
}

bool PieceFolder::lock() {
    m_lock = std::make_unique<QLockFile>(file(QLatin1String(LockFileName)));
    // Held for hours while a recording runs: only a program that is gone lets go of it.
    m_lock->setStaleLockTime(0);
    // A wait of 0 means the call returns at once rather than blocking on another program's lock.
    if (m_lock->tryLock(0))
        return true;
    // Dropping the failed lock object leaves release and the destructor with nothing to unlock.
    m_lock.reset();
    return false;
}

std::unique_ptr<PieceFolder> PieceFolder::create(const QString& root, QString* error) {
    // The root and every recording's folder are this user's alone: nobody else can read the
    // pieces or put a file or a link under their names first.
    if (!QDir().mkpath(root) || !QFile::setPermissions(root, OwnerOnly)) {
        if (error)
            *error = QDir::toNativeSeparators(root);
        return nullptr;
    }
    // QTemporaryDir swaps the XXXXXX for characters that make the name unique, then creates the
    // folder.
    QTemporaryDir made(QDir(root).filePath(QLatin1String(FolderPrefix) + "XXXXXX"));
    if (!made.isValid()) {
        if (error)
            *error = made.errorString();
        return nullptr;
    }
    // Without this, the folder would be deleted as soon as made goes out of scope.
    made.setAutoRemove(false);
    QFile::setPermissions(made.path(), OwnerOnly);
    std::unique_ptr<PieceFolder> folder(new PieceFolder(made.path()));
    // A folder that cannot be locked is deleted at once; error then holds its path.
    if (!folder->lock()) {
        QDir(made.path()).removeRecursively();
        if (error)
            *error = QDir::toNativeSeparators(made.path());
        return nullptr;
    }
    return folder;
}

std::unique_ptr<PieceFolder> PieceFolder::claim(const QString& path) {
    if (!QFileInfo(path).isDir())
        return nullptr;
    std::unique_ptr<PieceFolder> folder(new PieceFolder(path));
    if (!folder->lock())
        return nullptr;
    return folder;
}

QString PieceFolder::file(const QString& name) const {
    return m_path + QLatin1Char('/') + name;
}

void PieceFolder::remove() {
    // A folder that was already removed has an empty path, so a second call does nothing.
    if (m_path.isEmpty())
        return;
    // The lock is released before the delete, so removeRecursively deletes what unlock leaves.
    release();
    QDir(m_path).removeRecursively();
    m_path.clear();
}

void PieceFolder::release() {
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

QList<InterruptedRecording> FindInterruptedRecordings(const QString& root) {
    QList<InterruptedRecording> found;
    // Links are skipped, so nothing reached through a link is claimed or deleted.
    const QFileInfoList folders = QDir(root).entryInfoList({QLatin1String(FolderPrefix) + "*"},
                                                           QDir::Dirs | QDir::NoSymLinks);
    for (const QFileInfo& info : folders) {
        std::unique_ptr<PieceFolder> folder = PieceFolder::claim(info.absoluteFilePath());
        if (!folder)
            continue; // its program records into it now
        const auto journal = ReadJournal(folder->path());
        if (!journal) {
            // Example: a folder last modified 90 s ago is deleted, but one modified 30 s ago is
            // kept, since another start may not have written its journal yet.
            if (info.lastModified().secsTo(QDateTime::currentDateTime()) > UndescribedAgeSeconds)
                folder->remove();
            continue;
        }
        // Without a picture there is nothing to save (a program that died before the first
        // frame).
        const bool anyPicture =
            holdsData(journal->videoFile) ||
            std::any_of(journal->earlier.begin(), journal->earlier.end(),
                        [](const JournalStretch& s) { return holdsData(s.videoFile); });
        if (!anyPicture) {
            folder->remove();
            continue;
        }
        // The PieceFolder is destroyed at the end of this iteration, which releases its lock. A
        // caller must claim the folder again before using it.
        found.push_back({folder->path(), *journal});
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.journal.started < b.journal.started; });
    return found;
}

} // namespace brelo
