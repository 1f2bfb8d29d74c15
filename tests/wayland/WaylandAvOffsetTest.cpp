// Sound and picture in step in a recording of a Wayland desktop (tools/with-wayland.sh): a
// native window turns the whole screen white at the instant a click is played into the
// session's speakers, and brelo-record records the shared screen and the system sound. Each
// flash is compared with its click from the moment the desktop says it showed the flash. The
// figures are printed by bench/wayland_av.
#include "recording/RecordingJournal.h"
#include "support/TestEnv.h"
#include "support/WaylandFlash.h"

#include <QDateTime>
#include <QDir>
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

std::optional<RecordingJournal> runningJournal(const std::filesystem::path& cache) {
    const QDir root(
        QString::fromStdString((cache / "brelo-screen-recorder" / "recordings").string()));
    for (const QString& name : root.entryList({"recording-*"}, QDir::Dirs))
        if (const auto j = ReadJournal(root.filePath(name)))
            return j;
    return std::nullopt;
}

TEST(WaylandAvOffset, FlashesAndClicksStayInStep) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        << "runs inside tools/with-wayland.sh";
    ASSERT_TRUE(havePulse()) << "the session's sound server";
    avsync::WaylandFlashAndClick stimulus;
    ASSERT_TRUE(stimulus.ok()) << stimulus.error().toStdString();
    TempDir out, cache;
    QProcess recorder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", QString::fromStdString(cache.path().string()));
    recorder.setProcessEnvironment(env);
    recorder.start(QString::fromStdString((binDir() / "brelo-record").string()),
                   QStringList{"--format", "mkv", "--system-audio", "--output-folder",
                               QString::fromStdString(out.path().string())});
    // Both pieces have their first stamp, and the picture is a second old: the first click
    // follows a silence long enough to be told from it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto j = runningJournal(cache.path());
            return j && j->videoStartUs > 0 && j->sysStartUs > 0 &&
                   QDateTime::currentMSecsSinceEpoch() - j->videoStartUs / 1000 > 1000;
        },
        30000))
        << recorder.readAllStandardError().toStdString();
    std::vector<double> shownLateMs;
    for (int i = 0; i < Flashes; ++i) {
        shownLateMs.push_back(stimulus.flash());
        ASSERT_GE(shownLateMs.back(), 0.0) << "the desktop did not say when it showed the flash";
        // The next flash at another moment within a frame.
        QTest::qWait(900 + QRandomGenerator::global()->bounded(100));
    }
    ::kill(static_cast<pid_t>(recorder.processId()), SIGINT);
    ASSERT_TRUE(recorder.waitForFinished(60000));
    ASSERT_EQ(recorder.exitCode(), 0) << recorder.readAllStandardError().toStdString();
    const QString file = QString::fromUtf8(recorder.readAllStandardOutput()).trimmed();

    const avsync::Offsets o = avsync::MeasureOffsets(
        file, Flashes, QString::fromStdString(out.path().string()), shownLateMs);
    ASSERT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    std::printf("sound minus picture, mean %.1f ms, worst %.1f ms (%zu flashes, %d without "
                "frames close around them); the desktop showed the flashes",
                o.mean(), o.worst(), o.ms.size(), o.unmeasured);
    for (const double ms : shownLateMs)
        std::printf(" %.1f", ms);
    std::printf(" ms after their clicks\n");
    for (const double ms : o.ms)
        EXPECT_NEAR(ms, 0.0, 33.0);
    ASSERT_GE(o.ms.size(), 2U);
    EXPECT_NEAR(o.mean(), 0.0, 15.0);
}

} // namespace
} // namespace brelo
