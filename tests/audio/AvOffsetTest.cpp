// Sound and picture in step in the merged file, on a loaded machine: the whole screen flashes
// at the instant a click is heard, and brelo-record records both. The figures to meet are
// printed by bench/av_offset; this test is generous, yet fails when the sound is shifted by a
// few frames.
#include "recording/RecordingJournal.h"
#include "support/AvStimulus.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

namespace brelo {
namespace {

using namespace brelo::test;

constexpr int Flashes = 4;

// The running recording's journal under the cache folder given to brelo-record.
std::optional<RecordingJournal> runningJournal(const std::filesystem::path& cache) {
    const QDir root(
        QString::fromStdString((cache / "brelo-screen-recorder" / "recordings").string()));
    for (const QString& name : root.entryList({"recording-*"}, QDir::Dirs))
        if (const auto j = ReadJournal(root.filePath(name)))
            return j;
    return std::nullopt;
}

TEST(AvOffset, FlashesAndClicksStayInStepWithTwoBusyProcesses) {
    if (!haveDisplay() || !havePulse())
        GTEST_SKIP() << "needs the private display and sound server (tools/with-harness.sh)";
    struct Case {
        const char* name;
        QStringList sound;
    } const cases[] = {
        {"system sound", {"--system-audio"}},
        {"system sound and microphone", {"--system-audio", "--microphone", "default"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        avsync::FlashAndClick stimulus;
        ASSERT_TRUE(stimulus.ok()) << stimulus.error().toStdString();
        const avsync::BusyProcesses busy(2);
        TempDir out, cache;
        QProcess recorder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CACHE_HOME", QString::fromStdString(cache.path().string()));
        recorder.setProcessEnvironment(env);
        recorder.start(QString::fromStdString((binDir() / "brelo-record").string()),
                       QStringList{"--format", "mkv", "--output-folder",
                                   QString::fromStdString(out.path().string())} +
                           c.sound);
        // Every piece has its first stamp (all of them are recording), and the picture is a
        // second old: the first click follows a silence long enough to be told from it.
        const bool withMicrophone = c.sound.contains("--microphone");
        qint64 firstFrameUs = 0;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto j = runningJournal(cache.path());
                if (j)
                    firstFrameUs = j->videoStartUs;
                return j && j->videoStartUs > 0 && j->sysStartUs > 0 &&
                       (!withMicrophone || j->micStartUs > 0) &&
                       QDateTime::currentMSecsSinceEpoch() - j->videoStartUs / 1000 > 1000;
            },
            30000))
            << recorder.readAllStandardError().toStdString();
        // Each flash is measured against the moments it was made at: on a loaded machine the
        // picture is drawn late now and then.
        std::vector<avsync::FlashDrawn> drawn;
        for (int i = 0; i < Flashes; ++i) {
            drawn.push_back(stimulus.flash());
            // The next flash at another moment within a frame.
            QTest::qWait(900 + QRandomGenerator::global()->bounded(100));
        }
        ::kill(static_cast<pid_t>(recorder.processId()), SIGINT);
        ASSERT_TRUE(recorder.waitForFinished(60000));
        ASSERT_EQ(recorder.exitCode(), 0) << recorder.readAllStandardError().toStdString();
        const QString file = QString::fromUtf8(recorder.readAllStandardOutput()).trimmed();

        const avsync::Offsets o = avsync::MeasureOffsets(
            file, Flashes, QString::fromStdString(out.path().string()), {}, drawn, firstFrameUs);
        for (const avsync::FlashDrawn& d : drawn)
            std::printf("%s: a flash at %.3f s drawn %.1f ms after its click, in %.1f ms\n", c.name,
                        static_cast<double>(d.askedUs - firstFrameUs) / 1e6,
                        static_cast<double>(d.askedUs - d.clickUs) / 1000.0,
                        static_cast<double>(d.doneUs - d.askedUs) / 1000.0);
        ASSERT_TRUE(o.error.isEmpty()) << o.error.toStdString();
        std::printf("%s: sound minus picture, mean %.1f ms, worst %.1f ms (%zu flashes, %d "
                    "without frames close around them)\n",
                    c.name, o.mean(), o.worst(), o.ms.size(), o.unmeasured);
        // Half a frame of the grid and the jitter of a loaded machine's grabber on top of the
        // 33 ms aimed for; a track shifted by a few frames fails.
        for (const double ms : o.outsideMs)
            EXPECT_NEAR(ms, 0.0, 50.0);
        for (const double ms : o.ms)
            EXPECT_NEAR(ms, 0.0, 60.0);
        // A mean needs a few flashes on a steady grid, which a loaded machine does not always
        // grab.
        if (o.ms.size() >= 2) {
            EXPECT_NEAR(o.mean(), 0.0, 30.0);
        }
    }
}

} // namespace
} // namespace brelo
