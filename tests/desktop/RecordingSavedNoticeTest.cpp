// The notice of a saved recording and the way to its folder, on a session bus of this test
// program's own with a notification service and a file manager that the tests put there.
#include "desktop/RecordingSavedNotice.h"
#include "support/DesktopBus.h"
#include "support/StandInRecorder.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace brelo::test {
namespace {

// When this returns, the bus has handled everything the program sent before, and the replies
// to it have been delivered.
void roundTrip() {
    // A synchronous call whose answer is ignored; only the round trip matters. processEvents()
    // then delivers replies already queued.
    QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.DBus"));
    QCoreApplication::processEvents();
}

// A call that waited for an answer would take the bus's time-out, 25 seconds.
constexpr int AtOnceMs = 5000;

class OnTheSessionBus : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty address means the test's own bus never came up, and every test here depends on
        // it.
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not start";
        ASSERT_TRUE(services.bus().isConnected());
        // Records each file instead of opening a file manager, so the tests can check the path.
        notice.showFile = [this](const QString& file) { shownFiles.push_back(file); };
    }

    const QString address = processSessionBus(); // first: before anything connects
    ServiceConnection services{address};
    RecordingSavedNotice notice{platform::desktopNotifier()};
    std::vector<QString> shownFiles;
};

TEST_F(OnTheSessionBus, SavedRecordingIsAnnouncedAndItsActionShowsTheFile) {
    NotificationServer server(services.bus(), {"actions", "body", "body-markup"});
    ASSERT_TRUE(server.registered());
    // The variable is set only around ButtonRecordClick() and removed straight after, so it cannot
    // reach later tests.
    qputenv("BRELO_FAKE_WORKING", "x11grab");
    StandInRecorder r;
    QObject::connect(&r.engine, &RecordingEngine::recordingFinished,
                     [&](const QString& file, bool ok) { notice.recordingFinished(file, ok); });
    r.engine.ButtonRecordClick();
    qunsetenv("BRELO_FAKE_WORKING");
    ASSERT_TRUE(r.engine.recording());
    r.engine.ButtonStopClick();

    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.shown.empty(); }, 10000));
    const QString folder = QString::fromStdString(r.out.path().string());
    const auto& shown = server.shown.front();
    EXPECT_EQ(shown.appName, "Brelo Screen Recorder");
    EXPECT_EQ(shown.summary, "Recording saved");
    // The body is the file name, a line break, then its folder.
    EXPECT_EQ(shown.body, "output.mkv\n" + folder);
    // Finds the key of the action labelled "Open Folder"; an empty key means the notice had no
    // such action.
    const QString key = NotificationServer::actionKey(shown, "Open Folder");
    ASSERT_FALSE(key.isEmpty()) << shown.actions.join(", ").toStdString();

    // Invoking the action as the service would makes the notice hand the full file path to
    // showFile.
    server.invokeAction(shown.id, key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shownFiles.empty(); }, 10000));
    EXPECT_EQ(shownFiles, std::vector<QString>{folder + "/output.mkv"});
    // The recorder reported no messages to its host.
    EXPECT_TRUE(r.host.messages.empty());
}

TEST_F(OnTheSessionBus, FolderNamesAreEscapedOnlyForAServiceThatReadsMarkup) {
    struct Case {
        QStringList capabilities;
        QString body;
    };
    const std::vector<Case> cases = {
        {{"actions", "body", "body-markup"}, "output.mkv\n/clips/Tom &amp; Jerry &lt;2&gt;"},
        {{"actions", "body"}, "output.mkv\n/clips/Tom & Jerry <2>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capabilities.join(' ').toStdString());
        // The server lives only within each iteration, so each case registers a fresh service with
        // its own capabilities.
        NotificationServer server(services.bus(), c.capabilities);
        ASSERT_TRUE(server.registered());
        notice.recordingFinished("/clips/Tom & Jerry <2>/output.mkv", true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !server.shown.empty(); }, 10000));
        // "&", "<" and ">" become entities only when the service lists body-markup.
        EXPECT_EQ(server.shown.front().body, c.body);
    }
}

TEST_F(OnTheSessionBus, OnlyCompleteRecordingsAreAnnounced) {
    NotificationServer server(services.bus(), {"actions", "body"});
    ASSERT_TRUE(server.registered());
    // Any call with an empty path, or with ok false, gives no notice; only the last call has both
    // a path and ok.
    notice.recordingFinished("", false);
    notice.recordingFinished("/clips/incomplete.mp4", false);
    notice.recordingFinished("", true);
    notice.recordingFinished("/clips/complete.mp4", true);
    // Notices go out in order: any before the last would have arrived first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.shown.empty(); }, 10000));
    ASSERT_EQ(server.shown.size(), 1u);
    // The folder is the path up to its last slash: "/clips/complete.mp4" gives "/clips".
    EXPECT_EQ(server.shown.front().body, "complete.mp4\n/clips");
}

TEST_F(OnTheSessionBus, WithoutANotificationServiceNothingWaitsAndNothingShowsLater) {
    QElapsedTimer timer;
    timer.start();
    notice.recordingFinished("/clips/first.mp4", true);
    // Far below the bus's 25-second time-out, so the call did not wait for an answer.
    EXPECT_LT(timer.elapsed(), AtOnceMs);
    roundTrip(); // the bus has answered that there is no such service

    NotificationServer server(services.bus(), {"actions", "body"});
    ASSERT_TRUE(server.registered());
    // A service that appears later gets only this notice; the earlier one was not kept to show
    // later.
    notice.recordingFinished("/clips/second.mp4", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.shown.empty(); }, 10000));
    ASSERT_EQ(server.shown.size(), 1u);
    EXPECT_EQ(server.shown.front().body, "second.mp4\n/clips");
}

TEST_F(OnTheSessionBus, AServiceThatNeverAnswersHoldsNothingUp) {
    NotificationServer server(services.bus(), {"actions", "body"},
                              NotificationServer::Replies::Never);
    ASSERT_TRUE(server.registered());
    QElapsedTimer timer;
    timer.start();
    notice.recordingFinished("/clips/output.mp4", true);
    EXPECT_LT(timer.elapsed(), AtOnceMs);
    // The program goes on handling events while its question is unanswered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.capabilityQueries == 1; }, 10000));
    EXPECT_LT(timer.elapsed(), AtOnceMs);
    EXPECT_TRUE(server.shown.empty());
}

// The tray icon's balloon as the tray will hand it over.
class Balloon : public platform::DesktopNotifier {
public:
    // Keeps every notification handed over and the last action callback, so the test can run that
    // callback.
    std::vector<platform::DesktopNotification> shown;
    std::function<void()> action;
    void notify(const platform::DesktopNotification& n, std::function<void()> onAction) override {
        shown.push_back(n);
        action = std::move(onAction);
    }
};

TEST_F(OnTheSessionBus, TheTrayBalloonTakesTheNoticesWhileTheTrayHasIt) {
    NotificationServer server(services.bus(), {"actions", "body"});
    ASSERT_TRUE(server.registered());
    Balloon balloon;
    // While a balloon is set, notices go to it and not over the bus.
    notice.setTrayBalloon(&balloon);
    notice.recordingFinished("/clips/balloon.mp4", true);
    ASSERT_EQ(balloon.shown.size(), 1u);
    EXPECT_EQ(balloon.shown[0].summary, "Recording saved");
    EXPECT_EQ(balloon.shown[0].body, "balloon.mp4\n/clips");
    EXPECT_EQ(balloon.shown[0].actionLabel, "Open Folder");
    // Running the balloon's action shows the file just as the bus action does.
    balloon.action();
    EXPECT_EQ(shownFiles, std::vector<QString>{"/clips/balloon.mp4"});

    // Setting null hands notices back to the desktop service.
    notice.setTrayBalloon(nullptr);
    notice.recordingFinished("/clips/desktop.mp4", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.shown.empty(); }, 10000));
    ASSERT_EQ(server.shown.size(), 1u);
    EXPECT_EQ(server.shown.front().body, "desktop.mp4\n/clips");
    // The balloon got nothing more after being unset.
    EXPECT_EQ(balloon.shown.size(), 1u);
}

TEST_F(OnTheSessionBus, TheFileManagerShowsTheFileOrElseTheFolderIsOpened) {
    enum class FileManager { Shows, Fails, Missing };
    struct Case {
        const char* what;
        FileManager fileManager;
        bool folderOpened;
    };
    const std::vector<Case> cases = {
        {"a file manager", FileManager::Shows, false},
        {"a file manager that fails", FileManager::Fails, true},
        {"no file manager", FileManager::Missing, true},
    };
    // The space, "&" and "#" must survive the trip as a URL: toLocalFile() has to give back this
    // exact path.
    const QString file = "/clips/Tom & Jerry/output #1.mp4";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<FileManagerServer> server;
        if (c.fileManager != FileManager::Missing) {
            // Show makes the file manager accept the request; Fail makes it answer with an error,
            // which should lead to the folder being opened instead.
            server = std::make_unique<FileManagerServer>(services.bus(),
                                                         c.fileManager == FileManager::Shows
                                                             ? FileManagerServer::Replies::Show
                                                             : FileManagerServer::Replies::Fail);
            ASSERT_TRUE(server->registered());
        }
        std::vector<std::string> opened;
        platform::showFileInFolder(file.toStdString(),
                                   [&](const std::string& folder) { opened.push_back(folder); });
        if (server) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !server->requests.empty(); }, 10000));
            ASSERT_EQ(server->requests.size(), 1u);
            // One request carrying exactly one URL.
            ASSERT_EQ(server->requests[0].size(), 1);
            EXPECT_EQ(QUrl(server->requests[0][0]).toLocalFile(), file);
        }
        if (c.folderOpened) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 10000));
            // The folder handed over is the path up to its last slash.
            EXPECT_EQ(opened, std::vector<std::string>{"/clips/Tom & Jerry"});
        } else {
            // By the time the bus has answered, any call to open the folder would have come, so an
            // empty list is conclusive.
            roundTrip();
            EXPECT_TRUE(opened.empty());
        }
    }
}

} // namespace
} // namespace brelo::test
