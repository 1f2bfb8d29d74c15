/*
 * Checks MicrophoneDiscovery's signals and its list: against the real test sound server, against a
 * fixture script whose output and pauses are set through environment variables, and against a
 * program that cannot start. DiscoveryLog turns each signal into a string in the order it arrives,
 * and ScopedEnv sets one variable for the length of a test.
 */
#include "audio/MicrophoneDiscovery.h"
#include "support/TestEnv.h"

#include <QTest>
#include <gtest/gtest.h>

namespace brelo {
namespace {

// What a discovery hands over, in order: "started", "found:SHOWN|SOURCE[|default]", "finished".
class DiscoveryLog {
public:
    explicit DiscoveryLog(MicrophoneDiscovery& d) {
        QObject::connect(&d, &MicrophoneDiscovery::listingStarted, [this] { events << "started"; });
        QObject::connect(&d, &MicrophoneDiscovery::microphoneFound, [this](const Microphone& m) {
            // E.g. a microphone shown as "Old", source "old_mic", the default, is logged as
            // "found:Old|old_mic|default".
            events << "found:" + m.shown + "|" + m.source + (m.isDefault ? "|default" : "");
        });
        QObject::connect(&d, &MicrophoneDiscovery::listingFinished, [this] {
            events << "finished";
            // Counts only the listings that finish, so a test can wait for the first, second and
            // so on.
            ++finished;
        });
    }
    QStringList events;
    int finished = 0;
};

class ScopedEnv {
public:
    // Keeps the pointer and not a copy, so the name must outlive the object, as a literal does;
    // the destructor unsets the variable instead of restoring any earlier value.
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name) { qputenv(name, value); }
    ~ScopedEnv() { qunsetenv(m_name); }

private:
    const char* m_name;
};

QString fakeListing() {
    return QString::fromStdString((test::fixturesDir() / "fake-listing.sh").string());
}

TEST(MicrophoneDiscovery, ListsTheServersMicrophonesButNotItsMonitors) {
    BRELO_NEEDS_HARNESS(test::havePulse(),
                        "needs the private sound server (tools/with-harness.sh)");
    MicrophoneDiscovery discovery;
    DiscoveryLog log(discovery);
    discovery.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.finished == 1; }, 30000));
    // The server's monitor source is not in the list; only the sine source appears, marked as
    // default.
    EXPECT_EQ(log.events, (QStringList{"started", "found:Sine source at 440 Hz|brelo_mic|default",
                                       "finished"}));
    EXPECT_FALSE(discovery.isListing());
}

TEST(MicrophoneDiscovery, ARefreshDuringAListingRunsOneFreshListingAfterIt) {
    test::TempDir dir;
    const QByteArray hold = QByteArray::fromStdString((dir / "held").string());
    const QByteArray runs = QByteArray::fromStdString((dir / "runs").string());
    ScopedEnv holdEnv("BRELO_FAKE_HOLD", hold);
    ScopedEnv logEnv("BRELO_FAKE_LOG", runs);
    ScopedEnv listing("BRELO_FAKE_LISTING",
                      "Auto-detected sources for pulse:\n* old_mic [Old] (none)\n"
                      "  old_speakers.monitor [Monitor of Old] (none)");

    MicrophoneDiscovery discovery(nullptr, Platform::Linux);
    discovery.setProgram(fakeListing());
    DiscoveryLog log(discovery);
    discovery.refresh();
    // Waits until the first listing has reported its one microphone and the hold file exists.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return log.events.size() == 2 && QFile::exists(QString::fromUtf8(hold)); }, 30000));

    // The first listing still runs: the list it built so far stays.
    discovery.refresh();
    // Both refreshes arrive while the first listing runs; the log of runs at the end shows they
    // start only one more run.
    discovery.refresh();
    EXPECT_TRUE(discovery.isListing());
    EXPECT_EQ(log.events, (QStringList{"started", "found:Old|old_mic|default"}));
    EXPECT_EQ(discovery.microphones().size(), 1);

    // A device was plugged in meanwhile: the fresh listing shows it.
    qputenv("BRELO_FAKE_LISTING", "Auto-detected sources for pulse:\n"
                                  "  usb_mic [Ger\xC3\xA4t \xC2\xABStudio\xC2\xBB] (none)\n"
                                  "* old_mic [Old] (none)");
    // The held run is released by a line on its input; it ends without a "finished" of its own,
    // and only the fresh listing's end is counted.
    discovery.DosCommandDeviceList.SendLine("go on", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.finished == 1; }, 30000));
    EXPECT_EQ(log.events,
              (QStringList{"started", "found:Old|old_mic|default", "started",
                           QString::fromUtf8("found:Ger\xC3\xA4t \xC2\xABStudio\xC2\xBB|usb_mic"),
                           "found:Old|old_mic|default", "finished"}));
    // The list holds only the fresh listing's entries, in its order; usb_mic has no "*" and so is
    // not the default.
    EXPECT_EQ(discovery.microphones(),
              (QList<Microphone>{
                  {QString::fromUtf8("Ger\xC3\xA4t \xC2\xABStudio\xC2\xBB"), "usb_mic", false},
                  {"Old", "old_mic", true}}));
    EXPECT_FALSE(discovery.isListing());
    // The fixture writes one line of arguments per run: exactly two runs.
    EXPECT_EQ(test::readBytes(runs.toStdString()),
              "-hide_banner -sources pulse\n-hide_banner -sources pulse\n");
}

TEST(MicrophoneDiscovery, AListingThatCannotStartEndsAndTheNextOneWorks) {
    QStringList reported;
    // Collects errors that nothing else handles; the reporter is cleared at the end so later tests
    // are unaffected.
    ProcessRunner::setUnhandledErrorReporter([&](const QString& m) { reported << m; });
    ScopedEnv listing("BRELO_FAKE_LISTING", "* mic [Mic] (none)");

    MicrophoneDiscovery discovery(nullptr, Platform::Linux);
    DiscoveryLog log(discovery);
    discovery.setProgram("/nonexistent folder/ffmpeg");
    discovery.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.finished == 1; }, 30000));
    // A listing that cannot start still sends "finished" and finds nothing, so waiters do not
    // hang.
    EXPECT_EQ(log.events, (QStringList{"started", "finished"}));
    EXPECT_EQ(reported.size(), 1);
    EXPECT_FALSE(discovery.isListing());

    discovery.setProgram(fakeListing());
    discovery.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.finished == 2; }, 30000));
    // After the failure, the same object lists again once it has a working program.
    EXPECT_EQ(discovery.microphones(), (QList<Microphone>{{"Mic", "mic", true}}));
    ProcessRunner::setUnhandledErrorReporter({});
}

} // namespace
} // namespace brelo
