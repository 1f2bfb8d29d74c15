#pragma once
#include "recording/LineSplitter.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace brelo {

// Failure of a runner operation ("DosCommand still running", "DosCommand not running").
class RunnerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs one console program at a time, hidden, with stdout and stderr merged into one pipe and
// stdin a pipe, and delivers its output line by line and its end on the thread that owns the
// runner. The command is an argument vector (program first) handed to the OS as it is: nothing
// re-splits it, so quotes, blanks, leading dashes and any Unicode reach the child exactly.
// The child never outlives this process (the platform ties it to us: on Linux a parent-death
// SIGTERM and its own process group, so a terminal's Ctrl+C reaches only us). The death signal
// follows the thread that started the child: use runners from the main thread.
class ProcessRunner : public QObject {
    Q_OBJECT
public:
    explicit ProcessRunner(QObject* parent = nullptr);
    ~ProcessRunner() override; // ends a live child (OnTerminateProcess first), always

    // argv[0] is the program: a bare name is looked for beside the running executable first,
    // then on PATH, the way the encoder program is found.
    void setCommandLine(const QStringList& argv) { m_commandLine = argv; }
    const QStringList& commandLine() const { return m_commandLine; }
    // A descriptor the next child gets as its descriptor 3 (-1: none), e.g. a stream of frames
    // that the encoder reads as "pipe:3" while its standard input still takes "q".
    void setPassedDescriptor(int descriptor) { m_passedDescriptor = descriptor; }

    // Starts the child and returns at once. Throws RunnerError("DosCommand still running").
    // A child that cannot be created is reported through OnExecuteError, then OnTerminated,
    // both after Execute has returned.
    void Execute();
    // True from Execute until OnTerminated is delivered (already false inside OnTerminated).
    bool IsRunning() const { return m_running; }
    // The running child's process identifier; 0 when none runs.
    qint64 processId() const { return m_process ? m_process->processId() : 0; }
    // How the last child ended, valid from OnTerminated on: its exit code, or -1 when it could
    // not be started, crashed or was killed.
    int ExitCode() const { return m_exitCode; }
    // Writes value (+ CR LF when eol) to the child's stdin. Throws
    // RunnerError("DosCommand not running") when nothing runs. A line sent after the child
    // ended but before OnTerminated is dropped.
    void SendLine(const QString& value, bool eol);
    // Ends a live child, waiting a bounded time: first the quit line "q" (an encoder closes its
    // file); a child still running after quitWaitMs gets OnTerminateProcess and, unless the
    // handler cleared canTerminate, a termination request, then after terminateWaitMs a kill
    // of everything it started. OnTerminated follows. The destructor does the same.
    void stop();
    // Without waiting, for a caller that bounds its own waits on its event loop: a termination
    // request (an encoder still closes its file), and the end by force of the child and all it
    // started. OnTerminated follows once the child has gone. Nothing when nothing runs.
    void terminate();
    void kill();
    void setStopWaits(int quitWaitMs, int terminateWaitMs) {
        m_quitWaitMs = quitWaitMs;
        m_terminateWaitMs = terminateWaitMs;
    }

    // Called when OnExecuteError leaves the error unhandled; the UI installs its error box.
    // The default (also restored by an empty reporter) writes to stderr.
    using UnhandledErrorReporter = std::function<void(const QString& message)>;
    static void setUnhandledErrorReporter(UnhandledErrorReporter reporter);

signals:
    void OnNewLine(const QString& line, brelo::OutputType type);
    void OnTerminated();
    void OnExecuteError(const QString& message, bool* handled);
    void OnTerminateProcess(bool* canTerminate);

private:
    void readAvailable();
    void processFinished();
    void reportStartFailure(const QString& reason);
    void deliverEnd();
    bool askToQuit(int waitMs);
    bool waitForEnd(int waitMs);
    void endChild();
    void emitLine(const std::string& line, OutputType type);

    QStringList m_commandLine;
    int m_passedDescriptor = -1;
    QProcess* m_process = nullptr;
    LineSplitter m_splitter;
    bool m_running = false;
    int m_exitCode = -1;
    // libx264 needs up to about two seconds to flush its look-ahead and close the file.
    int m_quitWaitMs = 4000;
    int m_terminateWaitMs = 2000;
    // A handler may stop the child while lines are being delivered; its end then waits until
    // the output before it has gone out, so OnTerminated always comes last.
    bool m_reading = false;
    bool m_endPending = false;
};

} // namespace brelo
