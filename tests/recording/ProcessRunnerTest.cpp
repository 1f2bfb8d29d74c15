/*
 * Tests ProcessRunner, which starts a child from an argument vector and delivers its merged
 * standard output and error as whole and partial lines through signals. It also writes lines to
 * the child's input and reports the end once through OnTerminated. Recorder logs every signal in
 * delivery order, along with whether IsRunning held at that moment, so each test can check order,
 * counts and that the end comes last. Whether a child still runs is read from /proc, using pids
 * the child prints. When the holder variable is set, the binary runs the command itself instead of
 * gtest, so a test can kill it and check that the child dies too.
 */
#include "recording/ProcessRunner.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/prctl.h>
#include <vector>

using brelo::OutputType;
using brelo::ProcessRunner;
using brelo::RunnerError;

namespace {

// --- The test program as a stand-in for the recorder -------------------------------------------
// Started with this variable (an argument vector, one argument a line), the test program does not
// run tests: like the recorder, it starts that command through a ProcessRunner, prints every
// output line, and waits to be killed. This runs during static initialisation, before gtest.
constexpr const char* kHolderEnv = "BRELO_TEST_RUNNER_HOLDER";

// Runs a Qt event loop around one ProcessRunner and prints only whole lines, flushing each so the
// parent reads it at once. The exit code shows how it left: 3 when the child ended, 4 after the
// two-minute timer, 5 if the loop returned. _Exit skips static destructors and atexit handlers.
[[noreturn]] void runHolder(const QStringList& argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive the test that started us
    // Static, because QCoreApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "runner-holder";
    static char* args[] = {name, nullptr};
    QCoreApplication app(argc, args);
    ProcessRunner runner;
    QObject::connect(&runner, &ProcessRunner::OnNewLine, [](const QString& line, OutputType t) {
        if (t == OutputType::otEntireLine) {
            std::printf("%s\n", line.toLocal8Bit().constData());
            std::fflush(stdout);
        }
    });
    QObject::connect(&runner, &ProcessRunner::OnTerminated, [] { std::_Exit(3); });
    QTimer::singleShot(120000, [] { std::_Exit(4); });
    runner.setCommandLine(argv);
    runner.Execute();
    app.exec();
    std::_Exit(5);
}

// Evaluated during static initialisation, so in a holder runHolder takes over and never returns,
// and gtest is never reached. The variable's text is split on newlines, which mirrors the
// join('\n') the test uses to build it.
[[maybe_unused]] const bool kIsHolder = [] {
    if (const char* holder = std::getenv(kHolderEnv))
        runHolder(QString::fromLocal8Bit(holder).split(QLatin1Char('\n')));
    return false;
}();

// --- Recording what a runner delivers ------------------------------------------------------------

enum class Kind { Entire, Beginning, Terminated, ExecuteError, TerminateProcess };

struct Event {
    Kind kind;
    QString text;
    // Set by each handler at delivery time, so tests can require lines to come while running and
    // the end to come after running has turned false.
    bool runningThen; // IsRunning at the moment of delivery
};

// Connects to all four runner signals with itself as context, so the handlers are dropped when the
// Recorder is destroyed. Events are appended in the order the signals are delivered.
class Recorder : public QObject {
public:
    explicit Recorder(ProcessRunner& runner) {
        connect(&runner, &ProcessRunner::OnNewLine, this,
                [this, &runner](const QString& line, OutputType t) {
                    events.push_back(
                        {t == OutputType::otEntireLine ? Kind::Entire : Kind::Beginning, line,
                         runner.IsRunning()});
                });
        connect(&runner, &ProcessRunner::OnTerminated, this, [this, &runner] {
            events.push_back({Kind::Terminated, {}, runner.IsRunning()});
        });
        connect(&runner, &ProcessRunner::OnExecuteError, this,
                [this, &runner](const QString& message, bool* handled) {
                    // The flag must arrive false; the answer given is handleErrors, and when it is
                    // true the unhandled-error reporter must not be called.
                    EXPECT_FALSE(*handled);
                    *handled = handleErrors;
                    events.push_back({Kind::ExecuteError, message, runner.IsRunning()});
                });
        connect(&runner, &ProcessRunner::OnTerminateProcess, this,
                [this, &runner](bool* canTerminate) {
                    // The flag must arrive true; answering false lets a test check that a refused
                    // stop leaves the child alive.
                    EXPECT_TRUE(*canTerminate);
                    *canTerminate = allowTerminate;
                    events.push_back({Kind::TerminateProcess, {}, runner.IsRunning()});
                });
    }

    int count(Kind k) const {
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                              [k](const Event& e) { return e.kind == k; }));
    }
    QStringList lines(Kind k = Kind::Entire) const {
        QStringList out;
        for (const auto& e : events)
            if (e.kind == k)
                out << e.text;
        return out;
    }
    bool ended(int timeoutMs = 20000) {
        // qWaitFor keeps processing events while polling, so queued signals are delivered during
        // the wait.
        return QTest::qWaitFor([this] { return count(Kind::Terminated) > 0; }, timeoutMs);
    }
    bool sawLine(const QString& text, int timeoutMs = 10000) {
        return QTest::qWaitFor([&] { return lines().contains(text); }, timeoutMs);
    }
    // The end came once, last, with IsRunning already false, after lines that came while running.
    void expectEndedOnceAfterLastLine() {
        QTest::qWait(150); // a second end would arrive by now
        ASSERT_EQ(count(Kind::Terminated), 1);
        ASSERT_EQ(events.back().kind, Kind::Terminated);
        EXPECT_FALSE(events.back().runningThen);
        for (const auto& e : events) {
            if (e.kind == Kind::Entire || e.kind == Kind::Beginning) {
                EXPECT_TRUE(e.runningThen) << e.text.toStdString();
            }
        }
    }

    std::vector<Event> events;
    bool handleErrors = false;
    bool allowTerminate = true;
};

QStringList sh(const QString& script, const QStringList& args = {}) {
    // The "sh" after the script becomes $0, so the extra args reach the script as $1, $2 and so
    // on.
    return QStringList{"/bin/sh", "-c", script, "sh"} + args;
}

// Returns the message of a RunnerError thrown by f, or "(no error)" if f returns normally; other
// exception types propagate.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const RunnerError& e) {
        return e.what();
    }
    return "(no error)";
}

// Gone, or a zombie nobody reaps: either way it runs no more.
bool processRuns(qint64 pid) {
    // If the stat file cannot be read, the process is gone and the function returns false.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    if (!std::getline(stat, all))
        return false;
    // The command name in parentheses may itself contain spaces or ')', so the state letter is
    // found two characters after the last ')'. For "1234 (sleep) S 1 …", the ')' is at index 11
    // and the state 'S' is at index 13. A line too short to hold a state counts as 'X'.
    const auto close = all.rfind(')');
    const char state = close != std::string::npos && close + 2 < all.size() ? all[close + 2] : 'X';
    return state != 'Z' && state != 'X';
}

bool processEnds(qint64 pid, int timeoutMs = 10000) {
    return QTest::qWaitFor([pid] { return !processRuns(pid); }, timeoutMs);
}

// Takes the first line starting with prefix; it gives 0 when no line matches or the rest is not a
// number, since toLongLong returns 0 on failure.
qint64 pidFromLine(const QStringList& lines, const QString& prefix) {
    for (const auto& l : lines)
        if (l.startsWith(prefix))
            return l.mid(prefix.size()).toLongLong();
    return 0;
}

// Sixty seconds of a generated 320x240, 30 fps pattern; -y overwrites an existing output file.
QStringList ffmpegTestsrc(const std::filesystem::path& out) {
    // -re: encode in real time, so that the file is still being written when the test acts.
    return {"ffmpeg",
            "-hide_banner",
            "-re",
            "-f",
            "lavfi",
            "-i",
            "testsrc=size=320x240:rate=30",
            "-t",
            "60",
            "-pix_fmt",
            "yuv420p",
            "-y",
            QString::fromStdString(out.string())};
}

bool sawProgress(const Recorder& rec, int atLeast) {
    int n = 0;
    for (const auto& l : rec.lines())
        n += l.startsWith("frame=") ? 1 : 0;
    return n >= atLeast;
}

// --- Lines ---------------------------------------------------------------------------------------

TEST(ProcessRunner, DeliversMergedOutputLinesInOrderThenEndsOnce) {
    ProcessRunner runner;
    Recorder rec(runner);
    // Checks each separator: stderr's "\r\n" ends one line, a lone '\r' splits "three" from
    // "four", "\n\n" gives an empty line, the 1023 'a's plus the two UTF-8 bytes of é decode as
    // one line, and the NUL bytes drop out of the final "five", which has no newline but is still
    // delivered at the end.
    runner.setCommandLine(sh(R"(printf 'one\n'; printf 'two\r\n' >&2; printf 'three\rfour\n\n'
head -c 1023 /dev/zero | tr '\0' a; printf '\303\251\n'
printf 'fi\0\0ve')"));
    runner.Execute();
    EXPECT_TRUE(runner.IsRunning());
    // Nothing may be emitted synchronously from Execute; every delivery comes later from the event
    // loop.
    EXPECT_TRUE(rec.events.empty()) << "delivered inside Execute";
    ASSERT_TRUE(rec.ended());

    const QString longLine = QString(1023, QLatin1Char('a')) + QStringLiteral("é");
    EXPECT_EQ(rec.lines(), (QStringList{"one", "two", "three", "four", "", longLine, "five"}));
    EXPECT_FALSE(runner.IsRunning());
    rec.expectEndedOnceAfterLastLine();
}

TEST(ProcessRunner, DeliversEachLineAndPartialLineAsTheChildWritesIt) {
    ProcessRunner runner;
    Recorder rec(runner);
    // The child waits for a line from us after each piece, so nothing can arrive early.
    runner.setCommandLine(sh("printf 'frame=1\\r'; read x; printf 'frame=2\\r'; read x; "
                             "printf 'abc'; read x; printf 'def\\n'; printf 'tail'"));
    runner.Execute();

    // Anything delivered twice or early shows in the whole sequence checked at the end.
    ASSERT_TRUE(rec.sawLine("frame=1"));
    EXPECT_EQ(rec.lines(), QStringList{"frame=1"});
    runner.SendLine("go", true);
    ASSERT_TRUE(rec.sawLine("frame=2"));
    runner.SendLine("go", true);
    // "abc" has no terminator yet, so it comes as a Beginning while "frame=2" remains the last
    // Entire line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rec.lines(Kind::Beginning).isEmpty(); }, 10000));
    EXPECT_EQ(rec.lines(Kind::Beginning), QStringList{"abc"});
    EXPECT_EQ(rec.lines(), (QStringList{"frame=1", "frame=2"}));
    EXPECT_TRUE(runner.IsRunning());
    runner.SendLine("go", true);
    ASSERT_TRUE(rec.ended());

    std::vector<std::pair<Kind, QString>> seen;
    for (const auto& e : rec.events)
        seen.emplace_back(e.kind, e.text);
    // The unterminated "tail" at end of output is delivered first as a Beginning and then as an
    // Entire line, just before Terminated.
    const std::vector<std::pair<Kind, QString>> expected{
        {Kind::Entire, "frame=1"},    {Kind::Entire, "frame=2"}, {Kind::Beginning, "abc"},
        {Kind::Entire, "abcdef"},     {Kind::Beginning, "tail"}, {Kind::Entire, "tail"},
        {Kind::Terminated, QString()}};
    EXPECT_EQ(seen, expected);
    rec.expectEndedOnceAfterLastLine();
}

// --- Input ---------------------------------------------------------------------------------------

TEST(ProcessRunner, SendLineWritesExactBytesWithCrLf) {
    ProcessRunner runner;
    Recorder rec(runner);
    // head stops after exactly 16 bytes: "q" plus CRLF (71 0d 0a) is 3, "héllo" in UTF-8 plus CRLF
    // is 8, "ab" without a terminator is 2, and "c" plus CRLF is 3. The child therefore ends only
    // if no byte is lost and none is added.
    runner.setCommandLine(sh("head -c 16 | od -An -tx1 -v"));
    runner.Execute();
    // Right away, before the child has even started: nothing may be lost.
    runner.SendLine("q", true);
    runner.SendLine(QStringLiteral("héllo"), true);
    runner.SendLine("ab", false);
    runner.SendLine("c", true);
    ASSERT_TRUE(rec.ended());
    EXPECT_EQ(rec.lines().join(' ').simplified(),
              "71 0d 0a 68 c3 a9 6c 6c 6f 0d 0a 61 62 63 0d 0a");
}

// --- Arguments and inheritance
// --------------------------------------------------------------------

TEST(ProcessRunner, PassesArgumentsExactlyWithNoShellAndInheritsCwdAndEnvironment) {
    brelo::test::TempDir tmp;
    const auto folder = tmp / "dir with blank é";
    std::filesystem::create_directory(folder);
    const auto script = folder / "print args.sh";
    {
        std::ofstream f(script);
        // The script prints each argument in brackets, then its working directory, then the
        // variable, so any quoting, splitting or expansion of an argument would show in the
        // output.
        f << "#!/bin/sh\nprintf '[%s]\\n' \"$@\"\npwd\nprintf '%s\\n' \"$BRELO_RUNNER_TEST_VAR\"\n";
    }
    // owner_all includes execute permission, so the script can be started directly through its
    // shebang line.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Set in this process before Execute so the child inherits it; it is removed afterwards so
    // later tests do not see it.
    qputenv("BRELO_RUNNER_TEST_VAR", "inherited ü");

    // The empty string, "$HOME", "*", ";" and "|" would all change meaning under a shell, and the
    // spaced and non-ASCII items test exact byte passing.
    const QStringList args{"a b",         "\"quoted\"", "-leading",     "",
                           "$HOME",       "*",          "semi;colon|x", QStringLiteral("日本語 é"),
                           "back\\slash", "'single'",   "  spaced  "};
    ProcessRunner runner;
    Recorder rec(runner);
    runner.setCommandLine(QStringList{QString::fromStdString(script.string())} + args);
    runner.Execute();
    ASSERT_TRUE(rec.ended());
    qunsetenv("BRELO_RUNNER_TEST_VAR");

    QStringList expected;
    for (const auto& a : args)
        expected << "[" + a + "]";
    expected << QDir::currentPath() << QStringLiteral("inherited ü");
    EXPECT_EQ(rec.lines(), expected);
}

// --- Errors --------------------------------------------------------------------------------------

TEST(ProcessRunner, RefusesSecondExecuteAndSendLineWithoutChildThenRunsAgain) {
    ProcessRunner runner;
    Recorder rec(runner);
    // Without a child, SendLine throws a RunnerError rather than writing anywhere.
    EXPECT_EQ(errorOf([&] { runner.SendLine("q", true); }), "DosCommand not running");

    runner.setCommandLine(sh("read x; echo alive; sleep 30"));
    runner.Execute();
    // A second Execute while a child runs throws, and the running child must be left untouched.
    EXPECT_EQ(errorOf([&] { runner.Execute(); }), "DosCommand still running");
    EXPECT_TRUE(runner.IsRunning());
    // The child still answers after the refused start, and its end has not come.
    runner.SendLine("go", true);
    ASSERT_TRUE(rec.sawLine("alive"));
    EXPECT_EQ(rec.count(Kind::Terminated), 0) << "the refused start ended the running child";

    runner.stop();
    ASSERT_TRUE(rec.ended());
    EXPECT_EQ(errorOf([&] { runner.SendLine("q", true); }), "DosCommand not running");

    // Cleared so that the second run's lines and its single end are checked on their own.
    rec.events.clear();
    runner.setCommandLine(sh("printf 'again\\n'"));
    runner.Execute();
    ASSERT_TRUE(rec.ended());
    EXPECT_EQ(rec.lines(), QStringList{"again"});
    rec.expectEndedOnceAfterLastLine();
}

// The three ways a start can fail: a path that does not exist, a file lacking execute permission,
// and a bare name not found on PATH.
struct StartFailure {
    const char* name;
    enum { Missing, NotExecutable, NotOnPath } program;
    bool handled;
};
void PrintTo(const StartFailure& c, std::ostream* os) {
    *os << c.name;
}

class ProcessRunnerStartFailure : public ::testing::TestWithParam<StartFailure> {};

TEST_P(ProcessRunnerStartFailure, ReportsErrorThenEnds) {
    brelo::test::TempDir tmp;
    QString program;
    switch (GetParam().program) {
    case StartFailure::Missing:
        program = QString::fromStdString((tmp / "no such program").string());
        break;
    case StartFailure::NotExecutable: {
        const auto file = tmp / "plain file";
        std::ofstream(file) << "#!/bin/sh\necho never\n";
        program = QString::fromStdString(file.string());
        break;
    }
    case StartFailure::NotOnPath:
        program = "brelo-no-such-program-anywhere";
        break;
    }
    QStringList reported;
    // The reporter is static; it should receive the message only when the ExecuteError handler
    // leaves handled false. It is reset at the end so the lambda, which refers to a local list, is
    // not called later.
    ProcessRunner::setUnhandledErrorReporter([&](const QString& m) { reported << m; });

    ProcessRunner runner;
    Recorder rec(runner);
    rec.handleErrors = GetParam().handled;
    runner.setCommandLine({program, "-x", "a b", ""});
    runner.Execute();
    EXPECT_TRUE(rec.events.empty()) << "delivered inside Execute";
    // Even a failed start counts as running until the end is delivered.
    EXPECT_TRUE(runner.IsRunning());
    ASSERT_TRUE(rec.ended());
    ProcessRunner::setUnhandledErrorReporter(nullptr);

    ASSERT_EQ(rec.events.size(), 2u);
    const Event& error = rec.events[0];
    ASSERT_EQ(error.kind, Kind::ExecuteError);
    EXPECT_TRUE(error.runningThen);
    // An argument with a space is shown in double quotes and the empty argument as "", so a
    // missing program "…/no such program" appears as "\"…/no such program\" -x \"a b\" \"\" - ("
    // followed by the system's reason and ')'.
    const QString shown = program.contains(' ') ? '"' + program + '"' : program;
    const QString head = "Error creating Process: " + shown + " -x \"a b\" \"\" - (";
    EXPECT_TRUE(error.text.startsWith(head)) << error.text.toStdString();
    EXPECT_TRUE(error.text.endsWith(')')) << error.text.toStdString();
    EXPECT_GT(error.text.size(), head.size() + 1) << "the system's reason is missing";
    EXPECT_EQ(reported, GetParam().handled ? QStringList{} : QStringList{error.text});
    rec.expectEndedOnceAfterLastLine();
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProcessRunnerStartFailure,
    ::testing::Values(StartFailure{"Missing", StartFailure::Missing, false},
                      StartFailure{"MissingHandled", StartFailure::Missing, true},
                      StartFailure{"NotExecutable", StartFailure::NotExecutable, false},
                      StartFailure{"NotOnPath", StartFailure::NotOnPath, true}),
    [](const auto& c) { return std::string(c.param.name); });

// --- Ending a live child -------------------------------------------------------------------------

struct Ending {
    const char* name;
    bool destroy;        // the runner is destroyed instead of stopped
    bool allowTerminate; // what the OnTerminateProcess handler answers
};
void PrintTo(const Ending& c, std::ostream* os) {
    *os << c.name;
}

class ProcessRunnerEnding : public ::testing::TestWithParam<Ending> {};

TEST_P(ProcessRunnerEnding, KillsChildAndWhatItStarted) {
    auto runner = std::make_unique<ProcessRunner>();
    Recorder rec(*runner);
    rec.allowTerminate = GetParam().allowTerminate;
    // The shell starts a background sleep, prints its pid ($!) and its own ($$), then waits, so
    // the test can check that ending the child also ends the process it started.
    runner->setCommandLine(sh("sleep 300 & echo \"helper $!\"; echo \"pid $$\"; wait"));
    runner->Execute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rec.lines().size() == 2; }, 10000));
    const qint64 child = pidFromLine(rec.lines(), "pid ");
    const qint64 helper = pidFromLine(rec.lines(), "helper ");
    ASSERT_TRUE(processRuns(child) && processRuns(helper));

    if (GetParam().destroy)
        runner.reset();
    else
        runner->stop();
    // Both stop and destruction ask the OnTerminateProcess handler exactly once.
    EXPECT_EQ(rec.count(Kind::TerminateProcess), 1);

    if (!GetParam().destroy && !GetParam().allowTerminate) {
        // The handler took the child's end upon itself: nothing was killed.
        QTest::qWait(300);
        EXPECT_TRUE(processRuns(child));
        EXPECT_TRUE(runner->IsRunning());
        EXPECT_EQ(rec.count(Kind::Terminated), 0);
        // Now the handler allows it, so the second stop must actually end the child.
        rec.allowTerminate = true;
        runner->stop();
    }
    EXPECT_TRUE(processEnds(child));
    EXPECT_TRUE(processEnds(helper));
    for (const qint64 pid : {child, helper}) {
        if (processRuns(pid))
            ::kill(static_cast<pid_t>(pid), SIGKILL); // leave nothing behind after a failure
    }
    if (GetParam().destroy) {
        // Destroying the runner must not deliver OnTerminated, even though the Recorder is still
        // connected.
        EXPECT_EQ(rec.count(Kind::Terminated), 0) << "no end from a destroyed runner";
    } else {
        ASSERT_TRUE(rec.ended());
        EXPECT_FALSE(runner->IsRunning());
        rec.expectEndedOnceAfterLastLine();
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, ProcessRunnerEnding,
                         ::testing::Values(Ending{"Stop", false, true},
                                           Ending{"StopRefusedByHandler", false, false},
                                           Ending{"Destroy", true, true},
                                           Ending{"DestroyDespiteRefusal", true, false}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(ProcessRunner, StopFromLineHandlerStillEndsAfterTheLastLine) {
    ProcessRunner runner;
    Recorder rec(runner);
    // Connected after the Recorder, so for "one" the Recorder logs the line before stop runs.
    QObject::connect(&runner, &ProcessRunner::OnNewLine, [&](const QString& line, OutputType) {
        if (line == "one")
            runner.stop(); // the child dies while "two" is still waiting to be delivered
    });
    // exec turns the shell into sleep, so the child never ends by itself and only stop can end it.
    runner.setCommandLine(sh("printf 'one\\ntwo\\n'; exec sleep 300"));
    runner.Execute();
    ASSERT_TRUE(rec.ended());

    std::vector<std::pair<Kind, QString>> seen;
    for (const auto& e : rec.events)
        seen.emplace_back(e.kind, e.text);
    // "two" was already read when stop came, yet it must still be delivered before the single end.
    const std::vector<std::pair<Kind, QString>> expected{{Kind::Entire, "one"},
                                                         {Kind::TerminateProcess, QString()},
                                                         {Kind::Entire, "two"},
                                                         {Kind::Terminated, QString()}};
    EXPECT_EQ(seen, expected);
    rec.expectEndedOnceAfterLastLine();
}

TEST(ProcessRunner, StopWithoutChildDoesNothing) {
    ProcessRunner runner;
    Recorder rec(runner);
    // Calling stop before any child exists must neither throw nor emit anything.
    runner.stop();
    runner.setCommandLine(sh("true"));
    runner.Execute();
    ASSERT_TRUE(rec.ended());
    runner.stop();
    EXPECT_EQ(rec.count(Kind::TerminateProcess), 0);
    // A stray end from that stop would come before the next child's line and end.
    runner.setCommandLine(sh("echo next"));
    runner.Execute();
    // A stray end from the second stop would show up as a third Terminated or out of order before
    // "next".
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rec.lines().contains("next") && rec.events.back().kind == Kind::Terminated; },
        20000));
    EXPECT_EQ(rec.count(Kind::TerminateProcess), 0);
    EXPECT_EQ(rec.count(Kind::Terminated), 2);
}

// --- The encoder ---------------------------------------------------------------------------------

class ProcessRunnerEncoder : public ::testing::TestWithParam<bool> {};

// Whether the encoder is asked by its quit line or by the runner's stop (as at shutdown), it
// closes its file: an MP4 without its index would not play at all.
TEST_P(ProcessRunnerEncoder, QuitLineOrStopEndsFfmpegWithAPlayableFile) {
    brelo::test::TempDir tmp;
    const auto out = tmp / "out.mp4";
    ProcessRunner runner;
    Recorder rec(runner);
    runner.setCommandLine(ffmpegTestsrc(out));
    runner.Execute();
    // Two progress lines mean the encoder is writing the file when the test acts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sawProgress(rec, 2); }, 20000))
        << rec.lines().join('\n').toStdString();
    if (GetParam())
        runner.stop();
    else
        runner.SendLine("q", true);
    ASSERT_TRUE(rec.ended(20000));
    // In both variants the encoder ends by itself with exit code 0, without the runner asking to
    // terminate it.
    EXPECT_EQ(rec.count(Kind::TerminateProcess), 0) << "it ended at its quit line";
    EXPECT_EQ(runner.ExitCode(), 0);
    rec.expectEndedOnceAfterLastLine();

    const auto media = brelo::test::probeMedia(out);
    ASSERT_TRUE(media.ok) << media.error.toStdString();
    EXPECT_EQ(media.videoStreams, 1);
    EXPECT_EQ(media.width, 320);
    EXPECT_EQ(media.height, 240);
    // The encoder is stopped after a few seconds of its sixty, so the duration lies well inside
    // these bounds.
    EXPECT_GT(media.durationSeconds, 0.3);
    EXPECT_LT(media.durationSeconds, 30);
}

INSTANTIATE_TEST_SUITE_P(Ways, ProcessRunnerEncoder, ::testing::Values(false, true),
                         [](const auto& c) { return c.param ? "Stop" : "QuitLine"; });

// --- A child never outlives the program --------------------------------------------------------

struct Orphan {
    const char* name;
    bool ffmpeg; // else a plain sleep
};
void PrintTo(const Orphan& c, std::ostream* os) {
    *os << c.name;
}

class ProcessRunnerKilledProgram : public ::testing::TestWithParam<Orphan> {};

TEST_P(ProcessRunnerKilledProgram, ChildEndsWhenProgramIsKilled) {
    brelo::test::TempDir tmp;
    const auto out = tmp / "orphan.mp4";
    // The child reports its pid, then becomes the real program in the same process.
    const QStringList command =
        sh("echo \"pid $$\"; exec \"$@\"",
           GetParam().ffmpeg ? ffmpegTestsrc(out) : QStringList{"sleep", "300"});

    // The holder is this same test binary, started with the holder variable; its standard error is
    // forwarded, and its standard output carries the child's lines.
    QProcess holder;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(kHolderEnv, command.join('\n'));
    holder.setProcessEnvironment(env);
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(holder.waitForStarted(10000));

    QStringList seen;
    // Reads every complete line available and chops the newline. It is ready once a pid is known
    // and, for the encoder, once two progress lines show it is writing.
    const auto ready = [&] {
        while (holder.canReadLine())
            seen << QString::fromLocal8Bit(holder.readLine()).chopped(1);
        const int progress = static_cast<int>(std::count_if(
            seen.begin(), seen.end(), [](auto& l) { return l.startsWith("frame="); }));
        return pidFromLine(seen, "pid ") > 0 && (!GetParam().ffmpeg || progress >= 2);
    };
    ASSERT_TRUE(QTest::qWaitFor(ready, 20000)) << seen.join('\n').toStdString();
    const qint64 child = pidFromLine(seen, "pid ");
    ASSERT_TRUE(processRuns(child));

    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished(5000));
    EXPECT_EQ(holder.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(processEnds(child)) << "child " << child << " outlived the killed program";
    if (processRuns(child))
        ::kill(static_cast<pid_t>(child), SIGKILL); // leave nothing behind after a failure

    if (GetParam().ffmpeg) {
        // The death signal is SIGTERM, on which the encoder closes its file properly.
        const auto media = brelo::test::probeMedia(out);
        ASSERT_TRUE(media.ok) << media.error.toStdString();
        EXPECT_EQ(media.videoStreams, 1);
        EXPECT_GT(media.durationSeconds, 0.3);
    }
}

INSTANTIATE_TEST_SUITE_P(Children, ProcessRunnerKilledProgram,
                         ::testing::Values(Orphan{"Sleep", false}, Orphan{"Ffmpeg", true}),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
