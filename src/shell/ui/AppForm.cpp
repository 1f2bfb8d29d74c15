#include "shell/ui/AppForm.h"

#include "BuildInfo.h"
#include "audio/ui/AudioChoice.h"
#include "capture_area/MonitorChoice.h"
#include "capture_area/ui/RegionChoice.h"
#include "desktop/HotkeyRules.h"
#include "desktop/RecordingSavedNotice.h"
#include "desktop/ui/FormHotkey.h"
#include "desktop/ui/TrayWindowState.h"
#include "desktop/ui/WindowOptions.h"
#include "feedback/FeedbackRules.h"
#include "feedback/ui/FeedbackForm.h"
#include "localisation/Catalogue.h"
#include "localisation/QtTranslate.h"
#include "localisation/ui/TranslateForm.h"
#include "platform/DesktopNotifier.h"
#include "platform/DisplayLanguage.h"
#include "platform/GpuDevices.h"
#include "platform/Monitors.h"
#include "recording/ProcessRunner.h"
#include "recording/ProgressText.h"
#include "recording/ui/OutputChoice.h"
#include "recording/ui/RecoveryOffer.h"
#include "shell/ui/AboutForm.h"
#include "shell/ui/RestartWhenIdle.h"
#include "store/SettingsKeys.h"
#include "widgets/LinkLabel.h"
#include "widgets/MessageDialogs.h"
#include "widgets/StopSymbol.h"
#include "widgets/Themes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace brelo {

namespace {

QIcon themeIcon(const char* name) {
    return QIcon::fromTheme(QString::fromLatin1(name));
}

// A status icon that shows its state even though the button is never clickable.
void setStatusIcon(QToolButton* button, const char* name, bool on) {
    const QIcon base = themeIcon(name);
    const QSize size(20, 20);
    QIcon icon;
    icon.addPixmap(base.pixmap(size, on ? QIcon::Normal : QIcon::Disabled), QIcon::Disabled);
    button->setIcon(icon);
}

QFont sizedFont(const QFont& base, int pixelSize, bool bold) {
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

} // namespace

TAppForm::TAppForm(Options options, QWidget* parent) : QMainWindow(parent) {
    // Icons come from the desktop's theme; Adwaita is installed with the program as fallback.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    if (options.executableFolder.isEmpty())
        options.executableFolder = QCoreApplication::applicationDirPath();
    if (!options.startNewInstance)
        options.startNewInstance = [] {
            QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
        };
    if (!options.endThisInstance)
        options.endThisInstance = [] { QCoreApplication::exit(0); };
    m_options = options;
    buildWindow();
    buildMenu();
    nameControls();
    FormCreate(options);
}

TAppForm::~TAppForm() {
    // Another instance, started by a restart, may be waiting for the combination.
    m_hotkey.reset();
    m_highlights.closeAll();
    // The probe's test runs end without a verdict: nothing is chosen or stored on the way out.
    if (m_probe)
        m_probe->cancel();
    if (m_engine)
        m_engine->shutdown();
}

void TAppForm::buildWindow() {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const QFont big = sizedFont(font(), 16, true);
    ButtonRecord = new QPushButton(central);
    ButtonRecord->setFixedHeight(40);
    ButtonRecord->setFont(big);
    ButtonRecord->setIcon(themeIcon("media-record"));
    ButtonRecord->setIconSize(QSize(24, 24));
    ButtonRecord->setEnabled(false);
    ButtonStop = new QPushButton(central);
    ButtonStop->setFixedHeight(40);
    ButtonStop->setFont(big);
    ButtonStop->setIcon(StopSymbol());
    ButtonStop->setIconSize(QSize(24, 24));
    ButtonStop->setEnabled(false);
    column->addWidget(ButtonRecord);
    column->addWidget(ButtonStop);
    connect(ButtonRecord, &QPushButton::clicked, this, [this] { ButtonRecordClick(); });
    connect(ButtonStop, &QPushButton::clicked, this, [this] { ButtonStopClick(); });

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(4, 2, 4, 2);
    GroupBox1 = new QGroupBox(central);
    auto* videoRow = new QHBoxLayout(GroupBox1);
    RadioButtonCurrent = new QRadioButton(GroupBox1);
    RadioButtonAll = new QRadioButton(GroupBox1);
    RadioButtonCustom = new QRadioButton(GroupBox1);
    RadioButtonCurrent->setChecked(true);
    OnRegionChoicePress(RadioButtonCustom, [this] { RadioButtonCustomMouseDown(); });
    videoRow->addWidget(RadioButtonCurrent);
    videoRow->addWidget(RadioButtonAll);
    videoRow->addWidget(RadioButtonCustom);
    GroupBox2 = new QGroupBox(central);
    GroupBox2->setFixedWidth(268);
    auto* audioRow = new QHBoxLayout(GroupBox2);
    CheckBoxSystemAudio = new QCheckBox(GroupBox2);
    ComboBox2 = new QComboBox(GroupBox2);
    audioRow->addWidget(CheckBoxSystemAudio);
    audioRow->addWidget(ComboBox2, 1);
    middle->addWidget(GroupBox1, 1);
    middle->addWidget(GroupBox2);
    column->addLayout(middle);

    auto* outputRow = new QHBoxLayout;
    outputRow->setContentsMargins(4, 0, 4, 0);
    Label1 = new QLabel(central);
    Label1->setFont(big);
    Edit1 = new QLineEdit(central);
    Edit1->setFont(sizedFont(font(), 16, false));
    Edit1->setFixedHeight(30);
    ComboBox1 = new QComboBox(central);
    ComboBox1->addItems(OutputFormatNames());
    ComboBox1->setMinimumWidth(70);
    ButtonBrowse = new QPushButton(central);
    ButtonBrowse->setFixedWidth(120);
    ButtonBrowse->setIcon(themeIcon("folder"));
    outputRow->addWidget(Label1);
    outputRow->addWidget(Edit1, 1);
    outputRow->addWidget(ComboBox1);
    outputRow->addWidget(ButtonBrowse);
    column->addLayout(outputRow);

    auto* status = new QHBoxLayout;
    status->setContentsMargins(4, 2, 4, 2);
    for (QToolButton** b : {&Button1, &Button2, &Button3}) {
        *b = new QToolButton(central);
        (*b)->setEnabled(false);
        (*b)->setAutoRaise(true);
        (*b)->setIconSize(QSize(20, 20));
        status->addWidget(*b);
    }
    setStatusIcon(Button1, "camera-video", false);
    setStatusIcon(Button2, "audio-input-microphone-symbolic", false);
    setStatusIcon(Button3, "audio-volume-high", false);
    LabelStatus = new QLabel(central);
    status->addWidget(LabelStatus);
    // Beside the status, in a label of its own: the status line stays one translated word.
    LabelProgress = new QLabel(central);
    // Takes what room is left and never widens the fixed-size window.
    LabelProgress->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    LabelProgress->setContentsMargins(12, 0, 0, 0);
    status->addWidget(LabelProgress, 1);
    LabelHotkey = new QLabel(central);
    LabelHotkey->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    LabelHotkey->setContentsMargins(12, 0, 0, 0);
    LabelHotkey->hide();
    status->addWidget(LabelHotkey, 2);
    auto* link = new LinkLabel(central);
    link->setText(QString::fromUtf8(build::WebAddress).remove(QRegularExpression("^https?://")));
    link->setLinkFont(sizedFont(font(), 15, false));
    link->clicked = [this] { Label3Click(); };
    Label3 = link;
    status->addWidget(Label3);
    column->addLayout(status);

    setCentralWidget(central);
}

void TAppForm::buildMenu() {
    File1 = menuBar()->addMenu(QString());
    RefreshDevices1 = File1->addAction(QString());
    connect(RefreshDevices1, &QAction::triggered, this, [this] { RefreshDevices1Click(); });
    RefreshHardwareEncodings1 = File1->addAction(QString());
    connect(RefreshHardwareEncodings1, &QAction::triggered, this,
            [this] { m_probe->RefreshHardwareEncodings1Click(); });
    File1->addSeparator();
    Exit1 = File1->addAction(themeIcon("application-exit"), QString());
    connect(Exit1, &QAction::triggered, this, [this] { close(); });

    View1 = menuBar()->addMenu(QString());
    heme1 = View1->addMenu(themeIcon("display-brightness-symbolic"), QString());
    Automatic1 = heme1->addAction(QString());
    heme1->addSeparator();
    Dark1 = heme1->addAction(QString());
    Light1 = heme1->addAction(QString());

    Settings1 = menuBar()->addMenu(QString());
    ChangeHotkey1 = Settings1->addAction(QString());
    connect(ChangeHotkey1, &QAction::triggered, this, [this] { ChangeHotkey1Click(); });
    Settings1->addSeparator();
    MinimizetoSystemTray1 = Settings1->addAction(QString());
    Minimizewhenrecordingstarts1 = Settings1->addAction(QString());
    Restorewhenrecordingiscomplete1 = Settings1->addAction(QString());
    Settings1->addSeparator();
    Nomousepointer1 = Settings1->addAction(QString());
    Drawmousepointer1 = Settings1->addAction(QString());
    Highlightmousepointer1 = Settings1->addAction(QString());
    Settings1->addSeparator();
    Softwareencoding1 = Settings1->addAction(QString());
    Softwareencoding1->setCheckable(true);
    connect(Softwareencoding1, &QAction::triggered, this,
            [this] { m_probe->SelectEncoder(EncoderChoice::Software); });
    Hardwareencoding1 = Settings1->addMenu(QString());
    // Menu order differs from probe order: AMD, Intel, NVIDIA.
    for (EncoderChoice c :
         {EncoderChoice::AMDh264, EncoderChoice::AMDhevc, EncoderChoice::INTELh264,
          EncoderChoice::INTELhevc, EncoderChoice::NVIDIAh264, EncoderChoice::NVIDIAhevc}) {
        QAction* a = Hardwareencoding1->addAction(QString::fromStdString(EncoderCaption(c)));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, c] { m_probe->SelectEncoder(c); });
        HardwareItems[static_cast<std::size_t>(CandidateIndex(c))] = a;
    }
    Settings1->addSeparator();
    ResettoDefaults1 = Settings1->addAction(QString());
    connect(ResettoDefaults1, &QAction::triggered, this, [this] { ResettoDefaults1Click(); });

    Help1 = menuBar()->addMenu(QString());
    Help2 = Help1->addAction(themeIcon("help-browser"), QString());
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    connect(Help2, &QAction::triggered, this, [this] { Help2Click(); });
    Help1->addSeparator();
    Language1 = Help1->addAction(themeIcon("preferences-desktop-locale"), QString());
    connect(Language1, &QAction::triggered, this, [this] { Language1Click(); });
    SendFeedback1 = Help1->addAction(themeIcon("mail-send"), QString());
    connect(SendFeedback1, &QAction::triggered, this, [this] { SendFeedback1Click(); });
    About1 = Help1->addAction(themeIcon("help-about"), QString());
    connect(About1, &QAction::triggered, this, [this] {
        TAboutForm about(this);
        about.exec();
    });
}

void TAppForm::nameControls() {
    // The designers' names, kept as object names: tests and accessibility tools find each
    // control by them, whatever language its caption is in.
    const std::pair<QObject*, const char*> named[] = {
        {ButtonRecord, "ButtonRecord"},
        {ButtonStop, "ButtonStop"},
        {GroupBox1, "GroupBox1"},
        {RadioButtonCurrent, "RadioButtonCurrent"},
        {RadioButtonAll, "RadioButtonAll"},
        {RadioButtonCustom, "RadioButtonCustom"},
        {GroupBox2, "GroupBox2"},
        {CheckBoxSystemAudio, "CheckBoxSystemAudio"},
        {ComboBox2, "ComboBox2"},
        {Label1, "Label1"},
        {Edit1, "Edit1"},
        {ComboBox1, "ComboBox1"},
        {ButtonBrowse, "ButtonBrowse"},
        {Button1, "Button1"},
        {Button2, "Button2"},
        {Button3, "Button3"},
        {LabelStatus, "LabelStatus"},
        {LabelProgress, "LabelProgress"},
        {LabelHotkey, "LabelHotkey"},
        {Label3, "Label3"},
        {File1, "File1"},
        {RefreshDevices1, "RefreshDevices1"},
        {RefreshHardwareEncodings1, "RefreshHardwareEncodings1"},
        {Exit1, "Exit1"},
        {View1, "View1"},
        {heme1, "heme1"},
        {Automatic1, "Automatic1"},
        {Dark1, "Dark1"},
        {Light1, "Light1"},
        {Settings1, "Settings1"},
        {ChangeHotkey1, "ChangeHotkey1"},
        {MinimizetoSystemTray1, "MinimizetoSystemTray1"},
        {Minimizewhenrecordingstarts1, "Minimizewhenrecordingstarts1"},
        {Restorewhenrecordingiscomplete1, "Restorewhenrecordingiscomplete1"},
        {Nomousepointer1, "Nomousepointer1"},
        {Drawmousepointer1, "Drawmousepointer1"},
        {Highlightmousepointer1, "Highlightmousepointer1"},
        {Softwareencoding1, "Softwareencoding1"},
        {Hardwareencoding1, "Hardwareencoding1"},
        {ResettoDefaults1, "ResettoDefaults1"},
        {Help1, "Help1"},
        {Help2, "Help2"},
        {Language1, "Language1"},
        {SendFeedback1, "SendFeedback1"},
        {About1, "About1"},
    };
    for (const auto& [control, name] : named)
        control->setObjectName(QLatin1String(name));
    for (std::size_t i = 0; i < HardwareItems.size(); ++i)
        HardwareItems[i]->setObjectName(
            "Hardwareencoding" + QString::fromStdString(StoredEncoderValue(HardwareCandidates[i])));
}

void TAppForm::FormCreate(const Options& options) {
    m_ctx = OpenAppContext(options.executableFolder, options.configHome);
    setWindowTitle(m_ctx->AppTitle);
    m_restart = new RestartWhenIdle(this, {[this] {
                                               m_probe->cancel();
                                               if (m_engine->recording())
                                                   m_engine->ButtonStopClick();
                                           },
                                           [this] { return m_engine->busy() || m_probe->busy(); },
                                           [this] { m_hotkey.reset(); }, m_options.startNewInstance,
                                           m_options.endThisInstance});

    // Every writer of the store is heard through this one place, once until a write succeeds.
    m_ctx->settings->setWriteFailureReporter(
        [this](const std::filesystem::path& file, const std::string& reason) {
            showMessage(MessageIcon::Error, QString::fromUtf8(build::ProductName),
                        TranslateQ("The settings could not be saved:") + "\r" +
                            QDir::toNativeSeparators(QString::fromStdString(file.string())) +
                            "\r\r" + QString::fromStdString(reason) + "\r\r" +
                            TranslateQ("Your choices stay in effect and are saved with your next "
                                       "change once the file can be written."));
        });

    const QString captureDisplay = QString::fromStdString(platform::captureDisplayName());
    const EncoderProgram encoder(
        options.executableFolder,
        qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts));
    m_engine = std::make_unique<RecordingEngine>(*this, m_ctx->DataFolder);
    m_engine->setCaptureDisplay(captureDisplay);
    m_engine->setEncoderProgram(encoder);
    if (!options.piecesRoot.isEmpty())
        m_engine->setPiecesRoot(options.piecesRoot);
    connect(m_engine.get(), &RecordingEngine::recordingProgress, this, &TAppForm::showProgress);
    m_systemAudio = std::make_unique<SystemAudioRecorder>();
    m_engine->setSystemAudioCapture(m_systemAudio.get());
    m_audio =
        new AudioChoice(CheckBoxSystemAudio, ComboBox2, encoder.locate(), *m_ctx->settings, this);
    m_output = new OutputChoice(Edit1, ComboBox1, ButtonBrowse, *m_ctx->settings, this);
    m_savedNotice = std::make_unique<RecordingSavedNotice>(platform::desktopNotifier());
    m_savedNotice->showFile = [](const QString& file) {
        platform::showFileInFolder(file.toStdString(), [](const std::string& folder) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
        });
    };
    connect(m_engine.get(), &RecordingEngine::recordingFinished, this,
            [this](const QString& file, bool ok) { m_savedNotice->recordingFinished(file, ok); });
    m_tray = std::make_unique<TrayWindowState>(*this, m_ctx->AppTitle);
    m_tray->balloonChanged = [this](platform::DesktopNotifier* balloon) {
        m_savedNotice->setTrayBalloon(balloon);
    };
    // The icon's menu records and stops as the hotkey does.
    m_tray->recordOrStop = [this] {
        if (ButtonRecord->isEnabled())
            ButtonRecordClick();
        else if (ButtonStop->isEnabled())
            ButtonStopClick();
    };
    m_tray->quit = [this] { close(); };
    connect(m_engine.get(), &RecordingEngine::recordingProgress, m_tray.get(),
            &TrayWindowState::showProgress);
    connect(m_engine.get(), &RecordingEngine::phaseChanged, m_tray.get(),
            [this](RecordingPhase, RecordingPhase to) {
                m_tray->showRecording(to == RecordingPhase::Starting ||
                                      to == RecordingPhase::Recording);
            });
    m_windowOptions = new WindowOptions({Nomousepointer1, Drawmousepointer1, Highlightmousepointer1,
                                         MinimizetoSystemTray1, Minimizewhenrecordingstarts1,
                                         Restorewhenrecordingiscomplete1},
                                        *m_tray, *m_ctx->settings, this);
    m_probe = std::make_unique<EncoderProbe>(*m_engine, m_ctx->settings.get());
    m_probe->setEncoderProgram(encoder);
    m_probe->setCaptureDisplay(captureDisplay);
    m_probe->setDevicePresence(options.gpuDevicePresent ? options.gpuDevicePresent
                                                        : platform::gpuDevicePresent);
    if (options.probeTestTimeoutMs > 0)
        m_probe->setTestTimeoutMs(options.probeTestTimeoutMs);
    m_probe->onMenuChanged = [this] { showEncoderMenu(); };
    m_probe->onSoftwareSelected = [this] { m_output->selectSoftwareFormat(); };
    m_probe->onMessage = [this](MessageIcon icon, const QString& caption, const QString& text) {
        showMessage(icon, caption, text);
    };
    ProcessRunner::setUnhandledErrorReporter([this](const QString& message) {
        showMessage(MessageIcon::Error,
                    QFileInfo(QCoreApplication::applicationFilePath()).fileName(), message);
    });

    restoreStoredChoices();
    // Where the main window's system window comes into being: the hotkey character is known
    // from here on.
    registerHotkey();

    Catalogue::global().LoadLanguage(ReadSetting(*m_ctx->settings, Setting::LanguageFile),
                                     options.executableFolder.toStdString(),
                                     platform::userDefaultUILanguage());
    // A language read from the right mirrors every window of the program; message boxes and
    // dialogs follow because they all take the application's direction.
    QGuiApplication::setLayoutDirection(Catalogue::global().RightToLeft() ? Qt::RightToLeft
                                                                          : Qt::LeftToRight);

    m_startupOk = m_engine->FfmpegMevcutmu();

    m_output->restoreFolder(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));

    m_hotkeyLabel = HotkeyLabelFor(m_hotkeyCharacter);
    m_engine->setHotkeyLabel(m_hotkeyLabel);
    m_tray->setHotkeyText(
        QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::AltModifier,
                                     Qt::Key(m_hotkeyCharacter.toUpper().unicode())))
            .toString(QKeySequence::NativeText));
    setCaptions();
    m_themes = std::make_unique<ThemeSelection>(*m_ctx->settings, this, Automatic1, Dark1, Light1);
    m_themes->StartupStep();

    adjustSize();
    setFixedSize(sizeHint().expandedTo(QSize(548, 0)));
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());

    if (!m_startupOk)
        return;
    // Once the window shows: a recording that an earlier run could not finish is offered.
    QTimer::singleShot(0, new RecoveryOffer(*m_engine, this), &RecoveryOffer::start);
    if (options.startProbe) {
        m_probe->RefreshHardwareEncodings1Click();
    } else {
        m_engine->endProbe();
    }
    updateRefreshItem();
}

void TAppForm::restoreStoredChoices() {
    m_probe->StartupTick();
    m_windowOptions->restore();
    m_output->restoreFormat();
    // Restored as stored; nothing is written back.
    m_audio->restore();
}

void TAppForm::setCaptions() {
    Language1->setText(TranslateQ("Language..."));
    SendFeedback1->setText(TranslateQ("Send Feedback..."));
    About1->setText(TranslateQ("About..."));
    Exit1->setText(TranslateQ("Exit"));
    File1->setTitle(TranslateQ("File"));
    Help1->setTitle(TranslateQ("Help"));
    Help2->setText(TranslateQ("Online Help"));
    ButtonBrowse->setText(TranslateQ("Browse..."));
    RefreshDevices1->setText(TranslateQ("Refresh Device List"));
    RefreshHardwareEncodings1->setText(TranslateQ("Refresh Hardware Encodings"));
    View1->setTitle(TranslateQ("View"));
    Settings1->setTitle(TranslateQ("Settings"));
    ChangeHotkey1->setText(TranslateQ("Change Hotkey..."));
    Minimizewhenrecordingstarts1->setText(TranslateQ("Minimize when recording starts"));
    Restorewhenrecordingiscomplete1->setText(TranslateQ("Restore when recording is complete"));
    Nomousepointer1->setText(TranslateQ("No mouse pointer"));
    Drawmousepointer1->setText(TranslateQ("Draw mouse pointer"));
    Highlightmousepointer1->setText(TranslateQ("Highlight mouse pointer"));
    Softwareencoding1->setText(TranslateQ("Software encoding"));
    Hardwareencoding1->setTitle(TranslateQ("Hardware encoding"));
    ResettoDefaults1->setText(TranslateQ("Reset to Defaults"));
    heme1->setTitle(TranslateQ("Theme"));
    Automatic1->setText(TranslateQ("Automatic"));
    Dark1->setText(TranslateQ("Dark"));
    Light1->setText(TranslateQ("Light"));
    MinimizetoSystemTray1->setText(TranslateQ("Minimize to System Tray"));
    ButtonRecord->setText(TranslateQ("RECORD") + " " + m_hotkeyLabel);
    ButtonStop->setText(TranslateQ("STOP"));
    if (m_hotkeyStatus == platform::HotkeyStatus::InUse) {
        // Said once, where the status is read: the captions name the combination, which
        // another program receives instead.
        LabelHotkey->setText(TranslateQ("Hotkey in use by another program"));
        LabelHotkey->setToolTip(LabelHotkey->text() + " " + m_hotkeyLabel);
        LabelHotkey->show();
        LabelProgress->hide(); // nothing to show before a recording; the note takes its room
    }
    Label1->setText(TranslateQ("Output:"));
    RadioButtonCurrent->setText(TranslateQ("This Monitor"));
    RadioButtonAll->setText(TranslateQ("All Monitors"));
    RadioButtonCustom->setText(TranslateQ("Region"));
    GroupBox1->setTitle(TranslateQ("Video"));
    GroupBox2->setTitle(TranslateQ("Audio"));
    CheckBoxSystemAudio->setText(TranslateQ("System Audio"));
    ComboBox2->clear();
    ComboBox2->addItem(TranslateQ("No Microphone"));
}

void TAppForm::showEncoderMenu() {
    const EncoderMenuState& m = m_probe->menu();
    Softwareencoding1->setChecked(m.ticked == EncoderChoice::Software);
    for (std::size_t i = 0; i < HardwareItems.size(); ++i) {
        HardwareItems[i]->setEnabled(m.enabled[i]);
        HardwareItems[i]->setChecked(CandidateIndex(m.ticked) == static_cast<int>(i));
    }
    updateRefreshItem();
}

void TAppForm::updateRefreshItem() {
    if (!m_engine || !m_probe)
        return;
    // A probe needs the video runner, which a recording or its finalisation holds.
    RefreshHardwareEncodings1->setEnabled(m_probe->refreshEnabled() && !m_engine->recording() &&
                                          !m_engine->busy());
}

RecordingRequest TAppForm::currentRequest() {
    RecordingRequest r;
    r.outputFolder = Edit1->text();
    r.format = ComboBox1->currentText();
    r.microphoneIndex = ComboBox2->currentIndex();
    // The device the microphone command records; the list shows its description.
    r.microphoneName = ComboBox2->currentData().toString();
    if (r.microphoneName.isEmpty())
        r.microphoneName = ComboBox2->currentText();
    r.systemAudio = CheckBoxSystemAudio->isChecked();
    r.area = RadioButtonAll->isChecked()      ? CaptureAreaChoice::AllMonitors
             : RadioButtonCustom->isChecked() ? CaptureAreaChoice::Region
                                              : CaptureAreaChoice::CurrentMonitor;
    r.region = m_confirmedRegion;
    const qreal ratio = devicePixelRatioF();
    const QRect frame = frameGeometry();
    const CaptureRegion window{static_cast<std::int64_t>(frame.x() * ratio),
                               static_cast<std::int64_t>(frame.y() * ratio),
                               static_cast<std::int64_t>(frame.width() * ratio),
                               static_cast<std::int64_t>(frame.height() * ratio)};
    r.monitor = MonitorHoldingWindow(platform::monitors(), window);
    r.pointer = m_windowOptions->pointer();
    r.encoder = m_probe->menu().ticked;
    r.minimise = m_windowOptions->minimiseOnRecord();
    r.restore = m_windowOptions->restoreWhenComplete();
    return r;
}

void TAppForm::stateChanged(const ControlState& s) {
    // The first recording makes room for its progress; by then the note has been seen.
    if (s.stopEnabled && LabelHotkey->isVisibleTo(this)) {
        LabelHotkey->hide();
        LabelProgress->show();
    }
    ButtonRecord->setEnabled(s.recordEnabled);
    ButtonStop->setEnabled(s.stopEnabled);
    ButtonRecord->setText(s.recordCaption);
    ButtonStop->setText(s.stopCaption);
    LabelStatus->setText(s.status);
    if (!s.progressShown)
        LabelProgress->clear();
    for (QWidget* w : std::initializer_list<QWidget*>{ComboBox1, ComboBox2, CheckBoxSystemAudio,
                                                      RadioButtonCurrent, RadioButtonAll,
                                                      RadioButtonCustom, Edit1, ButtonBrowse})
        w->setEnabled(s.settingsEnabled);
    // Red while busy; otherwise the look's own colours, so that a change of theme reaches it.
    QPalette p;
    if (s.outputFieldBusy)
        p.setColor(QPalette::Text, palette().color(QPalette::Base).lightness() < 128
                                       ? QColor(0xff, 0x6b, 0x6b)
                                       : QColor(Qt::red));
    Edit1->setPalette(p);
    setStatusIcon(Button1, "camera-video", s.videoRunning);
    setStatusIcon(Button2, "audio-input-microphone-symbolic", s.micRunning);
    setStatusIcon(Button3, "audio-volume-high", s.systemAudioRunning);
    const bool overridden = QApplication::overrideCursor() != nullptr;
    if (s.busyCursor && !overridden)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else if (!s.busyCursor && overridden)
        QApplication::restoreOverrideCursor();
    updateRefreshItem();
}

void TAppForm::showProgress(qint64 elapsedMs, qint64 bytes) {
    // The encoder goes on printing while it closes the file after STOP, when the window may
    // already be ready for the next recording.
    if (m_engine->state().progressShown)
        LabelProgress->setText(ProgressText(elapsedMs, bytes));
}

void TAppForm::showMessage(MessageIcon icon, const QString& caption, const QString& text) {
    ShowMessageBox(this, icon, caption, text);
}

QString TAppForm::storedEncodingName() {
    return QString::fromStdString(
        ReadSetting(*m_ctx->settings, Setting::HardwareEncoding, "Software"));
}

// The Wayland desktop's token for the screen shared last, so that it asks only once.
QString TAppForm::screenCastToken() {
    return QString::fromStdString(ReadSetting(*m_ctx->settings, Setting::ScreenCastToken));
}

void TAppForm::keepScreenCastToken(const QString& token) {
    StoreChoice(this, *m_ctx->settings, Setting::ScreenCastToken, token);
}

void TAppForm::minimiseApplication() {
    m_tray->minimiseStep();
}

void TAppForm::restoreApplication() {
    m_tray->restoreStep();
}

void TAppForm::openHighlightOverlay() {
    m_highlights.open();
}

void TAppForm::closeHighlightOverlays() {
    m_highlights.closeAll();
}

void TAppForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_tray)
        m_tray->ApplicationEvents1Minimize();
}

void TAppForm::closeWindow() {
    close();
}

void TAppForm::closeEvent(QCloseEvent* event) {
    if (m_restart->pending() && !m_restart->ending()) {
        event->ignore(); // the restart ends this instance once the recording is saved
        return;
    }
    if (m_restart->ending() || m_engine->FormCloseQuery()) {
        event->accept();
        return;
    }
    event->ignore();
}

void TAppForm::KayitliHotKeyOku() {
    m_hotkeyCharacter = HotkeyCharacter(*m_ctx->settings).at(0);
}

void TAppForm::registerHotkey() {
    KayitliHotKeyOku();
    m_hotkey = platform::createGlobalHotkey([this] { WMHotkey(); });
    // A combination another program holds gives no hotkey in this run; RECORD and STOP still
    // work with the mouse.
    m_hotkeyStatus = m_hotkey->registerHotkey(m_hotkeyCharacter.toLatin1());
}

void TAppForm::WMHotkey() {
    emit hotkeyReceived();
    if (ButtonRecord->isEnabled())
        ButtonRecordClick();
    else if (ButtonStop->isEnabled())
        ButtonStopClick();
}

void TAppForm::RadioButtonCustomMouseDown() {
    // The dialog's result is not examined: "Region" stays chosen, with the region as it was.
    ShowRegionDialog(this, *m_ctx->settings, m_confirmedRegion);
}

void TAppForm::AddMyFolder(const QString& foldername) {
    m_output->AddMyFolder(foldername);
}

void TAppForm::ChangeHotkey1Click() {
    if (m_restart->pending())
        return;
    if (m_hotkeyForm) {
        m_hotkeyForm->raise();
        m_hotkeyForm->activateWindow();
        return;
    }
    auto* form = new TFormHotkey(
        m_hotkeyCharacter, [this](QChar character) { hotkeyChosen(character); }, this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    m_hotkeyForm = form;
    form->show();
}

void TAppForm::hotkeyChosen(QChar character) {
    StoreChoice(this, *m_ctx->settings, Setting::HotkeyChar, QString(character));
    m_restart->request();
}

void TAppForm::RefreshDevices1Click() {
    m_audio->refresh();
}

void TAppForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Every showing looks again: a headset may have been plugged in meanwhile.
    if (!event->spontaneous())
        RefreshDevices1Click();
}

void TAppForm::Help2Click() {
    QDesktopServices::openUrl(QUrl(HelpAddress(m_ctx->AppProductName)));
}

void TAppForm::Label3Click() {
    QDesktopServices::openUrl(QUrl(HomeAddress()));
}

void TAppForm::ResettoDefaults1Click() {
    if (m_restart->pending())
        return;
    if (AskWithButtons(this, TranslateQ("Restart Application?"), MessageDialogType::Confirmation,
                       {TranslateQ("Yes"), TranslateQ("No")},
                       TranslateQ("Confirmation")) != ModalResultYes)
        return;
    // From here on nothing reaches the file: not the probe's choice, not a handler that runs
    // while a recording is being finished, not the shutdown.
    m_ctx->settings->DeleteSettingsFile();
    m_restart->request();
}

void TAppForm::Language1Click() {
    if (m_restart->pending())
        return;
    QString chosen;
    TTranslateForm form(
        Catalogue::global(),
        {m_options.executableFolder + "/Flags", QString::fromUtf8(build::FlagsFolder)},
        [&chosen](const QString& file) { chosen = file; }, this);
    form.exec();
    if (chosen.isEmpty())
        return;
    SetLanguageFile(chosen);
    m_restart->request();
}

void TAppForm::SendFeedback1Click() {
    const QString address = m_options.feedbackAddress.isEmpty()
                                ? QString::fromStdString(FeedbackAddress(build::WebAddress))
                                : m_options.feedbackAddress;
    TFeedbackForm form({m_ctx->AppProductName, m_ctx->AppTitle, m_ctx->AppVersion}, QUrl(address),
                       this);
    form.exec();
}

void TAppForm::SetLanguageFile(const QString& Filename) {
    StoreChoice(this, *m_ctx->settings, Setting::LanguageFile, Filename);
}

} // namespace brelo
