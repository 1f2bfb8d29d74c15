/*
 * Assembles the running recorder around its main window and serves as the engine's RecorderHost.
 * The constructor runs FormCreate, which opens the settings and then creates the restart helper,
 * engine, recording choices, tray, window choices, probe, hotkey and language in that order, each
 * step using members the earlier ones set. It then wires the window's buttons and menu actions,
 * and finally filters the window's events. The engine pulls a RecordingRequest through
 * currentRequest and pushes its ControlState through stateChanged. The buttons, tray menu and
 * hotkey all reach recording through recordOrStop, recordClicked and stopClicked, which put an
 * optional countdown before the engine's own clicks.
 */
#include "shell/ui/RecorderRoot.h"

#include "BuildInfo.h"
#include "audio/SystemAudioRecorder.h"
#include "audio/ui/AudioChoice.h"
#include "audio/ui/MicrophoneMeter.h"
#include "capture_area/MonitorChoice.h"
#include "capture_area/ui/RegionChoice.h"
#include "desktop/RecordingSavedNotice.h"
#include "desktop/ui/CountdownOverlay.h"
#include "desktop/ui/HotkeyBinding.h"
#include "desktop/ui/TrayWindowState.h"
#include "desktop/ui/WindowOptions.h"
#include "encoders/EncoderProbe.h"
#include "feedback/FeedbackRules.h"
#include "feedback/ui/FeedbackForm.h"
#include "localisation/QtTranslate.h"
#include "localisation/ui/LanguageSelection.h"
#include "platform/DesktopNotifier.h"
#include "platform/GpuDevices.h"
#include "platform/Monitors.h"
#include "recording/ProcessRunner.h"
#include "recording/ProgressText.h"
#include "recording/ui/LastRecording.h"
#include "recording/ui/OutputChoice.h"
#include "recording/ui/RecoveryOffer.h"
#include "recording/ui/ScreenCastTokenSetting.h"
#include "recording/ui/VideoChoice.h"
#include "shell/ui/AboutForm.h"
#include "shell/ui/RestartWhenIdle.h"
#include "store/SettingsKeys.h"
#include "widgets/LinkLabel.h"
#include "widgets/MessageDialogs.h"
#include "widgets/Themes.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace brelo {

// FormCreate must run before connectControls, because the connected lambdas dereference m_engine,
// m_probe, m_audio and the others. The event filter goes in last, so eventFilter never sees a null
// m_restart, m_engine or m_tray.
RecorderRoot::RecorderRoot(TAppForm& window, const MainWindowControls& controls,
                           TAppForm::Options options)
    : m_window(window), m_c(controls), m_options(std::move(options)) {
    FormCreate();
    connectControls();
    m_window.installEventFilter(this);
}

RecorderRoot::~RecorderRoot() {
    // The filter is removed first, so no Close or Show event reaches eventFilter while the members
    // are being torn down.
    m_window.removeEventFilter(this);
    // Another instance, started by a restart, may be waiting for the combination.
    if (m_hotkey)
        m_hotkey->release();
    m_highlights.closeAll();
    // The probe's test runs end without a verdict: nothing is chosen or stored on the way out.
    if (m_probe)
        m_probe->cancel();
    // The engine is shut down after the probe is cancelled. Afterwards the unique_ptrs die in
    // reverse declaration order, so m_probe, which holds a reference to *m_engine, is destroyed
    // before m_engine.
    if (m_engine)
        m_engine->shutdown();
}

void RecorderRoot::FormCreate() {
    const QString captureDisplay = QString::fromStdString(platform::captureDisplayName());
    // The encoder is searched for in the executable's folder and then in each PATH entry. The list
    // separator is ';' on Windows and ':' elsewhere, and empty parts are skipped, so "a::b" yields
    // two entries.
    const EncoderProgram encoder(
        m_options.executableFolder,
        qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts));
    // openSettings comes first because every later step reads m_ctx.
    openSettings();
    createRestart();
    createEngine(encoder, captureDisplay);
    createRecordingChoices(encoder);
    // This step must follow createEngine, because its connections need m_engine, and it must
    // precede createWindowChoices, which hands *m_tray to WindowOptions.
    createTrayAndNotice();
    createWindowChoices();
    createProbe(encoder, captureDisplay);
    createHotkeyAndLanguage();

    // Runs only after every feature exists, since restoring touches the probe, window options,
    // output, audio, hotkey and language.
    restoreStoredChoices();
    // When this check fails, captions are still shown but beginWork is skipped, and
    // startupSucceeded reports false.
    m_startupOk = m_engine->FfmpegMevcutmu();
    m_output->restoreFolder(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    showCaptions();
    if (m_startupOk)
        beginWork();
}

void RecorderRoot::openSettings() {
    m_ctx = OpenAppContext(m_options.executableFolder, m_options.configHome);
    m_window.setWindowTitle(m_ctx->AppTitle);
    // Every writer of the store is heard through this one place, once until a write succeeds.
    m_ctx->settings->setWriteFailureReporter(
        [this](const std::filesystem::path& file, const std::string& reason) {
            // "\r" breaks lines in the box, so the path, the reason and the advice are each set
            // off by a blank line.
            showMessage(MessageIcon::Error, QString::fromUtf8(build::ProductName),
                        TranslateQ("The settings could not be saved:") + "\r" +
                            QDir::toNativeSeparators(QString::fromStdString(file.string())) +
                            "\r\r" + QString::fromStdString(reason) + "\r\r" +
                            TranslateQ("Your choices stay in effect and are saved with your next "
                                       "change once the file can be written."));
        });
}

void RecorderRoot::createRestart() {
    // The callbacks capture this rather than the pointers, so they see m_probe, m_engine and
    // m_hotkey as the later steps set them. They stop the work, report whether the engine or probe
    // is busy, and release the hotkey so a new instance can take it.
    m_restart =
        new RestartWhenIdle(&m_window, {[this] {
                                            m_probe->cancel();
                                            if (m_engine->recording() || m_engine->paused())
                                                m_engine->ButtonStopClick();
                                        },
                                        [this] { return m_engine->busy() || m_probe->busy(); },
                                        [this] { m_hotkey->release(); }, m_options.startNewInstance,
                                        m_options.endThisInstance});
}

void RecorderRoot::createEngine(const EncoderProgram& encoder, const QString& captureDisplay) {
    // The engine gets this object as its host for requests, messages and state, plus the data
    // folder.
    m_engine = std::make_unique<RecordingEngine>(*this, m_ctx->DataFolder);
    m_engine->setCaptureDisplay(captureDisplay);
    m_engine->setEncoderProgram(encoder);
    // Without a piecesRoot option, the engine keeps its own setting.
    if (!m_options.piecesRoot.isEmpty())
        m_engine->setPiecesRoot(m_options.piecesRoot);
    connect(m_engine.get(), &RecordingEngine::recordingProgress, this,
            [this](qint64 elapsedMs, qint64 bytes) {
                // The encoder goes on printing while it closes the file after STOP, when the
                // window may already be ready for the next recording.
                if (!m_engine->state().progressShown)
                    return;
                // Example: with fallingBehind set, the shown text becomes the progress text, two
                // spaces, then the slow-computer warning.
                QString text = ProgressText(elapsedMs, bytes);
                // Said where the recording's figures are read, for as long as it records.
                if (m_engine->state().fallingBehind)
                    text += QStringLiteral("  ") + TranslateQ("Computer too slow: frames lost");
                m_window.showProgress(text);
            });
    // The system audio recorder is owned here; the engine is only handed its pointer.
    m_systemAudio = std::make_unique<SystemAudioRecorder>();
    m_engine->setSystemAudioCapture(m_systemAudio.get());
    // Each unhandled process error is shown as an error box captioned with the executable's file
    // name.
    ProcessRunner::setUnhandledErrorReporter([this](const QString& message) {
        showMessage(MessageIcon::Error,
                    QFileInfo(QCoreApplication::applicationFilePath()).fileName(), message);
    });
}

void RecorderRoot::createRecordingChoices(const EncoderProgram& encoder) {
    SettingsIni& settings = *m_ctx->settings;
    m_screenCastToken = std::make_unique<ScreenCastTokenSetting>(settings, &m_window);
    m_audio = new AudioChoice(m_c.CheckBoxSystemAudio, m_c.ComboBox2, encoder.locate(), settings,
                              &m_window);
    // Audio notes go through showNote, so they never overwrite a recording's progress.
    m_audio->onNote = [this](const QString& note) { showNote(note); };
    m_output = new OutputChoice(m_c.Edit1, m_c.ComboBox1, m_c.ButtonBrowse, settings, &m_window);
}

void RecorderRoot::createTrayAndNotice() {
    m_savedNotice = std::make_unique<RecordingSavedNotice>(platform::desktopNotifier());
    // Opening the saved file's folder goes through the platform layer, which is given a callback
    // that opens a folder path with the desktop's file manager.
    m_savedNotice->showFile = [](const QString& file) {
        platform::showFileInFolder(file.toStdString(), [](const std::string& folder) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
        });
    };
    connect(m_engine.get(), &RecordingEngine::recordingFinished, this,
            [this](const QString& file, bool ok) { m_savedNotice->recordingFinished(file, ok); });
    m_tray = std::make_unique<TrayWindowState>(m_window, m_ctx->AppTitle);
    // Whenever the tray swaps its balloon notifier, the saved-recording notice is pointed at the
    // new one.
    m_tray->balloonChanged = [this](platform::DesktopNotifier* balloon) {
        m_savedNotice->setTrayBalloon(balloon);
    };
    // The icon's menu records and stops as the hotkey does.
    m_tray->recordOrStop = [this] { recordOrStop(); };
    m_tray->pauseOrResume = [this] { m_engine->ButtonPauseClick(); };
    m_tray->quit = [this] { m_window.close(); };
    connect(m_engine.get(), &RecordingEngine::recordingProgress, m_tray.get(),
            &TrayWindowState::showProgress);
    connect(m_engine.get(), &RecordingEngine::phaseChanged, m_tray.get(),
            [this](RecordingPhase, RecordingPhase to) {
                // Example: on a move to Paused, the tray shows both recording and paused; on a
                // move to Recording, it shows recording but not paused.
                m_tray->showRecording(to == RecordingPhase::Starting ||
                                      to == RecordingPhase::Recording ||
                                      to == RecordingPhase::Paused);
                m_tray->showPaused(to == RecordingPhase::Paused);
            });
}

void RecorderRoot::createWindowChoices() {
    SettingsIni& settings = *m_ctx->settings;
    m_windowOptions =
        new WindowOptions({m_c.Nomousepointer1, m_c.Drawmousepointer1, m_c.Highlightmousepointer1,
                           m_c.MinimizetoSystemTray1, m_c.Minimizewhenrecordingstarts1,
                           m_c.Restorewhenrecordingiscomplete1},
                          *m_tray, settings, &m_window);
    m_last = new LastRecording({m_c.LabelLastRecording, m_c.LabelOpenFolder, m_c.LabelProgress},
                               m_c.File1, m_c.RefreshDevices1, m_c.Settings1, m_c.ResettoDefaults1,
                               settings, &m_window);
    connect(m_engine.get(), &RecordingEngine::recordingFinished, m_last,
            &LastRecording::recordingFinished);
    connect(m_engine.get(), &RecordingEngine::phaseChanged, m_last,
            [this](RecordingPhase, RecordingPhase to) {
                // Only the move into Starting counts as a recording's start; the other phases
                // leave LastRecording alone.
                if (to == RecordingPhase::Starting)
                    m_last->recordingStarted();
            });
    m_video = new VideoChoice(m_c.Settings1, m_c.ResettoDefaults1, settings, &m_window);
    m_countdown = new Countdown(&m_window);
    connect(m_countdown, &Countdown::runningChanged, this, [this](bool running) {
        // The engine's state is reapplied so that stateChanged's countdown override takes effect
        // or is lifted. Focus moves to STOP so a key press on the focused button cancels the
        // count.
        stateChanged(m_engine->state());
        if (running)
            m_c.ButtonStop->setFocus();
    });
}

void RecorderRoot::createProbe(const EncoderProgram& encoder, const QString& captureDisplay) {
    m_probe = std::make_unique<EncoderProbe>(*m_engine, m_ctx->settings.get());
    m_probe->setEncoderProgram(encoder);
    m_probe->setCaptureDisplay(captureDisplay);
    // A device-presence test given in the options takes the place of the platform's own check.
    m_probe->setDevicePresence(m_options.gpuDevicePresent ? m_options.gpuDevicePresent
                                                          : platform::gpuDevicePresent);
    // A zero or negative timeout leaves the probe's own timeout in place.
    if (m_options.probeTestTimeoutMs > 0)
        m_probe->setTestTimeoutMs(m_options.probeTestTimeoutMs);
    m_probe->onMenuChanged = [this] { showEncoderMenu(); };
    m_probe->onSoftwareSelected = [this] { m_output->selectSoftwareFormat(); };
    m_probe->onMessage = [this](MessageIcon icon, const QString& caption, const QString& text) {
        showMessage(icon, caption, text);
    };
}

void RecorderRoot::createHotkeyAndLanguage() {
    // The hotkey and the language selection share one restart request, so both ask m_restart for a
    // restart the same way.
    const auto restartWanted = [this] { m_restart->request(); };
    m_hotkey = new HotkeyBinding(*m_ctx->settings, &m_window,
                                 {[this] { WMHotkey(); }, restartWanted,
                                  [this] {
                                      // The pause hotkey also announces itself through
                                      // hotkeyReceived before pausing.
                                      emit hotkeyReceived();
                                      m_engine->ButtonPauseClick();
                                  }});
    m_language = std::make_unique<LanguageSelection>(
        *m_ctx->settings, &m_window,
        QStringList{m_options.executableFolder + "/Flags", QString::fromUtf8(build::FlagsFolder)},
        restartWanted);
}

void RecorderRoot::showCaptions() {
    // This follows restoreStoredChoices, where the hotkey was registered, so the labels show the
    // hotkey as registered.
    m_engine->setHotkeyLabel(m_hotkey->label());
    m_tray->setHotkeyText(m_hotkey->nativeText());
    m_tray->setPauseHotkeyText(m_hotkey->pauseNativeText());
    m_window.setPauseHotkeyText(m_hotkey->pauseNativeText());
    m_window.setCaptions(m_hotkey->label(), m_hotkey->status());
    m_video->setCaptions();
    m_last->setCaptions();
    // Themes are created only at this point; StartupStep applies the stored theme before the
    // window is sized.
    m_themes = std::make_unique<ThemeSelection>(*m_ctx->settings, &m_window, m_c.Automatic1,
                                                m_c.Dark1, m_c.Light1);
    m_themes->StartupStep();
    // Sizing comes last, after every caption has been set, so the window fits the final texts in
    // the chosen language.
    m_window.fitToContents();
}

void RecorderRoot::beginWork() {
    // Once the window shows: a recording that an earlier run could not finish is offered.
    QTimer::singleShot(0, new RecoveryOffer(*m_engine, &m_window), &RecoveryOffer::start);
    // Without a start-up probe, the engine is told the probe has ended, so it does not wait for
    // one.
    if (m_options.startProbe) {
        m_probe->RefreshHardwareEncodings1Click();
    } else {
        m_engine->endProbe();
    }
    updateRefreshItem();
}

void RecorderRoot::connectControls() {
    // A generic helper: it connects an action's triggered signal to any callable, with this as the
    // context object.
    const auto onClick = [this](QAction* action, auto handler) {
        connect(action, &QAction::triggered, this, handler);
    };
    connect(m_c.ButtonRecord, &QPushButton::clicked, this, [this] { recordClicked(); });
    connect(m_c.ButtonStop, &QPushButton::clicked, this, [this] { stopClicked(); });
    connect(m_c.ButtonPause, &QPushButton::clicked, this, [this] { m_engine->ButtonPauseClick(); });
    connect(m_c.ComboBox2, &QComboBox::currentIndexChanged, this, [this](int index) {
        QString source = m_c.ComboBox2->currentData().toString();
        // As in currentRequest, the item's data names the device and its text is the fallback.
        // Index 0 gives the meter an empty device.
        if (source.isEmpty())
            source = m_c.ComboBox2->currentText();
        m_c.MicrophoneLevel->setDevice(index > 0 ? source : QString());
    });
    OnRegionChoicePress(m_c.RadioButtonCustom, [this] { RadioButtonCustomMouseDown(); });
    // The lambda reads m_confirmedRegion when the hover happens, so a region confirmed later is
    // the one shown.
    ShowRegionWhileHovered(m_c.RadioButtonCustom, [this] { return m_confirmedRegion; });
    m_c.Label3->clicked = [] { QDesktopServices::openUrl(QUrl(HomeAddress())); };
    onClick(m_c.RefreshDevices1, [this] {
        RefreshDevices1Click();
        m_audio->announceListing();
    });
    onClick(m_c.RefreshHardwareEncodings1, [this] {
        // The flag makes showEncoderMenu report this pass's result once, when the probe hands
        // back.
        m_announceProbe = true;
        m_probe->RefreshHardwareEncodings1Click();
    });
    onClick(m_c.Exit1, [this] { m_window.close(); });
    onClick(m_c.ChangeHotkey1, [this] {
        // While a restart is pending, changing the hotkey or the language is ignored.
        if (!m_restart->pending())
            m_hotkey->ChangeHotkey1Click();
    });
    onClick(m_c.Softwareencoding1, [this] { m_probe->SelectEncoder(EncoderChoice::Software); });
    for (std::size_t i = 0; i < m_c.HardwareItems.size(); ++i) {
        // Menu item i selects HardwareCandidates[i]. The choice is captured by value, so each item
        // keeps its own encoder.
        const EncoderChoice c = HardwareCandidates[i];
        onClick(m_c.HardwareItems[i], [this, c] { m_probe->SelectEncoder(c); });
    }
    onClick(m_c.ResettoDefaults1, [this] { ResettoDefaults1Click(); });
    onClick(m_c.Help2,
            [this] { QDesktopServices::openUrl(QUrl(HelpAddress(m_ctx->AppProductName))); });
    onClick(m_c.Language1, [this] {
        if (!m_restart->pending())
            m_language->Language1Click();
    });
    onClick(m_c.SendFeedback1, [this] { SendFeedback1Click(); });
    onClick(m_c.About1, [this] {
        TAboutForm about(&m_window);
        about.exec();
    });
}

void RecorderRoot::restoreStoredChoices() {
    // The probe's StartupTick runs before the output format is restored.
    m_probe->StartupTick();
    m_windowOptions->restore();
    m_output->restoreFormat();
    // Restored as stored; nothing is written back.
    m_audio->restore();
    // Where the main window's system window comes into being: the hotkey character is known
    // from here on.
    m_hotkey->registerHotkey();
    m_language->load(m_options.executableFolder);
}

void RecorderRoot::showNote(const QString& note) {
    // Beside the status, where a recording shows its progress; never over that progress.
    if (!m_engine || !m_engine->state().progressShown)
        m_window.showProgress(note);
}

void RecorderRoot::showEncoderMenu() {
    const EncoderMenuState& m = m_probe->menu();
    m_window.showEncoderMenu(m);
    updateRefreshItem();
    // While the probe runs, only the testing note is shown, and nothing is announced.
    if (m_probe->running()) {
        showNote(TranslateQ("Testing hardware encoders..."));
        return;
    }
    showNote(QString());
    if (!m_announceProbe)
        return;
    // Said once the probe has handed back; the user asked for this pass.
    m_announceProbe = false;
    // Example: if the ticked choice is Software, the box says no hardware encoder was found;
    // otherwise it names the ticked encoder's caption.
    const QString result = m.ticked == EncoderChoice::Software
                               ? TranslateQ("No hardware encoder found: software encoding is used.")
                               : TranslateQ("Hardware encoding is used: %1")
                                     .arg(QString::fromStdString(EncoderCaption(m.ticked)));
    // Deferred with a zero delay, so the modal box opens after the probe's menu callback has
    // returned.
    QTimer::singleShot(0, this, [this, result] {
        showMessage(MessageIcon::Information, TranslateQ("Refresh Hardware Encodings"), result);
    });
}

void RecorderRoot::updateRefreshItem() {
    // Quietly does nothing until both the engine and the probe exist.
    if (!m_engine || !m_probe)
        return;
    // A probe needs the video runner, which a recording or its finalisation holds.
    m_c.RefreshHardwareEncodings1->setEnabled(m_probe->refreshEnabled() && !m_engine->recording() &&
                                              !m_engine->busy());
}

RecordingRequest RecorderRoot::currentRequest() {
    RecordingRequest r;
    r.outputFolder = m_c.Edit1->text();
    r.format = m_c.ComboBox1->currentText();
    r.microphoneIndex = m_c.ComboBox2->currentIndex();
    // The device the microphone command records; the list shows its description.
    r.microphoneName = m_c.ComboBox2->currentData().toString();
    if (r.microphoneName.isEmpty())
        r.microphoneName = m_c.ComboBox2->currentText();
    r.systemAudio = m_c.CheckBoxSystemAudio->isChecked();
    r.area = m_window.areaChoice();
    r.region = m_confirmedRegion;
    // Only the Region choice can record a shared window; every other area choice sets this to
    // false.
    r.sharedWindow = r.area == CaptureAreaChoice::Region && m_sharedWindow;
    // The frame geometry is in logical pixels; multiplying by the ratio gives device pixels,
    // truncated. Example: x = 101 at ratio 1.5 gives 151.
    const qreal ratio = m_window.devicePixelRatioF();
    const QRect frame = m_window.frameGeometry();
    const CaptureRegion window{static_cast<std::int64_t>(frame.x() * ratio),
                               static_cast<std::int64_t>(frame.y() * ratio),
                               static_cast<std::int64_t>(frame.width() * ratio),
                               static_cast<std::int64_t>(frame.height() * ratio)};
    r.monitor = MonitorHoldingWindow(platform::monitors(), window);
    r.pointer = m_windowOptions->pointer();
    r.encoder = m_probe->menu().ticked;
    r.minimise = m_windowOptions->minimiseOnRecord();
    r.restore = m_windowOptions->restoreWhenComplete();
    r.frameRate = m_video->frameRate();
    r.quality = m_video->quality();
    // Example: a limit of 5 minutes gives 300 seconds; 0 stays 0.
    r.timeLimitSeconds = m_video->timeLimitMinutes() * 60;
    r.fileName = m_last->fileNameFor(QDateTime::currentDateTime());
    return r;
}

void RecorderRoot::stateChanged(const ControlState& s) {
    // The window applies the engine's state first, and the countdown's override after it, so the
    // override wins while the count runs.
    m_window.stateChanged(s);
    // While the count runs, STOP cancels it and RECORD waits.
    if (m_countdown && m_countdown->running()) {
        m_c.ButtonRecord->setEnabled(false);
        m_c.ButtonStop->setEnabled(true);
    }
    updateRefreshItem();
}

void RecorderRoot::showMessage(MessageIcon icon, const QString& caption, const QString& text) {
    ShowMessageBox(&m_window, icon, caption, text);
}

QString RecorderRoot::storedEncodingName() {
    return QString::fromStdString(
        ReadSetting(*m_ctx->settings, Setting::HardwareEncoding, "Software"));
}

QString RecorderRoot::screenCastToken() {
    return m_screenCastToken->read();
}

void RecorderRoot::keepScreenCastToken(const QString& token) {
    m_screenCastToken->keep(token);
}

std::int64_t RecorderRoot::slowPixelRate() {
    return m_video->slowPixelRate();
}

void RecorderRoot::keepSlowPixelRate(std::int64_t pixelsPerSecond) {
    m_video->keepSlowPixelRate(pixelsPerSecond);
}

void RecorderRoot::minimiseApplication() {
    m_tray->minimiseStep();
}

void RecorderRoot::restoreApplication() {
    m_tray->restoreStep();
}

void RecorderRoot::closeWindow() {
    m_window.close();
}

void RecorderRoot::openHighlightOverlay() {
    m_highlights.open();
}

void RecorderRoot::closeHighlightOverlays() {
    m_highlights.closeAll();
}

bool RecorderRoot::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_window)
        return false;
    switch (event->type()) {
    case QEvent::Close:
        // A pending restart that is not yet ending holds the window open.
        if (m_restart->pending() && !m_restart->ending()) {
            event->ignore(); // the restart ends this instance once the recording is saved
            return true;
        }
        // The window closes when the restart is ending or the engine agrees to close; otherwise
        // the close is refused.
        if (m_restart->ending() || m_engine->FormCloseQuery())
            return false; // the window closes
        event->ignore();
        return true;
    case QEvent::Show:
        // Every showing looks again: a headset may have been plugged in meanwhile.
        if (!event->spontaneous())
            RefreshDevices1Click();
        return false;
    case QEvent::WindowStateChange:
        // Minimising hands the window to the tray logic, which its options may turn into hiding in
        // the tray.
        if (m_window.isMinimized())
            m_tray->ApplicationEvents1Minimize();
        return false;
    default:
        return false;
    }
}

void RecorderRoot::recordOrStop() {
    // Decided on the engine's state, as the buttons show it: while the count runs, STOP
    // cancels it.
    const ControlState& s = m_engine->state();
    // Example: with the count running, the hotkey cancels it even though RECORD looks disabled;
    // otherwise RECORD is tried before STOP.
    if (m_countdown->running())
        stopClicked();
    else if (s.recordEnabled)
        recordClicked();
    else if (s.stopEnabled)
        stopClicked();
}

void RecorderRoot::recordClicked() {
    if (m_countdown->running())
        return;
    const int seconds = m_video->countdownSeconds();
    // With no countdown chosen, or when RECORD is not offered, the engine's own click decides what
    // happens.
    if (seconds <= 0 || !m_engine->state().recordEnabled) {
        m_engine->ButtonRecordClick();
        return;
    }
    // On the monitor that will be recorded: the region's, or the one holding the window.
    const RecordingRequest r = currentRequest();
    // Region coordinates and monitor bounds are in device pixels, so the centre is divided by the
    // ratio to find the screen. Example: Left 1920, Width 1920 gives 2880; at ratio 1.5 that is
    // 1920.
    const CaptureRegion area = r.area == CaptureAreaChoice::Region ? r.region : r.monitor;
    const qreal ratio = m_window.devicePixelRatioF();
    const QPoint centre(static_cast<int>(static_cast<qreal>(area.Left + area.Width / 2) / ratio),
                        static_cast<int>(static_cast<qreal>(area.Top + area.Height / 2) / ratio));
    // screenAt returns null for a point outside every screen; the fallbacks are the window's
    // screen, then the window's own geometry.
    const QScreen* target = QGuiApplication::screenAt(centre);
    if (!target)
        target = m_window.screen();
    // The engine's RECORD click runs only when the count completes.
    m_countdown->start(seconds, target ? target->geometry() : m_window.geometry(),
                       [this] { m_engine->ButtonRecordClick(); });
}

void RecorderRoot::stopClicked() {
    // STOP during a count cancels only the count; the engine is not told.
    if (m_countdown->running()) {
        m_countdown->cancel();
        return;
    }
    m_engine->ButtonStopClick();
}

void RecorderRoot::WMHotkey() {
    // The signal goes out before recordOrStop acts, so listeners see the hotkey before any change
    // of state.
    emit hotkeyReceived();
    recordOrStop();
}

void RecorderRoot::RadioButtonCustomMouseDown() {
    // The dialog's result is not examined: "Region" stays chosen, with the region as it was.
    ShowRegionDialog(&m_window, *m_ctx->settings, m_confirmedRegion, m_sharedWindow);
    // The region is shown again after the dialog, whether or not the dialog changed it.
    m_window.showRegion(m_confirmedRegion);
}

void RecorderRoot::setConfirmedRegion(const CaptureRegion& region) {
    m_confirmedRegion = region;
    // A region set here is a plain rectangle, not a window picked through the desktop's dialog, so
    // the shared-window flag is cleared.
    m_sharedWindow = false;
    m_window.showRegion(region);
}

void RecorderRoot::AddMyFolder(const QString& foldername) {
    m_output->AddMyFolder(foldername);
}

void RecorderRoot::RefreshDevices1Click() {
    m_audio->refresh();
}

void RecorderRoot::ResettoDefaults1Click() {
    // While a restart is pending, the reset is ignored.
    if (m_restart->pending())
        return;
    // Only the Yes answer goes on; No or closing the box leaves everything as it was.
    if (AskWithButtons(&m_window,
                       TranslateQ("Reset to Defaults forgets every setting: output folder and "
                                  "format, audio, hotkey, mouse pointer, window options, "
                                  "encoding, theme and language. Your recordings are kept.") +
                           "\r\r" + TranslateQ("Restart Application?"),
                       MessageDialogType::Confirmation, {TranslateQ("Yes"), TranslateQ("No")},
                       TranslateQ("Confirmation")) != ModalResultYes)
        return;
    // From here on nothing reaches the file: not the probe's choice, not a handler that runs
    // while a recording is being finished, not the shutdown.
    m_ctx->settings->DeleteSettingsFile();
    // The restart follows the file's deletion, so the next instance starts with no stored
    // settings.
    m_restart->request();
}

void RecorderRoot::SendFeedback1Click() {
    // A feedback address from the options takes the place of the one built from the product's web
    // address.
    const QString address = m_options.feedbackAddress.isEmpty()
                                ? QString::fromStdString(FeedbackAddress(build::WebAddress))
                                : m_options.feedbackAddress;
    TFeedbackForm form({m_ctx->AppProductName, m_ctx->AppTitle, m_ctx->AppVersion}, QUrl(address),
                       &m_window);
    form.exec();
}

} // namespace brelo
