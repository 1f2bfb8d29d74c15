#include "recording/ProcessRunner.h"

#include "platform/ChildProcesses.h"
#include "recording/CaptureCommands.h"
#include "recording/EncoderProgram.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace brelo {

namespace {

ProcessRunner::UnhandledErrorReporter& unhandledReporter() {
    static ProcessRunner::UnhandledErrorReporter reporter;
    return reporter;
}

void reportUnhandled(const QString& message) {
    if (const auto& reporter = unhandledReporter()) {
        reporter(message);
        return;
    }
    const QString program = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                : QStringLiteral("brelo");
    std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(message));
}

QString displayCommandLine(const QStringList& argv) {
    Command command;
    for (const QString& arg : argv)
        command.push_back(arg.toStdString());
    return QString::fromStdString(DisplayCommandLine(command));
}

// The encoder program sits beside our executable when installed; a bare name finds it there
// before PATH is searched.
QString resolveProgram(const QString& program) {
    if (program.contains(QLatin1Char('/')) || !QCoreApplication::instance())
        return program;
    const QString beside = EncoderProgram::beside(QCoreApplication::applicationDirPath(), program);
    return beside.isEmpty() ? program : beside;
}

} // namespace

ProcessRunner::ProcessRunner(QObject* parent) : QObject(parent) {}

ProcessRunner::~ProcessRunner() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // No OnTerminated from a dying object, and whatever a handler would say: a runner that
        // goes away takes its child with it, gently first so that an encoder closes its file.
        m_process->disconnect(this);
        if (!askToQuit(m_quitWaitMs)) {
            bool canTerminate = true;
            emit OnTerminateProcess(&canTerminate);
            endChild();
        }
    }
}

void ProcessRunner::setUnhandledErrorReporter(UnhandledErrorReporter reporter) {
    unhandledReporter() = std::move(reporter);
}

void ProcessRunner::Execute() {
    if (m_running)
        throw RunnerError("DosCommand still running");
    if (m_process) {
        // Its end has been delivered; it may still be inside its own finished signal.
        m_process->disconnect(this);
        m_process->deleteLater();
        m_process = nullptr;
    }
    m_running = true;
    m_exitCode = -1;
    m_endPending = false;
    m_splitter = LineSplitter{};

    if (m_commandLine.isEmpty() || m_commandLine.front().isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this] { reportStartFailure(QStringLiteral("no program given")); },
            Qt::QueuedConnection);
        return;
    }

    auto* process = new QProcess(this);
    m_process = process;
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setProgram(resolveProgram(m_commandLine.front()));
    process->setArguments(m_commandLine.mid(1));
#ifdef Q_OS_UNIX
    // Qt has the step between fork and exec only where the system has one.
    if (auto setup = platform::childSetup(QCoreApplication::applicationPid(), m_passedDescriptor))
        process->setChildProcessModifier(setup);
#endif
    connect(process, &QProcess::readyRead, this, &ProcessRunner::readAvailable);
    connect(process, &QProcess::finished, this, &ProcessRunner::processFinished);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return; // a crash or pipe error still ends in finished()
        // Never from inside Execute: the caller sees Execute return first, as with any start.
        const QString reason = process->errorString();
        QMetaObject::invokeMethod(
            this, [this, reason] { reportStartFailure(reason); }, Qt::QueuedConnection);
    });
    connect(process, &QProcess::started, this,
            [process] { platform::adoptChild(process->processId()); });
    process->start(QIODevice::ReadWrite);
}

void ProcessRunner::SendLine(const QString& value, bool eol) {
    if (!m_running)
        throw RunnerError("DosCommand not running");
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return; // the child is gone (or never came); its end is on the way
    QByteArray data = value.toLocal8Bit();
    if (eol)
        data += "\r\n";
    m_process->write(data);
}

void ProcessRunner::stop() {
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    if (askToQuit(m_quitWaitMs))
        return; // finished() arrived while waiting and delivered OnTerminated
    bool canTerminate = true;
    emit OnTerminateProcess(&canTerminate);
    if (!canTerminate)
        return;
    endChild();
}

void ProcessRunner::terminate() {
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    if (!platform::terminateChild(m_process->processId()))
        kill();
}

void ProcessRunner::kill() {
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    platform::killChild(m_process->processId());
    m_process->kill();
}

bool ProcessRunner::askToQuit(int waitMs) {
    // The encoders' own quit request: they close their files and end.
    m_process->write("q\r\n");
    return waitForEnd(waitMs);
}

bool ProcessRunner::waitForEnd(int waitMs) {
    if (m_process->state() == QProcess::NotRunning)
        return true;
    // Also reached from inside a line handler: QProcess's own wait, not an event loop, so no
    // other handler of ours runs in between.
    return m_process->waitForFinished(waitMs) || m_process->state() == QProcess::NotRunning;
}

void ProcessRunner::endChild() {
    const qint64 pid = m_process->processId();
    // SIGTERM still lets an encoder write its index; only one that doesn't end is killed.
    if (platform::terminateChild(pid) && waitForEnd(m_terminateWaitMs))
        return;
    platform::killChild(pid);
    m_process->kill();
    // Reap it now so that no zombie is left, also when we are about to go away.
    m_process->waitForFinished(3000);
}

void ProcessRunner::emitLine(const std::string& line, OutputType type) {
    emit OnNewLine(QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size())), type);
}

void ProcessRunner::readAvailable() {
    if (m_reading || !m_process)
        return; // the outer call goes on reading
    m_reading = true;
    const auto sink = [this](const std::string& line, OutputType type) { emitLine(line, type); };
    char buffer[1024];
    for (;;) {
        const qint64 n = m_process->read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        m_splitter.feed(std::string_view(buffer, static_cast<size_t>(n)), sink);
    }
    m_reading = false;
    if (m_endPending)
        deliverEnd();
}

void ProcessRunner::processFinished() {
    m_exitCode = m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
    m_endPending = true;
    readAvailable(); // drains what is left, then delivers the end
}

void ProcessRunner::reportStartFailure(const QString& reason) {
    const QString message = QStringLiteral("Error creating Process: %1 - (%2)")
                                .arg(displayCommandLine(m_commandLine), reason);
    bool handled = false;
    emit OnExecuteError(message, &handled);
    if (!handled)
        reportUnhandled(message);
    deliverEnd();
}

void ProcessRunner::deliverEnd() {
    m_endPending = false;
    m_splitter.finish([this](const std::string& line, OutputType type) { emitLine(line, type); });
    m_running = false;
    emit OnTerminated();
}

} // namespace brelo
