// The output folder and the disks going away under a recording: deleted, made read-only, full.
// The real encoder records the private display through the engine, without a window.
#include "recording/CaptureCommands.h"
#include "recording/ProcessRunner.h"
#include "recording/RecordingEngine.h"
#include "support/StandInRecorder.h"

#include <QProcess>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace brelo::test {
namespace {

// Each test builds a RecordingEngine through the fixture's open(), starts a recording with
// recordASecond(), then breaks the output folder or its disk. It then waits for the
// recordingFinished signal and checks the success flag, the file named and the exact messages the
// host collected. ReadOnlyFolder and SmallDisk undo their change in their destructors, so their
// scopes decide when the folder is usable again. Root is needed for SmallDisk and for the mount
// path of ReadOnlyFolder; without it, ReadOnlyFolder falls back to permission bits and the disk
// test is skipped. q() turns filesystem paths into QString, both for the engine and for building
// expected messages.
QString q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// A folder that refuses new files, also to root (a read-only bind mount of itself); undone
// with the object.
class ReadOnlyFolder {
public:
    // Without root, dropping the owner write bit is enough. Root ignores permission bits, so the
    // folder is bound onto itself and that bind is remounted read-only; m_ok needs both mount
    // calls to succeed.
    explicit ReadOnlyFolder(fs::path folder) : m_folder(std::move(folder)) {
        if (::geteuid() != 0) {
            fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
            m_ok = true;
            return;
        }
        const std::string f = m_folder.string();
        m_mounted = ::mount(f.c_str(), f.c_str(), nullptr, MS_BIND, nullptr) == 0;
        m_ok = m_mounted &&
               ::mount(nullptr, f.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    // If only the bind succeeded, m_mounted is still true, so that bind is undone too. The
    // non-root path sets full owner permissions rather than restoring the earlier ones.
    ~ReadOnlyFolder() {
        if (m_mounted)
            ::umount(m_folder.string().c_str());
        else
            fs::permissions(m_folder, fs::perms::owner_all);
    }
    bool ok() const { return m_ok; }

private:
    fs::path m_folder;
    bool m_mounted = false;
    bool m_ok = false;
};

// A small disk of the test's own (tmpfs), as root only.
class SmallDisk {
public:
    // The tmpfs is mounted over the TempDir's own folder. For non-root or a failed mount, m_ok
    // stays false and the destructor unmounts nothing.
    SmallDisk() {
        m_ok = ::geteuid() == 0 &&
               ::mount("brelo-test", m_dir.path().c_str(), "tmpfs", 0, "size=100m") == 0;
    }
    // This runs before m_dir is destroyed, so the TempDir removes its folder only after the tmpfs
    // is gone.
    ~SmallDisk() {
        if (m_ok)
            ::umount(m_dir.path().c_str());
    }
    bool ok() const { return m_ok; }
    const fs::path& path() const { return m_dir.path(); }
    // Fills the disk until free bytes are left.
    void fillUntil(std::uintmax_t left) {
        // The file is opened for append, so a second fill adds to any filler left over. Each 1 MiB
        // block is flushed so that fs::space sees it. The loop stops once free space is at most
        // left + 1 MiB, and its last write started above that, so free space ends roughly between
        // left and left + 1 MiB. With left = DiskReserveBytes - 2 MiB, it ends 1 to 2 MiB under
        // the reserve.
        std::ofstream filler(m_dir.path() / "filler", std::ios::binary | std::ios::app);
        const std::string block(1 << 20, 'x');
        while (fs::space(m_dir.path()).available > left + block.size())
            filler.write(block.data(), static_cast<std::streamsize>(block.size())).flush();
    }

private:
    TempDir m_dir;
    bool m_ok = false;
};

class OutputFolder : public ::testing::Test {
protected:
    void SetUp() override {
        BRELO_NEEDS_HARNESS(haveDisplay(), "needs the private display (tools/with-harness.sh)");
    }
    // Both connections use the engine as their context object, so they end with it.
    void open(const fs::path& dataFolder, const fs::path& outputFolder, const char* format) {
        engine = std::make_unique<RecordingEngine>(host, q(dataFolder));
        // The pieces on the data folder's disk, where a full disk is made.
        engine->setPiecesRoot(q(dataFolder / "pieces"));
        engine->setCaptureDisplay(qEnvironmentVariable("DISPLAY"));
        host.request.outputFolder = q(outputFolder);
        host.request.format = format;
        // The 320x240 region is what the pieces test later checks as the GIF's width.
        host.request.area = CaptureAreaChoice::Region;
        host.request.region = {0, 0, 320, 240};
        QObject::connect(engine.get(), &RecordingEngine::recordingProgress, engine.get(),
                         [this](qint64 ms, qint64) { recordedMs = ms; });
        QObject::connect(engine.get(), &RecordingEngine::recordingFinished, engine.get(),
                         [this](const QString& file, bool ok) {
                             finished = true;
                             finalFile = file;
                             finishedOk = ok;
                         });
        engine->endProbe();
    }
    // engine is still null when the test stopped before open() was reached.
    void TearDown() override {
        if (engine)
            engine->shutdown();
    }
    // RECORD, and the first second recorded.
    void recordASecond() {
        // On failure, the joined messages show why RECORD was refused.
        engine->ButtonRecordClick();
        ASSERT_TRUE(engine->recording()) << messages().toStdString();
        // Progress signals are delivered only while qWaitFor spins the event loop; the first 1000
        // ms get up to 30 s.
        ASSERT_TRUE(QTest::qWaitFor([&] { return recordedMs >= 1000; }, 30000));
    }
    bool waitForTheEnd() {
        // Returns false if recordingFinished did not arrive within 60 s.
        return QTest::qWaitFor([&] { return finished; }, 60000);
    }
    QString messages() const {
        // Joined with '|' so that a count mismatch prints every message on one line.
        return QStringList(host.messages.begin(), host.messages.end()).join('|');
    }

    TempDir data;
    TempDir out;
    WindowlessHost host;
    std::unique_ptr<RecordingEngine> engine;
    qint64 recordedMs = 0;
    bool finished = false;
    bool finishedOk = false;
    QString finalFile;
};

TEST_F(OutputFolder, DeletedDuringADirectRecordingStopsItAndSaysItIsLost) {
    const fs::path folder = out / "videos";
    open(data.path(), folder, "MKV");
    recordASecond();
    // No stop is clicked: the engine has to notice the missing folder and end the recording
    // itself.
    fs::remove_all(folder);
    ASSERT_TRUE(waitForTheEnd());
    EXPECT_FALSE(finishedOk);
    EXPECT_EQ(finalFile, "") << "a file that does not exist was named";
    ASSERT_EQ(host.messages.size(), 1u) << messages().toStdString();
    EXPECT_EQ(host.messages.front(),
              "ERROR: The output folder was deleted during the recording:\r" + q(folder) +
                  "\r\rThe recording in it is lost.");
    EXPECT_FALSE(engine->videoRunner().IsRunning());
}

TEST_F(OutputFolder, DeletedDuringARecordingInPiecesIsMadeAgainAndTheFileSaved) {
    const fs::path folder = out / "videos";
    open(data.path(), folder, "GIF");
    recordASecond();
    // The folder is gone before stop, and the save is expected to create it again.
    fs::remove_all(folder);
    engine->ButtonStopClick();
    ASSERT_TRUE(waitForTheEnd());
    EXPECT_TRUE(finishedOk) << messages().toStdString();
    EXPECT_EQ(finalFile, q(folder / "output.gif"));
    const MediaInfo m = probeMedia(folder / "output.gif");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    // 320 is the region width set in open().
    EXPECT_EQ(m.width, 320);
    EXPECT_TRUE(host.messages.empty()) << messages().toStdString();
}

TEST_F(OutputFolder, ReadOnlyKeepsThePiecesAndSaysWhy) {
    open(data.path(), out.path(), "GIF");
    {
        // Refused at RECORD, before anything starts.
        ReadOnlyFolder readOnly(out.path());
        ASSERT_TRUE(readOnly.ok());
        engine->ButtonRecordClick();
        EXPECT_FALSE(engine->recording());
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages.front(),
                  "Brelo Screen Recorder: The output folder cannot be written:\r" + q(out.path()));
        // Cleared so the later size check counts only the second message. The scope's end then
        // makes the folder writable again for the recording below.
        host.messages.clear();
    }
    // Made read-only during the recording: the pieces stay, and the message names them.
    recordASecond();
    ReadOnlyFolder readOnly(out.path());
    ASSERT_TRUE(readOnly.ok());
    engine->ButtonStopClick();
    ASSERT_TRUE(waitForTheEnd());
    EXPECT_FALSE(finishedOk);
    ASSERT_EQ(host.messages.size(), 1u) << messages().toStdString();
    // Read after the failed save; it is expected to be the path of the kept piece.
    const QString piece = engine->VideoFile();
    EXPECT_EQ(host.messages.front(),
              "ERROR: Saving the recording failed!\r\rThe output folder cannot be written:\r" +
                  q(out.path()) + "\r\rThe recorded pieces are kept in:\r" + piece);
    EXPECT_TRUE(probeMedia(piece.toStdString()).ok);
    // No partial output is left in the folder.
    EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST_F(OutputFolder, AGifRecordingStopsBeforeTheDiskIsFullAndIsSaved) {
    SmallDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << "mounting a small disk needs root";
    // The pieces and the output share the tmpfs, so filling it squeezes both.
    const fs::path pieces = disk.path() / "data";
    const fs::path folder = disk.path() / "videos";
    fs::create_directories(pieces);
    fs::create_directories(folder);
    open(pieces, folder, "GIF");
    {
        // Too little room from the start: nothing starts.
        disk.fillUntil(DiskReserveBytes - (2 << 20));
        // With free space 1 to 2 MiB under DiskReserveBytes, RECORD is refused before anything
        // starts.
        engine->ButtonRecordClick();
        EXPECT_FALSE(engine->recording());
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages.front(),
                  "Brelo Screen Recorder: Not enough free disk space for the recording:\r" +
                      q(folder));
        host.messages.clear();
        // Removing the filler gives the disk its room back for the second part.
        fs::remove(disk.path() / "filler");
    }
    recordASecond();
    // Another program (or the piece itself) takes the disk's room: the recording stops while
    // the final file still fits.
    disk.fillUntil(DiskReserveBytes - (2 << 20));
    // No stop is clicked here either; the engine is expected to stop on its own once free space
    // falls under the reserve.
    ASSERT_TRUE(waitForTheEnd());
    EXPECT_TRUE(finishedOk) << messages().toStdString();
    ASSERT_EQ(host.messages.size(), 1u) << messages().toStdString();
    EXPECT_EQ(host.messages.front(),
              "WARNING: Not enough free disk space for the recording:\r" + q(folder) +
                  "\r\rThe recording was stopped so that it can still be saved.");
    const MediaInfo m = probeMedia(folder / "output.gif");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    // At least 1 MiB must still be free after the save, because the recording stopped with room to
    // spare.
    EXPECT_GE(fs::space(disk.path()).available, std::uintmax_t{1} << 20);
}

} // namespace
} // namespace brelo::test
