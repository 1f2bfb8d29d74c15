// The description a recording keeps beside its pieces, its private folder, and how another start
// of the program tells an interrupted recording from one that still runs.
#include "recording/RecordingJournal.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace brelo::test {
namespace {

QString qpath(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

unsigned mode(const QString& path) {
    struct stat st {};
    ::stat(path.toLocal8Bit().constData(), &st);
    return st.st_mode & 0777;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

RecordingJournal sampleJournal(const QString& folder) {
    RecordingJournal j;
    j.started = QDateTime(QDate(2026, 12, 13), QTime(16, 40, 5, 120));
    j.videoFile = folder + "/video.mkv";
    j.micFile = folder + "/audio.mp3";
    j.sysAudioFile = folder + "/sysaudio.wav";
    j.videoStartUs = 1765644005120000;
    j.micStartUs = 1765644005180000;
    j.sysStartUs = 1765644005230000;
    j.outputFolder = QString::fromUtf8("/home/ana/Vidéos/\"quoted\" -dash");
    j.format = "MKV";
    j.microphoneName = "alsa_input.usb-Mic_1.analog-stereo";
    j.systemAudio = true;
    // A paused recording's stretches before the current one survive as well.
    j.earlier.push_back({folder + "/video.mkv", folder + "/audio.mp3", folder + "/sysaudio.wav",
                         1765644000000000, 1765644000050000, 1765644000090000, 2033});
    j.earlier.push_back({folder + "/video (2).mkv", {}, {}, 1765644003000000, -1, -1, -1});
    j.pausedAtUs = 1765644009000000;
    return j;
}

// Makes the folder look like one whose program was killed: its lock names a process that has
// ended.
void lockByEndedProcess(const QString& folder) {
    QProcess gone;
    gone.start("true", {});
    ASSERT_TRUE(gone.waitForFinished(10000));
    const qint64 pid = gone.processId() > 0 ? gone.processId() : 999999;
    writeFile(folder + "/lock", QByteArray::number(pid) + "\nbrelo-record\n" +
                                    QSysInfo::machineHostName().toUtf8() + "\n");
}

TEST(RecordingJournal, SurvivesTheRoundTripAndRefusesWhatCannotBeSaved) {
    const RecordingJournal j = sampleJournal("/c/recording-x");
    const auto back = JournalFromJson(JournalToJson(j));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, j);
    EXPECT_FALSE(JournalFromJson("{\"video\": \"/c/v.mkv\"}")); // no folder or format
    EXPECT_FALSE(JournalFromJson("not json"));
    EXPECT_FALSE(JournalFromJson(QByteArray(JournalToJson(j)).chopped(10))); // torn
}

TEST(PieceFolder, EachRecordingGetsAFolderOfItsOwnThatOnlyItsUserCanEnter) {
    TempDir dir;
    const QString root = qpath(dir / "cache" / "recordings");
    auto a = PieceFolder::create(root);
    auto b = PieceFolder::create(root);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->path(), b->path());
    EXPECT_EQ(QFileInfo(a->path()).dir().absolutePath(), QDir(root).absolutePath());
    EXPECT_EQ(mode(root), 0700u);
    EXPECT_EQ(mode(a->path()), 0700u);
    EXPECT_EQ(mode(b->path()), 0700u);
    const QString gone = a->path();
    a->remove();
    EXPECT_FALSE(QFileInfo::exists(gone));
}

TEST(PieceFolder, ARootThatCannotBeMadeIsReported) {
    TempDir dir;
    writeFile(qpath(dir / "file"), "not a folder");
    QString error;
    EXPECT_FALSE(PieceFolder::create(qpath(dir / "file" / "recordings"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(InterruptedRecordings, OnlyThoseWhoseProgramHasEndedAndThatHoldAPictureAreOffered) {
    TempDir dir;
    const QString root = qpath(dir / "recordings");

    // Still recording in this process: left alone.
    auto live = PieceFolder::create(root);
    ASSERT_TRUE(live);
    ASSERT_TRUE(WriteJournal(live->path(), sampleJournal(live->path())));
    writeFile(live->file("video.mkv"), "frames");

    // Interrupted, with a picture: offered.
    auto killed = PieceFolder::create(root);
    ASSERT_TRUE(killed);
    const QString killedPath = killed->path();
    RecordingJournal older = sampleJournal(killedPath);
    older.started = older.started.addSecs(-60);
    ASSERT_TRUE(WriteJournal(killedPath, older));
    writeFile(killed->file("video.mkv"), "frames");
    writeFile(killed->file("audio.mp3"), "sound");
    killed.reset();
    lockByEndedProcess(killedPath);

    // Interrupted before the first frame: nothing to save, so it goes.
    auto empty = PieceFolder::create(root);
    ASSERT_TRUE(empty);
    const QString emptyPath = empty->path();
    ASSERT_TRUE(WriteJournal(emptyPath, sampleJournal(emptyPath)));
    writeFile(empty->file("video.mkv"), "");
    empty.reset();

    const auto found = FindInterruptedRecordings(root);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].folder, killedPath);
    EXPECT_EQ(found[0].journal, older);
    EXPECT_TRUE(QFileInfo::exists(killedPath + "/audio.mp3"));
    EXPECT_FALSE(QFileInfo::exists(emptyPath));
    EXPECT_TRUE(QFileInfo::exists(live->path() + "/video.mkv"));

    // The folder can be taken over once, and while it is taken nobody else is offered it.
    auto taken = PieceFolder::claim(killedPath);
    ASSERT_TRUE(taken);
    EXPECT_FALSE(PieceFolder::claim(killedPath));
    EXPECT_TRUE(FindInterruptedRecordings(root).isEmpty());
    taken->release();
    EXPECT_EQ(FindInterruptedRecordings(root).size(), 1);
}

} // namespace
} // namespace brelo::test
