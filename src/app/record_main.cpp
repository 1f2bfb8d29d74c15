// brelo-record: the recording engine from the command line, for scripts and headless machines.
#include "audio/MicrophoneDiscovery.h"
#include "audio/SystemAudioRecorder.h"
#include "capture_area/RegionRules.h"
#include "capture_area/WindowPicking.h"
#include "localisation/QtTranslate.h"
#include "platform/Console.h"
#include "platform/LoopbackDevice.h"
#include "platform/Monitors.h"
#include "platform/TopLevelWindows.h"
#include "recording/CaptureCommands.h"
#include "recording/EncoderProgram.h"
#include "recording/ProgressText.h"
#include "recording/RecordingEngine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// The exit codes, as --help lists them.
enum ExitCode {
    Success = 0,
    Failure = 1,
    BadInput = 2,
    SavedIncomplete = 3, // a file was saved, but something of the recording is missing from it
};

QString journalDate(const brelo::RecordingJournal& journal) {
    return QLocale().toString(journal.started, QStringLiteral("d MMM yyyy HH:mm"));
}

// One line on a terminal that each update overwrites; nothing at all when standard error is a
// file or a pipe, whose readers want messages, not a stream of carriage returns.
class ProgressLine {
public:
    void show(const QString& text) {
        if (!m_terminal)
            return;
        // Blanks cover the rest of a longer previous text.
        const QString line = text.leftJustified(m_width);
        m_width = text.size();
        std::fprintf(stderr, "\r%s", qPrintable(line));
        std::fflush(stderr);
    }
    // Whatever is printed next starts on a line of its own.
    void end() {
        if (m_width == 0)
            return;
        std::fputc('\n', stderr);
        std::fflush(stderr);
        m_width = 0;
    }

private:
    const bool m_terminal = brelo::platform::standardErrorIsTerminal();
    qsizetype m_width = 0;
};

class ConsoleHost : public brelo::RecorderHost {
public:
    brelo::RecordingRequest request;
    bool failed = false;
    ProgressLine progress;

    brelo::RecordingRequest currentRequest() override { return request; }
    // Said once a stretch, where the window shows it beside the progress: the encoder falls
    // behind the screen and the file misses frames.
    void stateChanged(const brelo::ControlState& state) override {
        if (state.fallingBehind && !m_saidFallingBehind) {
            progress.end();
            std::fprintf(stderr, "%s\n",
                         qPrintable(brelo::TranslateQ("Computer too slow: frames lost")));
            std::fflush(stderr);
        }
        m_saidFallingBehind = state.fallingBehind;
    }
    void showMessage(brelo::MessageIcon icon, const QString& caption,
                     const QString& text) override {
        progress.end();
        if (icon == brelo::MessageIcon::Error)
            failed = true;
        QString t = text;
        t.replace('\r', '\n');
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(t));
    }

private:
    bool m_saidFallingBehind = false;
};

// The microphones the encoder lists, once its listing has ended; nullopt (the reason printed)
// when there is no encoder or it could not list them.
std::optional<QList<brelo::Microphone>> listedMicrophones() {
    const QString encoder = brelo::EncoderProgram().locate();
    if (encoder.isEmpty()) {
        std::fprintf(stderr,
                     "A required file is missing: %s (neither beside brelo-record nor on PATH). "
                     "Please reinstall the software.\n",
                     qPrintable(brelo::EncoderProgram::fileName()));
        return std::nullopt;
    }
    brelo::MicrophoneDiscovery discovery;
    discovery.setProgram(encoder);
    // The encoder ends normally when the sound system can't be asked; only this line says so.
    QString refusal;
    QObject::connect(&discovery.DosCommandDeviceList, &brelo::ProcessRunner::OnNewLine, &discovery,
                     [&](const QString& line, brelo::OutputType type) {
                         if (type == brelo::OutputType::otEntireLine &&
                             line.startsWith(QLatin1String("Cannot list sources")))
                             refusal = line.trimmed();
                     });
    QEventLoop loop;
    QObject::connect(&discovery, &brelo::MicrophoneDiscovery::listingFinished, &loop,
                     &QEventLoop::quit);
    discovery.refresh();
    if (discovery.isListing())
        loop.exec();
    const int exitCode = discovery.DosCommandDeviceList.ExitCode();
    if (exitCode != 0 || !refusal.isEmpty()) {
        std::fprintf(stderr, "The microphones could not be listed: %s\n",
                     qPrintable(!refusal.isEmpty() ? refusal
                                                   : QStringLiteral("%1 ended with code %2.")
                                                         .arg(QDir::toNativeSeparators(encoder))
                                                         .arg(exitCode)));
        return std::nullopt;
    }
    return discovery.microphones();
}

QString regionText(const brelo::CaptureRegion& r) {
    return QStringLiteral("%1,%2,%3x%4").arg(r.Left).arg(r.Top).arg(r.Width).arg(r.Height);
}

// Reads --area; false (the reason printed) when it names nothing that can be recorded.
bool parseArea(const QString& text, brelo::RecordingRequest& r) {
    if (text == "monitor") {
        r.area = brelo::CaptureAreaChoice::CurrentMonitor;
        return true;
    }
    if (text == "all") {
        r.area = brelo::CaptureAreaChoice::AllMonitors;
        return true;
    }
    if (text.startsWith("window:")) {
        const QString title = text.mid(7);
        // Every title contains the empty text: the first window listed is no one's choice.
        if (brelo::TitleIsBlank(title.toStdString())) {
            std::fprintf(stderr,
                         "Invalid area \"%s\": window: needs the title (or part of it) of "
                         "the window to record.\n",
                         qPrintable(text));
            return false;
        }
        // The same windows and rectangles as the window picker offers.
        const auto window =
            brelo::FirstWindowTitled(brelo::platform::topLevelWindows(), title.toStdString(),
                                     QCoreApplication::applicationPid());
        const auto rect = window ? brelo::platform::PozisyonHesaplaV2(window->handle, window->title)
                                 : std::nullopt;
        if (!rect) {
            std::fprintf(stderr, "No window whose title contains \"%s\".\n", qPrintable(title));
            return false;
        }
        r.area = brelo::CaptureAreaChoice::Region;
        r.region = *rect;
        return true;
    }
    const brelo::RegionText region = brelo::ParseRegionText(text.toStdString());
    switch (region.verdict) {
    case brelo::RegionTextVerdict::Region:
        r.area = brelo::CaptureAreaChoice::Region;
        r.region = region.region;
        return true;
    case brelo::RegionTextVerdict::TooLarge:
        std::fprintf(stderr, "Invalid area \"%s\": a number is too large for any screen.\n",
                     qPrintable(text));
        return false;
    case brelo::RegionTextVerdict::NotARegion:
        break;
    }
    std::fprintf(stderr, "Invalid area \"%s\": use monitor, all, X,Y,WxH or window:TITLE.\n",
                 qPrintable(text));
    return false;
}

// The outcome of one recording (or recovery) as an exit code: the path of a saved file goes to
// standard output, even when something is missing from it.
int reportOutcome(ConsoleHost& host, const brelo::RecordingEngine& engine, const QString& file,
                  bool ok) {
    host.progress.end();
    const bool saved = !file.isEmpty() && QFileInfo(file).isFile() && QFileInfo(file).size() > 0;
    if (saved) {
        std::printf("%s\n", qPrintable(file));
        std::fflush(stdout);
    }
    if (ok && !host.failed && saved)
        return engine.savedIncomplete() ? SavedIncomplete : Success; // the warning says what
    if (!saved && engine.refusedInput())
        return BadInput;
    if (saved) {
        std::fprintf(stderr, "The recording is incomplete: %s\n", qPrintable(file));
        return SavedIncomplete;
    }
    return Failure;
}

// Saves every interrupted recording, one after the other; the worst outcome is the exit code.
int recoverAll(ConsoleHost& host, brelo::RecordingEngine& engine) {
    const auto found = brelo::FindInterruptedRecordings(engine.piecesRoot());
    if (found.isEmpty()) {
        std::fprintf(stderr, "No interrupted recording was found.\n");
        return Success;
    }
    int worst = Success;
    for (const brelo::InterruptedRecording& r : found) {
        std::fprintf(stderr, "Saving the interrupted recording from %s...\n",
                     qPrintable(journalDate(r.journal)));
        host.failed = false;
        int code = Failure;
        QEventLoop loop;
        const auto c = QObject::connect(&engine, &brelo::RecordingEngine::recordingFinished, &loop,
                                        [&](const QString& file, bool ok) {
                                            code = reportOutcome(host, engine, file, ok);
                                            loop.quit();
                                        });
        if (engine.recoverRecording(r))
            loop.exec();
        else
            std::fprintf(stderr, "The recording in %s could not be taken over.\n",
                         qPrintable(QDir::toNativeSeparators(r.folder)));
        QObject::disconnect(c);
        worst = code == Failure || worst == Failure ? Failure : std::max(worst, code);
    }
    return worst;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brelo-record"));

    ConsoleHost host;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Records the screen to a file and prints the file's path. On a terminal it shows the "
        "elapsed time and the file size while it records. Ctrl+C or SIGTERM stops and saves the "
        "recording; a second one ends at once and keeps the recorded pieces."
#if !defined(_WIN32)
        " SIGUSR1 pauses the recording and SIGUSR2 resumes it (kill -USR1 PID); the file holds "
        "the recorded stretches back to back, and paused time is not counted."
#endif
        ));
    // The parser's own help option would have it show the help, and its complaints about the
    // command line, itself: on Windows in a message box when the console has no window (a
    // program started with CREATE_NO_WINDOW, or under Wine), which stops a script that waits for
    // the program until someone clicks it away. A command-line program writes them to its
    // standard streams, as it does every other message.
    QStringList helpNames{QStringLiteral("h"), QStringLiteral("help")};
#if defined(_WIN32)
    helpNames.prepend(QStringLiteral("?"));
#endif
    const QCommandLineOption help(helpNames, QStringLiteral("Displays this help."));
    parser.addOption(help);
    const QCommandLineOption seconds("seconds", "Stop after N seconds (default: on Ctrl+C).", "N");
    const QCommandLineOption folder("output-folder", "Folder for the recording (default: current).",
                                    "DIR");
    const QCommandLineOption format("format", "MP4, MKV, FLV, MOV, AVI, MPEG, WMV or GIF.", "NAME",
                                    "MP4");
    const QCommandLineOption area(
        "area",
        "monitor, all, a region X,Y,WxH, or window:TITLE (the first window whose title "
        "contains TITLE).",
        "AREA", "monitor");
    const QCommandLineOption fps("fps",
                                 "Frames a second: 15, 24, 30 (the default) or 60. A GIF "
                                 "always has 10.",
                                 "N", "30");
    const QCommandLineOption quality(
        "quality",
        "smaller (a smaller file), balanced (the default) or best (the sharpest picture).", "NAME",
        "balanced");
    const QCommandLineOption noPointer("no-pointer", "Leave the mouse pointer out.");
    const QCommandLineOption microphone(
        "microphone",
        "Record this microphone too: a name or description as --list-microphones shows it, or "
        "default.",
        "NAME");
    const QCommandLineOption systemAudio("system-audio", "Record the sound the computer plays.");
    const QCommandLineOption listMicrophones("list-microphones",
                                             "Print the microphones that can be recorded.");
    const QCommandLineOption recover(
        "recover", "Save the recordings that were interrupted (the program was killed, the "
                   "computer or the session ended) into their output folders, and print their "
                   "paths.");
    parser.addOptions({seconds, folder, format, area, fps, quality, noPointer, microphone,
                       systemAudio, listMicrophones, recover});
    parser.setApplicationDescription(
        parser.applicationDescription() +
        QStringLiteral("\n\nExit codes:\n"
                       "  0  success: the file is saved\n"
                       "  1  failure: nothing was saved (the reason is printed)\n"
                       "  2  bad input: an option or its value is wrong\n"
                       "  3  saved, but something is missing from the file (a sound source "
                       "that stopped delivering, said on standard error), or a second Ctrl+C "
                       "kept the pieces unmerged"));
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return BadInput;
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return Success;
    }

    // Without a sound server no microphone is listed; say why rather than that it is not there.
    if (parser.isSet(microphone) || parser.isSet(systemAudio)) {
        const std::string problem = brelo::platform::soundServerProblem();
        if (!problem.empty()) {
            std::fprintf(stderr, "%s %s\n",
                         qPrintable(brelo::TranslateQ("Sound cannot be recorded:")),
                         problem.c_str());
            return Failure;
        }
    }
    if (parser.isSet(listMicrophones) || parser.isSet(microphone)) {
        const auto listed = listedMicrophones();
        if (!listed)
            return 1;
        const QList<brelo::Microphone>& found = *listed;
        if (parser.isSet(listMicrophones)) {
            for (const brelo::Microphone& m : found)
                std::printf("%s\t%s%s\n", qPrintable(m.source), qPrintable(m.shown),
                            m.isDefault ? "\t(default)" : "");
            return 0;
        }
        const QString wanted = parser.value(microphone);
        const auto chosen = std::find_if(found.begin(), found.end(), [&](const auto& m) {
            return wanted == QLatin1String("default") ? m.isDefault
                                                      : m.source == wanted || m.shown == wanted;
        });
        if (chosen == found.end()) {
            std::fprintf(stderr, "No microphone \"%s\"; see --list-microphones.\n",
                         qPrintable(wanted));
            return 2;
        }
        host.request.microphoneIndex = 1;
        host.request.microphoneName = chosen->source;
    }

    brelo::RecordingRequest& r = host.request;
    r.outputFolder = parser.isSet(folder) ? parser.value(folder) : QDir::currentPath();
    const QStringList formats = brelo::OutputFormatNames();
    r.format = parser.value(format).toUpper();
    if (!formats.contains(r.format)) {
        std::fprintf(stderr, "Unknown format \"%s\". Use one of: %s\n",
                     qPrintable(parser.value(format)), qPrintable(formats.join(", ")));
        return 2;
    }
    if (!parseArea(parser.value(area), r))
        return 2;
    bool rateOk = false;
    const int rate = parser.value(fps).toInt(&rateOk);
    if (!rateOk || brelo::OfferedFrameRate(rate) != rate) {
        std::fprintf(stderr, "--fps takes 15, 24, 30 or 60.\n");
        return 2;
    }
    r.frameRate = rate;
    if (!brelo::ParseVideoQuality(parser.value(quality).toStdString(), r.quality)) {
        std::fprintf(stderr, "--quality takes smaller, balanced or best.\n");
        return 2;
    }
    r.pointer =
        parser.isSet(noPointer) ? brelo::PointerOption::NoPointer : brelo::PointerOption::Draw;
    int limitSeconds = 0;
    if (parser.isSet(seconds)) {
        bool ok = false;
        limitSeconds = parser.value(seconds).toInt(&ok);
        if (!ok || limitSeconds <= 0) {
            std::fprintf(stderr, "--seconds needs a positive whole number.\n");
            return 2;
        }
    }
    const std::string display = brelo::platform::captureDisplayName();
    const auto monitors = brelo::platform::monitors();
    // A Wayland desktop shares its screen when asked; its monitors are its own business.
    const bool shared =
        brelo::ChooseScreenBackEnd(qEnvironmentVariable("WAYLAND_DISPLAY").toStdString(),
                                   qEnvironmentVariable("XDG_SESSION_TYPE").toStdString(),
                                   display) == brelo::ScreenBackEnd::Portal;
    // Saving an interrupted recording needs no display.
    if (!shared && (display.empty() || monitors.empty()) && !parser.isSet(recover)) {
        std::fprintf(stderr, "No display to record: set DISPLAY to a running X server, or run "
                             "on a Wayland desktop.\n");
        return 1;
    }
    if (!monitors.empty())
        r.monitor = monitors.front();
    // A region the screen does not hold would record nothing, or another area than asked.
    const brelo::CaptureRegion desktop = brelo::DesktopBounds(monitors);
    if (!shared && !parser.isSet(recover) && r.area == brelo::CaptureAreaChoice::Region &&
        !brelo::RegionInside(r.region, desktop)) {
        std::fprintf(stderr, "The area %s is not inside the desktop (%s).\n",
                     qPrintable(regionText(r.region)), qPrintable(regionText(desktop)));
        return 2;
    }
    // Counted from the first captured frame by the encoder itself, however loaded the machine.
    r.timeLimitSeconds = limitSeconds;

    const QString pieces = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    brelo::RecordingEngine engine(host, pieces);
    // Ctrl+C, a kill, the terminal closing, and whatever else asks a console program to end, stop
    // the recording in order, so that the file is saved; during a recovery the first one changes
    // nothing (the merge ends by itself). A second one is someone who won't wait: the encoders
    // are ended at once, and whatever they wrote is kept where it is.
    int stopRequests = 0;
    brelo::platform::catchStopRequests([&] {
        QMetaObject::invokeMethod(&engine, [&] {
            if (++stopRequests == 1) {
                engine.ButtonStopClick();
                return;
            }
            host.progress.end();
            const QStringList kept = engine.abandon();
            std::fprintf(stderr, "Stopped without saving. The recorded pieces are kept in:\n");
            for (const QString& piece : kept)
                std::fprintf(stderr, "%s\n", qPrintable(piece));
            std::fflush(stderr);
            std::exit(kept.isEmpty() ? Failure : SavedIncomplete);
        });
    });
    if (parser.isSet(recover)) {
        engine.endProbe(); // no probe here: the recorder is ready at once
        return recoverAll(host, engine);
    }
    for (const brelo::InterruptedRecording& found :
         brelo::FindInterruptedRecordings(engine.piecesRoot()))
        std::fprintf(stderr,
                     "An interrupted recording from %s was found; brelo-record --recover saves "
                     "it.\n",
                     qPrintable(journalDate(found.journal)));
    brelo::SystemAudioRecorder systemSound;
    engine.setSystemAudioCapture(&systemSound);
    r.systemAudio = parser.isSet(systemAudio);
    if (r.format == QLatin1String("GIF") && (r.systemAudio || r.microphoneIndex > 0))
        std::fprintf(stderr, "%s\n",
                     qPrintable(brelo::TranslateQ(
                         "GIF files hold no sound; the recording is made without it.")));
    engine.setCaptureDisplay(QString::fromStdString(display));
    engine.endProbe();

    QObject::connect(&engine, &brelo::RecordingEngine::recordingProgress, &app,
                     [&](qint64 elapsedMs, qint64 bytes) {
                         host.progress.show(brelo::TranslateQ("Recording...") + " " +
                                            brelo::ProgressText(elapsedMs, bytes));
                     });
    // SIGUSR1 pauses, SIGUSR2 resumes. Where standard error is no terminal, a line tells a
    // script when the capture runs and when a pause has taken effect.
    brelo::platform::catchPauseRequests([&](bool pause) {
        // Taken here: the engine's thread may be busy for a moment, and the stretch ends when
        // the pause was asked for.
        const qint64 askedUs = QDateTime::currentMSecsSinceEpoch() * 1000;
        QMetaObject::invokeMethod(&engine, [&engine, pause, askedUs] {
            if (pause)
                engine.pauseRecording(askedUs);
            else
                engine.resumeRecording();
        });
    });
    const bool terminal = brelo::platform::standardErrorIsTerminal();
    const auto stamp = [](qint64 us) {
        return QDateTime::fromMSecsSinceEpoch(us / 1000).toString(Qt::ISODateWithMs);
    };
    // Where the stretch was cut: a script measures the file against these instants, not
    // against when its signal happened to arrive.
    qint64 cutUs = -1;
    QObject::connect(&engine, &brelo::RecordingEngine::stretchEnded, &app, [&](int, qint64 endUs) {
        cutUs = endUs;
        if (terminal || engine.phase() != brelo::RecordingPhase::Stopping)
            return;
        std::fprintf(stderr, "Stopping (recorded until %s).\n", qPrintable(stamp(endUs)));
        std::fflush(stderr);
    });
    QObject::connect(&engine, &brelo::RecordingEngine::pauseTaken, &app, [&] {
        if (terminal) {
            host.progress.show(brelo::TranslateQ("Paused"));
            return;
        }
        std::fprintf(stderr, "Paused (recorded until %s).\n", qPrintable(stamp(cutUs)));
        std::fflush(stderr);
    });
    QObject::connect(&engine, &brelo::RecordingEngine::stretchStarted, &app,
                     [&](int stretch, qint64 firstFrameUs) {
                         if (terminal)
                             return;
                         std::fprintf(stderr, "%s (first frame at %s).\n",
                                      stretch == 1 ? "Recording started" : "Resumed",
                                      qPrintable(stamp(firstFrameUs)));
                         std::fflush(stderr);
                     });
    QObject::connect(&engine, &brelo::RecordingEngine::recordingFinished, &app,
                     [&](const QString& file, bool ok) {
                         QCoreApplication::exit(reportOutcome(host, engine, file, ok));
                     });

    engine.ButtonRecordClick();
    if (!engine.recording())
        return engine.refusedInput() ? BadInput : Failure; // the reason has been printed
    return QCoreApplication::exec();
}
