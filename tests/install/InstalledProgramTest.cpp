// The programs as `cmake --install` lays them out under a prefix of their own, started from there.
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace brelo::test {
namespace {

namespace fs = std::filesystem;

const QString AppId = QStringLiteral(BRELO_APP_ID);

// One installation for all tests of this program: installing is the slow part. With
// BRELO_INSTALLED_PREFIX set (for example to /usr after installing the Debian package) the tests
// check that installation instead.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const QString given = qEnvironmentVariable("BRELO_INSTALLED_PREFIX");
        if (!given.isEmpty()) {
            s_prefix = given.toStdString();
            s_installed = true;
            return;
        }
        s_root = std::make_unique<TempDir>();
        // An ordinary user starts the program from here too.
        fs::permissions(s_root->path(), fs::perms::owner_all | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read |
                                            fs::perms::others_exec);
        s_prefix = s_root->path() / "prefix";
        const RunResult r =
            runProgram("cmake", {"--install", BRELO_BUILD_DIR, "--prefix", prefixText()}, 120000);
        s_installOutput = r.output.toStdString();
        s_installed = r.exitCode == 0;
    }
    static void TearDownTestSuite() { s_root.reset(); }
    void SetUp() override { ASSERT_TRUE(s_installed) << s_installOutput; }

    static fs::path prefix() { return s_prefix; }
    static QString prefixText() { return QString::fromStdString(prefix().string()); }
    static QString installed(const QString& relative) { return prefixText() + "/" + relative; }
    // The folder the programs really live in, whatever library folder name the build chose.
    static fs::path programFolder() {
        return fs::canonical(prefix() / "bin" / "brelo-screen-recorder").parent_path();
    }
    static QString readText(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    static inline std::unique_ptr<TempDir> s_root;
    static inline fs::path s_prefix;
    static inline bool s_installed = false;
    static inline std::string s_installOutput;
};

// Width and height from a PNG file's header.
std::pair<int, int> pngSize(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {0, 0};
    const QByteArray h = f.read(24);
    if (h.size() < 24 || !h.startsWith("\x89PNG"))
        return {0, 0};
    auto be32 = [&](int at) {
        return (uchar(h[at]) << 24) | (uchar(h[at + 1]) << 16) | (uchar(h[at + 2]) << 8) |
               uchar(h[at + 3]);
    };
    return {be32(16), be32(20)};
}

TEST_F(Installed, ProgramsOnThePathRunFromTheirOwnFolderBesideTheirLanguages) {
    for (const char* program : {"brelo-screen-recorder", "brelo-record"}) {
        const fs::path onPath = prefix() / "bin" / program;
        ASSERT_TRUE(fs::is_symlink(onPath)) << onPath;
        // Relative, so that the tree works wherever it is unpacked.
        EXPECT_TRUE(fs::read_symlink(onPath).is_relative()) << fs::read_symlink(onPath);
        EXPECT_EQ(fs::canonical(onPath), programFolder() / program);
        EXPECT_EQ(::access(onPath.c_str(), X_OK), 0) << onPath;
    }
    for (const fs::path& source : fs::directory_iterator(sourceDir() / "resources" / "Languages"))
        EXPECT_EQ(readBytes(programFolder() / "Languages" / source.filename()), readBytes(source))
            << source.filename();
}

TEST_F(Installed, DesktopFindsTheMenuEntryItsProgramAndItsIcon) {
    const QString entry = installed("share/applications/" + AppId + ".desktop");
    const QString text = readText(entry);
    ASSERT_FALSE(text.isEmpty()) << entry.toStdString();
    const auto value = [&](const char* key) {
        return QRegularExpression(QStringLiteral("^%1=(.*)$").arg(key),
                                  QRegularExpression::MultilineOption)
            .match(text)
            .captured(1);
    };
    EXPECT_TRUE(fs::exists(prefix() / "bin" / value("Exec").toStdString())) << text.toStdString();
    EXPECT_EQ(value("Icon"), AppId);
    EXPECT_TRUE(QFile::exists(installed("share/icons/hicolor/scalable/apps/" + AppId + ".svg")));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString png =
            installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + AppId + ".png");
        EXPECT_EQ(pngSize(png), std::make_pair(size, size)) << png.toStdString();
    }
}

// What the desktop's own tools say of the files the software centre and the menu read.
TEST_F(Installed, DesktopFilesPassTheirValidators) {
    const QString metainfo = installed("share/metainfo/" + AppId + ".metainfo.xml");
    const struct {
        QString program;
        QStringList args;
    } checks[] = {
        {"desktop-file-validate", {installed("share/applications/" + AppId + ".desktop")}},
        {"appstreamcli", {"validate", "--no-net", "--explain", metainfo}},
    };
    for (const auto& check : checks) {
        const RunResult r = runProgram(check.program, check.args);
        EXPECT_EQ(r.exitCode, 0) << check.program.toStdString() << ": " << r.output.toStdString();
        EXPECT_FALSE(r.output.contains(
            QRegularExpression("^[EW]:|error|warning", QRegularExpression::MultilineOption)))
            << check.program.toStdString() << ": " << r.output.toStdString();
    }
    const QString info = readText(metainfo);
    EXPECT_TRUE(info.contains("<release version=\"5.2.0.0\"")) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("<screenshot type=\"default\">\\s*<caption>"
                                                 "[^<]+</caption>\\s*<image>https://[^<]+\\.png"
                                                 "</image>")))
        << info.toStdString();
}

// The manual page describes every option the program itself knows.
TEST_F(Installed, ManualPageNamesEveryOptionOfTheRecorder) {
    const RunResult help = runProgram(installed("bin/brelo-record"), {"--help"});
    ASSERT_EQ(help.exitCode, 0) << help.output.toStdString();
    const RunResult page =
        runProgram("gzip", {"-dc", installed("share/man/man1/brelo-record.1.gz")});
    ASSERT_EQ(page.exitCode, 0) << page.output.toStdString();
    QStringList options;
    for (const auto& m : QRegularExpression("--([a-z-]+)").globalMatch(help.output))
        options << m.captured(1);
    ASSERT_GE(options.size(), 8) << help.output.toStdString();
    for (const QString& option : options)
        EXPECT_TRUE(page.output.contains("\\-\\-" + QString(option).replace("-", "\\-")))
            << "--" << option.toStdString() << " is missing from the manual page";
    EXPECT_TRUE(page.output.contains(".SH EXIT STATUS"));
}

TEST_F(Installed, RecorderRecordsFromThePrefix) {
    BRELO_NEEDS_HARNESS(haveDisplay(), "needs the private display (tools/with-harness.sh)");
    TempDir out;
    const RunResult r =
        runProgram(installed("bin/brelo-record"),
                   {"--seconds", "1", "--format", "mkv", "--area", "0,0,320x240", "--output-folder",
                    QString::fromStdString(out.path().string())});
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QString::fromStdString((out.path() / "output.mkv").string())))
        << r.output.toStdString();
    const MediaInfo m = probeMedia(out.path() / "output.mkv");
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    EXPECT_EQ(m.width, 320);
    EXPECT_EQ(m.height, 240);
}

// What the main window showed once the program was ready, as the status probe printed it.
struct ReadyWindow {
    bool ready = false;
    QString status;  // the status line's text
    QString record;  // "enabled" or "disabled", a tab, the RECORD button's caption
    QString printed; // all the probe printed
};

// Starts the installed program with the given locale, waits until RECORD is enabled (start-up
// and the encoder probe are done) and ends it. As an ordinary user when asked, and root runs it.
ReadyWindow startUntilReady(const QString& program, const fs::path& home, const QString& locale,
                            bool asOrdinaryUser) {
    // A copy the ordinary user can read, wherever the build tree lies.
    const fs::path probe = home / "status-probe.so";
    std::error_code copied;
    if (!fs::copy_file(BRELO_STATUS_PROBE, probe, copied))
        return {};
    QStringList command;
    if (asOrdinaryUser && ::geteuid() == 0) {
        if (::chown(home.c_str(), 65534, 65534) != 0)
            return {};
        command << "setpriv"
                << "--reuid=65534"
                << "--regid=65534"
                << "--clear-groups"
                << "--";
    }
    command << program;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
    env.insert("LC_ALL", locale);
    env.remove("LANGUAGE");
    env.remove("XDG_RUNTIME_DIR"); // the harness's, which only its own user may enter
    env.insert("LD_PRELOAD", QString::fromStdString(probe.string()));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(command.takeFirst(), command);
    ReadyWindow w;
    if (!process.waitForStarted(10000))
        return w;
    QString seen = "\n";
    // The last line printed for a control: how it is now.
    const auto last = [&](const QString& name) {
        const qsizetype at = seen.lastIndexOf("\n" + name + "\t");
        return at < 0 ? QString()
                      : seen.mid(at + name.size() + 2,
                                 seen.indexOf('\n', at + 1) - at - name.size() - 2);
    };
    w.ready = QTest::qWaitFor(
                  [&] {
                      seen += QString::fromUtf8(process.readAllStandardOutput());
                      return last("ButtonRecord").startsWith("enabled") ||
                             process.state() == QProcess::NotRunning;
                  },
                  90000) &&
              process.state() == QProcess::Running;
    process.terminate();
    process.waitForFinished(10000);
    w.status = last("LabelStatus");
    w.record = last("ButtonRecord");
    w.printed = seen;
    return w;
}

std::string shown(const ReadyWindow& w) {
    return w.printed.trimmed().isEmpty() ? " nothing (was the status probe loaded?)"
                                         : w.printed.toStdString();
}

const fs::path UserDataFolder = fs::path("config") / "CORVANE" / "Brelo Screen Recorder";

// As from /usr: the program's folder can't be written, so the settings go to the user's folder;
// the translations are still found beside the program.
TEST_F(Installed, ProgramInAFolderItCannotWriteStartsReadyInGerman) {
    BRELO_NEEDS_HARNESS(haveDisplay(), "needs the private display (tools/with-harness.sh)");
    TempDir home;
    // Root runs it as an ordinary user, as from a menu; anyone else gets a folder without write
    // permission.
    const bool madeReadOnly = ::geteuid() != 0 && ::access(programFolder().c_str(), W_OK) == 0;
    if (madeReadOnly)
        fs::permissions(programFolder(), fs::perms::owner_write | fs::perms::group_write,
                        fs::perm_options::remove);
    const ReadyWindow w =
        startUntilReady(installed("bin/brelo-screen-recorder"), home.path(), "de_DE.UTF-8", true);
    if (madeReadOnly)
        fs::permissions(programFolder(), fs::perms::owner_write, fs::perm_options::add);
    ASSERT_TRUE(w.ready) << "not ready in time; the probe saw:" << shown(w);
    EXPECT_EQ(w.status, "Bereit");
    EXPECT_EQ(w.record, "enabled\tAUFNAHME (Ctrl + Alt + V)");
    EXPECT_TRUE(fs::is_regular_file(home.path() / UserDataFolder / "settings.ini"));
    EXPECT_FALSE(fs::exists(programFolder() / "settings.ini"));
}

// As under ~/.local: the program can write its own folder and keeps its settings there.
TEST_F(Installed, ProgramInAFolderItCanWriteKeepsItsSettingsBesideItself) {
    BRELO_NEEDS_HARNESS(haveDisplay(), "needs the private display (tools/with-harness.sh)");
    if (!s_root)
        GTEST_SKIP() << "only in a prefix of the test's own: it writes into the program's folder";
    TempDir home;
    const ReadyWindow w =
        startUntilReady(installed("bin/brelo-screen-recorder"), home.path(), "C.UTF-8", false);
    ASSERT_TRUE(w.ready) << "not ready in time; the probe saw:" << shown(w);
    EXPECT_EQ(w.status, "Ready");
    EXPECT_EQ(w.record, "enabled\tRECORD (Ctrl + Alt + V)");
    EXPECT_TRUE(fs::is_regular_file(programFolder() / "settings.ini"));
    EXPECT_FALSE(fs::exists(home.path() / UserDataFolder));
    fs::remove(programFolder() / "settings.ini");
}

} // namespace
} // namespace brelo::test
