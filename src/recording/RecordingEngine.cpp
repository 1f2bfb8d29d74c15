#include "recording/RecordingEngine.h"

#include "BuildInfo.h"
#include "localisation/QtTranslate.h"
#include "recording/CaptureCommands.h"
#include "recording/OutputMonitor.h"
#include "recording/ProcessRunner.h"
#include "store/SettingsIni.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

namespace brelo {

namespace {

constexpr int TickMs = 100;

std::string utf8(const QString& s) {
    return s.toStdString();
}

QString fromUtf8(const std::string& s) {
    return QString::fromStdString(s);
}

bool fileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Waits while the user interface keeps working.
void WaitResponsive(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

RecordingEngine::RecordingEngine(RecorderHost& host, QString dataFolder, QObject* parent)
    : QObject(parent), m_host(host), m_dataFolder(std::move(dataFolder)),
      m_video(std::make_unique<ProcessRunner>()), m_audio(std::make_unique<ProcessRunner>()),
      m_merge(std::make_unique<ProcessRunner>()) {
    if (!m_dataFolder.isEmpty() && !m_dataFolder.endsWith(QChar(HostPathSeparator)))
        m_dataFolder += QChar(HostPathSeparator);

    connect(m_video.get(), &ProcessRunner::OnNewLine, this,
            &RecordingEngine::DosCommandVideoNewLine);
    connect(m_video.get(), &ProcessRunner::OnTerminated, this,
            &RecordingEngine::DosCommandVideoTerminated);
    connect(
        m_video.get(), &ProcessRunner::OnExecuteError, this, [this](const QString& message, bool*) {
            // The runner adds its own error box afterwards (the error stays unhandled).
            m_host.showMessage(MessageIcon::Error, QStringLiteral("Video Execute Error"), message);
        });
    connect(m_video.get(), &ProcessRunner::OnTerminateProcess, this, [this](bool*) {
        // A hung probe run is ended on purpose; only a capture cut off is worth a message.
        if (ProbeRunning)
            return;
        m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"),
                           QStringLiteral("Video Process Terminated!"));
    });
    connect(m_merge.get(), &ProcessRunner::OnTerminated, this,
            &RecordingEngine::DosCommandMergeTerminated);

    m_timerWorking.setInterval(TickMs);
    m_timerTest.setInterval(TickMs);
    m_timerMerge.setInterval(TickMs);
    connect(&m_timerWorking, &QTimer::timeout, this, &RecordingEngine::TimerWorkingTimer);
    connect(&m_timerTest, &QTimer::timeout, this, &RecordingEngine::TimerTestTimer);
    connect(&m_timerMerge, &QTimer::timeout, this, &RecordingEngine::TimerMergeTimer);
    m_timerWorking.start();
    m_timerTest.start();

    m_state.recordCaption = TranslateQ("RECORD");
    m_state.stopCaption = TranslateQ("STOP");
}

RecordingEngine::~RecordingEngine() = default;

void RecordingEngine::shutdown() {
    m_timerWorking.stop();
    m_timerTest.stop();
    m_timerMerge.stop();
    m_video->stop();
    m_audio->stop();
    m_merge->stop();
}

void RecordingEngine::setHotkeyLabel(const QString& label) {
    m_hotkeyLabel = label;
    // Set after the language is loaded: the first captions the window shows.
    setState([&](ControlState& s) {
        s.recordCaption = TranslateQ("RECORD") + " " + m_hotkeyLabel;
        s.stopCaption = TranslateQ("STOP");
    });
}

void RecordingEngine::setState(const std::function<void(ControlState&)>& change) {
    ControlState next = m_state;
    change(next);
    if (next == m_state)
        return;
    m_state = next;
    m_host.stateChanged(m_state);
}

void RecordingEngine::reportError(const QString& text) {
    m_host.showMessage(MessageIcon::Error, QString::fromUtf8(build::ProductName), text);
}

bool RecordingEngine::FfmpegMevcutmu() {
    m_encoderPath = m_encoder.locate();
    if (!m_encoderPath.isEmpty())
        return true;
    m_host.showMessage(MessageIcon::Warning, TranslateQ("WARNING"),
                       TranslateQ("A required file is missing:") + "\r" +
                           EncoderProgram::fileName() + "\r\r" +
                           TranslateQ("Please reinstall the software."));
    return false;
}

void RecordingEngine::startCommand(ProcessRunner& runner, const std::vector<std::string>& command) {
    if (m_encoderPath.isEmpty())
        m_encoderPath = m_encoder.locate();
    QStringList argv;
    argv.reserve(static_cast<qsizetype>(command.size()));
    for (const auto& arg : command)
        argv << fromUtf8(arg);
    // Run exactly the program the presence check found.
    if (!argv.isEmpty() && !m_encoderPath.isEmpty())
        argv[0] = m_encoderPath;
    runner.setCommandLine(argv);
    runner.Execute();
}

void RecordingEngine::ButtonRecordClick() {
    if (!FfmpegMevcutmu())
        return;
    const RecordingRequest request = m_host.currentRequest();

    // A folder that cannot be made would only surface later as a vague capture failure.
    if (request.outputFolder.isEmpty() || !QDir().mkpath(request.outputFolder)) {
        reportError(TranslateQ("Cannot create the output folder:") + "\r" + request.outputFolder);
        return;
    }
    m_timerMerge.stop();
    m_videoFile.clear();
    m_micFile.clear();
    m_sysAudioFile.clear();
    m_outputFile.clear();
    m_diskFullReported = false;
    m_failed = false;
    m_reactedOnPartialFailure = m_reactedOnPartialRegion = m_reactedOnPartialDiskFull = false;

    if (request.minimise) {
        m_host.minimiseApplication();
        WaitResponsive(100);
    }

    m_request = request;
    try {
        if (m_request.audioWanted()) {
            m_videoFile = VideoKaydiBasla(QStringLiteral("video"));
            SesKaydiBasla();
        } else {
            m_videoFile = VideoKaydiBasla(QStringLiteral("output"));
        }
    } catch (const std::exception& e) {
        reportError(fromUtf8(e.what()));
        return;
    }
    m_recordingActive = true;
    setState([&](ControlState& s) {
        s.recordEnabled = false;
        s.settingsEnabled = false;
        s.recordCaption = TranslateQ("RECORD");
        s.stopCaption = TranslateQ("STOP") + " " + m_hotkeyLabel;
        s.stopEnabled = true;
        s.status = TranslateQ("Recording...");
        s.busy = true;
    });
}

void RecordingEngine::ButtonStopClick() {
    if (!m_recordingActive) {
        // Nothing records (a failure line seen during the probe, or a second STOP): only the
        // quit requests go out; no finalisation is started for a recording that doesn't exist.
        VideoKaydiBitir();
        try {
            m_audio->SendLine(QStringLiteral("q"), true);
        } catch (const RunnerError&) {
        }
        return;
    }
    m_recordingActive = false;
    setState([](ControlState& s) { s.stopEnabled = false; });
    VideoKaydiBitir();
    if (m_request.audioWanted()) {
        SesKaydiBitir();
        try {
            m_outputFile = fromUtf8(MakeUniqueFileName(
                VideoOutputPath(false, utf8(m_dataFolder), utf8(m_request.outputFolder), "output",
                                utf8(m_request.format))));
        } catch (const std::exception& e) {
            // The pieces stay in the data folder; nothing is merged over a name we can't make.
            NormaleDon();
            reportError(fromUtf8(e.what()));
            return;
        }
        setState([](ControlState& s) { s.busyCursor = true; });
        m_timerMerge.start();
    } else {
        NormaleDon();
        if (!m_video->IsRunning())
            emit recordingFinished(m_videoFile, fileExists(m_videoFile) && !m_failed);
    }
    if (m_request.restore)
        m_host.restoreApplication();
}

void RecordingEngine::NormaleDon() {
    setState([&](ControlState& s) {
        s.recordCaption = TranslateQ("RECORD") + " " + m_hotkeyLabel;
        s.stopCaption = TranslateQ("STOP");
        s.recordEnabled = true;
        s.stopEnabled = false;
        s.status = TranslateQ("Ready");
        s.settingsEnabled = true;
        s.busyCursor = false;
    });
}

void RecordingEngine::beginProbe() {
    setState([](ControlState& s) {
        s.recordEnabled = false;
        s.status = TranslateQ("Initializing...");
        s.busyCursor = true;
    });
}

void RecordingEngine::endProbe() {
    setState([](ControlState& s) {
        s.status = TranslateQ("Ready");
        s.busyCursor = false;
        s.recordEnabled = true;
    });
}

bool RecordingEngine::busy() const {
    return m_video->IsRunning() || m_audio->IsRunning() || m_merge->IsRunning() ||
           m_timerMerge.isActive();
}

void RecordingEngine::TimerWorkingTimer() {
    if (busy()) {
        setState([this](ControlState& s) {
            s.busy = true;
            if (!ProbeRunning)
                s.outputFieldBusy = true;
        });
        return;
    }
    setState([](ControlState& s) {
        s.busy = false;
        s.outputFieldBusy = false;
    });
    if (m_ClosePending)
        m_host.closeWindow();
}

void RecordingEngine::TimerTestTimer() {
    if (ProbeRunning)
        return;
    const bool videoRuns = m_video->IsRunning();
    const bool interrupted = !videoRuns && m_state.status == TranslateQ("Recording...");
    setState([&](ControlState& s) {
        s.videoRunning = videoRuns;
        s.micRunning = m_audio->IsRunning();
    });
    if (interrupted && m_state.stopEnabled) {
        m_failed = true;
        ButtonStopClick();
        m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"),
                           TranslateQ("Screen capture interrupted!"));
    }
}

bool RecordingEngine::FormCloseQuery() {
    const bool allowed = !m_state.stopEnabled && !m_video->IsRunning() && !m_merge->IsRunning();
    if (!allowed) {
        m_timerWorking.stop();
        if (m_state.stopEnabled)
            ButtonStopClick();
        m_ClosePending = true;
        m_timerWorking.start();
    }
    return allowed;
}

QString RecordingEngine::VideoKaydiBasla(const QString& basefilename) {
    const RecordingRequest& r = ProbeRunning ? probeRequest : m_request;
    const std::string path =
        MakeUniqueFileName(VideoOutputPath(ProbeRunning, utf8(m_dataFolder), utf8(r.outputFolder),
                                           utf8(basefilename), utf8(r.format)));

    VideoCommandInput in;
    in.platform = HostPlatform;
    in.pointer = r.pointer;
    in.area = r.area;
    in.region = r.region;
    in.monitor = r.monitor;
    in.encoder = r.encoder;
    in.x11Display = utf8(m_captureDisplay);
    in.outputPath = path;
    if (!ProbeRunning && r.pointer == PointerOption::Highlight)
        m_host.openHighlightOverlay();
    startCommand(*m_video, VideoCaptureCommand(in));
    return fromUtf8(path);
}

void RecordingEngine::SesKaydiBasla() {
    m_sysAudioFile.clear();
    m_micFile.clear();
    m_FSystemAudioSaving = false;
    if (m_request.systemAudio) {
        m_FSystemAudioSaving = true;
        m_sysAudioFile = fromUtf8(MakeUniqueFileName(utf8(m_dataFolder + "sysaudio.wav")));
        if (m_systemAudio) {
            m_systemAudio->start(m_sysAudioFile, [this] {
                m_FSystemAudioSaving = false;
                setState([](ControlState& s) { s.systemAudioRunning = false; });
            });
            setState([](ControlState& s) { s.systemAudioRunning = true; });
        } else {
            // No capture back end: the piece will be missing and finalisation says so.
            m_FSystemAudioSaving = false;
        }
    }
    if (m_request.microphoneIndex > 0) {
        m_micFile = fromUtf8(MakeUniqueFileName(utf8(m_dataFolder + "audio.mp3")));
        startCommand(*m_audio, MicrophoneCommand(HostPlatform, utf8(m_request.microphoneName),
                                                 utf8(m_micFile)));
    }
}

void RecordingEngine::VideoKaydiBitir() {
    try {
        m_video->SendLine(QStringLiteral("q"), true);
    } catch (const RunnerError&) {
    }
    m_host.closeHighlightOverlays();
}

void RecordingEngine::SesKaydiBitir() {
    if (m_request.systemAudio && m_systemAudio && m_FSystemAudioSaving)
        m_systemAudio->stop();
    if (m_request.microphoneIndex > 0) {
        try {
            m_audio->SendLine(QStringLiteral("q"), true);
        } catch (const RunnerError&) {
        }
    }
}

void RecordingEngine::MergeVideoAudio(const QString& video, const QString& mic, const QString& sys,
                                      const QString& output) {
    setState([](ControlState& s) { s.status = TranslateQ("Saving to file..."); });
    try {
        startCommand(*m_merge, MergeCommand(utf8(video), utf8(mic), utf8(sys), utf8(output)));
    } catch (const std::exception& e) {
        reportError(fromUtf8(e.what()));
    }
}

void RecordingEngine::TimerMergeTimer() {
    if (m_video->IsRunning() || m_audio->IsRunning() || m_FSystemAudioSaving)
        return;
    m_timerMerge.stop();
    if (!fileExists(m_videoFile)) {
        NormaleDon();
        m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"),
                           TranslateQ("Video file error!"));
        emit recordingFinished(QString(), false);
        return;
    }
    const bool audioMissing = (m_request.systemAudio && !fileExists(m_sysAudioFile)) ||
                              (m_request.microphoneIndex > 0 && !fileExists(m_micFile));
    if (audioMissing) {
        if (m_videoFile != m_outputFile)
            QFile::rename(m_videoFile, m_outputFile);
        NormaleDon();
        m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"),
                           TranslateQ("Audio file error!"));
        emit recordingFinished(m_outputFile, false);
        return;
    }
    MergeVideoAudio(m_videoFile, m_micFile, m_sysAudioFile, m_outputFile);
}

void RecordingEngine::DosCommandMergeTerminated() {
    const bool merged = fileExists(m_outputFile);
    if (merged) {
        QFile::remove(m_videoFile);
        if (!m_micFile.isEmpty())
            QFile::remove(m_micFile);
        if (!m_sysAudioFile.isEmpty())
            QFile::remove(m_sysAudioFile);
    }
    NormaleDon();
    emit recordingFinished(m_outputFile, merged && !m_failed);
}

QString RecordingEngine::storedEncodingName() const {
    if (!m_settings)
        return QStringLiteral("Software");
    return fromUtf8(m_settings->ReadString(SettingsSection, "HardwareEncoding", "Software"));
}

void RecordingEngine::DosCommandVideoNewLine(const QString& line, OutputType type) {
    // Whole lines only: the beginning of a line may end inside a number.
    if (!ProbeRunning && type == OutputType::otEntireLine) {
        if (const auto progress = ParseProgressLine(utf8(line)))
            emit recordingProgress(progress->elapsedMs, progress->bytes);
    }
    const VideoLineVerdict v = ClassifyVideoLine(utf8(line));
    const bool partial = type == OutputType::otBeginningOfLine;
    // Reacts once per line: a failure seen on the beginning of a line is not handled again
    // when the whole line arrives.
    auto once = [partial](bool hit, bool& reactedOnPartial) {
        if (!hit) {
            if (!partial)
                reactedOnPartial = false;
            return false;
        }
        if (!partial && reactedOnPartial) {
            reactedOnPartial = false;
            return false;
        }
        if (partial)
            reactedOnPartial = true;
        return true;
    };

    if (ProbeRunning) {
        if (v.progress && onProbeVerdict)
            onProbeVerdict(false);
        if (v.conversionFailed && onProbeVerdict)
            onProbeVerdict(true);
    } else if (once(v.conversionFailed, m_reactedOnPartialFailure)) {
        m_failed = true;
        ButtonStopClick();
        m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"),
                           TranslateQ("Screen capture failed!") + "\r\r" + TranslateQ("Encoding:") +
                               " " + storedEncodingName() + "\r\r" +
                               TranslateQ("Please try using \"Software Encoding\"."));
    }
    if (once(v.regionInvalid, m_reactedOnPartialRegion)) {
        if (!ProbeRunning)
            m_failed = true;
        ButtonStopClick();
        const CaptureRegion& r = lastConfirmedRegion;
        m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"),
                           TranslateQ("The specified region is not valid!") + "\r\r" + "Left: " +
                               QString::number(r.Left) + "\r" + "Top: " + QString::number(r.Top) +
                               "\r" + "Width: " + QString::number(r.Width) + "\r" +
                               "Height: " + QString::number(r.Height));
    }
    // The encoder ends normally after a full disk; the recording must not pass for complete.
    if (!ProbeRunning && once(v.diskFull, m_reactedOnPartialDiskFull) && !m_diskFullReported) {
        m_diskFullReported = true;
        m_failed = true;
        ButtonStopClick();
        m_host.showMessage(MessageIcon::Error, TranslateQ("ERROR"),
                           TranslateQ("Screen capture failed!") + "\r\r" +
                               TranslateQ("The disk is full. The recording is incomplete.") + "\r" +
                               m_videoFile);
    }
}

void RecordingEngine::DosCommandVideoTerminated() {
    if (ProbeRunning) {
        if (onProbeTestEnded)
            onProbeTestEnded();
        return;
    }
    // Without audio the video file is the final file; it is complete once its encoder ended.
    if (!m_recordingActive && !m_request.audioWanted() && !m_videoFile.isEmpty())
        emit recordingFinished(m_videoFile, fileExists(m_videoFile) && !m_failed);
}

} // namespace brelo
