/*
 * Builds the main window's controls and menus, names them, and hands them to a RecorderRoot that
 * runs the features behind them. The constructor calls buildWindow, buildMenu and nameControls,
 * then creates RecorderRoot with every control taken from controls(). Menus and buttons start
 * without captions, and setCaptions gives them their translated text. After that the window shows
 * what it is told. stateChanged applies a ControlState to the buttons, settings controls, status
 * icons, focus and busy cursor, while showProgress, showRegion and showEncoderMenu each update
 * their own part.
 */
#include "shell/ui/AppForm.h"

#include "BuildInfo.h"
#include "audio/ui/MicrophoneMeter.h"
#include "capture_area/ui/RegionChoice.h"
#include "desktop/ui/HotkeyBinding.h"
#include "localisation/QtTranslate.h"
#include "shell/ui/RecorderRoot.h"
#include "widgets/ElidingComboBox.h"
#include "widgets/LinkLabel.h"
#include "widgets/MenuKeys.h"
#include "widgets/StopSymbol.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace brelo {

namespace {

QIcon themeIcon(const char* name) {
    // Gives an empty icon when neither the desktop's theme nor the fallback theme has the name.
    return QIcon::fromTheme(QString::fromLatin1(name));
}

// A status icon that shows its state even though the button is never clickable.
void setStatusIcon(QToolButton* button, const char* name, bool on) {
    // The status buttons are always disabled, so Qt draws their Disabled pixmap. Storing the
    // normal rendering in that slot when on, and the greyed one when off, lets a disabled button
    // still show its state.
    const QIcon base = themeIcon(name);
    const QSize size(20, 20);
    QIcon icon;
    icon.addPixmap(base.pixmap(size, on ? QIcon::Normal : QIcon::Disabled), QIcon::Disabled);
    button->setIcon(icon);
}

QFont sizedFont(const QFont& base, int pixelSize, bool bold) {
    // Works on a copy of base, so the window's own font is left unchanged.
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

} // namespace

TAppForm::TAppForm(Options options, QWidget* parent) : QMainWindow(parent) {
    // Icons come from the desktop's theme; Adwaita is installed with the program as fallback.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // Fills in anything the caller left empty: the program's own folder, a detached new process
    // without arguments, and exit code 0 for this instance.
    if (options.executableFolder.isEmpty())
        options.executableFolder = QCoreApplication::applicationDirPath();
    if (!options.startNewInstance)
        options.startNewInstance = [] {
            QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
        };
    if (!options.endThisInstance)
        options.endThisInstance = [] { QCoreApplication::exit(0); };
    // The order matters: F10 is bound only after the menu exists, objects are named once they all
    // exist, and RecorderRoot comes last because it is given every control.
    buildWindow();
    buildMenu();
    OpenFirstMenuOnF10(*this);
    nameControls();
    m_root = std::make_unique<RecorderRoot>(*this, controls(), std::move(options));
}

TAppForm::~TAppForm() {
    // The engine and the features end while every control they were given is still there.
    m_root.reset();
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
    // RECORD, STOP and Pause start disabled, and stateChanged enables them.
    ButtonRecord->setEnabled(false);
    ButtonStop = new QPushButton(central);
    ButtonStop->setFixedHeight(40);
    ButtonStop->setFont(big);
    ButtonStop->setIcon(StopSymbol());
    ButtonStop->setIconSize(QSize(24, 24));
    ButtonStop->setEnabled(false);
    // Beside STOP, as wide as its longer caption needs.
    ButtonPause = new QPushButton(central);
    ButtonPause->setFixedHeight(40);
    ButtonPause->setFont(big);
    ButtonPause->setIcon(themeIcon("media-playback-pause"));
    ButtonPause->setIconSize(QSize(24, 24));
    ButtonPause->setEnabled(false);
    auto* stopRow = new QHBoxLayout;
    stopRow->setContentsMargins(0, 0, 0, 0);
    stopRow->setSpacing(0);
    // STOP takes the row's spare width, while Pause keeps the minimum width set in setCaptions.
    stopRow->addWidget(ButtonStop, 1);
    stopRow->addWidget(ButtonPause);
    column->addWidget(ButtonRecord);
    column->addLayout(stopRow);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(4, 2, 4, 2);
    GroupBox1 = new QGroupBox(central);
    auto* videoColumn = new QVBoxLayout(GroupBox1);
    auto* videoRow = new QHBoxLayout;
    videoColumn->addLayout(videoRow);
    RadioButtonCurrent = new QRadioButton(GroupBox1);
    RadioButtonAll = new QRadioButton(GroupBox1);
    RadioButtonCustom = new QRadioButton(GroupBox1);
    // This Monitor is ticked at first; areaChoice reads these three buttons.
    RadioButtonCurrent->setChecked(true);
    videoRow->addWidget(RadioButtonCurrent);
    videoRow->addWidget(RadioButtonAll);
    videoRow->addWidget(RadioButtonCustom);
    // The chosen region's size and place, under "Region"; its room is kept while none is chosen.
    LabelRegion = new QLabel(GroupBox1);
    LabelRegion->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    // Keeps a line's height even while the label is empty, so the group does not grow when a
    // region is chosen.
    LabelRegion->setMinimumHeight(LabelRegion->fontMetrics().height());
    videoColumn->addWidget(LabelRegion);
    GroupBox2 = new QGroupBox(central);
    GroupBox2->setMinimumWidth(268);
    auto* audioRow = new QHBoxLayout(GroupBox2);
    CheckBoxSystemAudio = new QCheckBox(GroupBox2);
    // The caption keeps its room in every language; the list takes what is left.
    CheckBoxSystemAudio->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    ComboBox2 = new ElidingComboBox(GroupBox2);
    audioRow->addWidget(CheckBoxSystemAudio);
    audioRow->addWidget(ComboBox2, 1);
    // The chosen microphone's level, live also before a recording.
    MicrophoneLevel = new MicrophoneMeter(GroupBox2);
    audioRow->addWidget(MicrophoneLevel);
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
    Label1->setBuddy(Edit1);
    // A record mark at the end of the box, shown only while stateChanged reports the folder busy.
    OutputInUse = Edit1->addAction(themeIcon("media-record"), QLineEdit::TrailingPosition);
    OutputInUse->setVisible(false);
    ComboBox1 = new QComboBox(central);
    // OutputFormatNames fixes the order of the list, and OutputChoice::selectSoftwareFormat picks
    // from it by index.
    ComboBox1->addItems(OutputFormatNames());
    ComboBox1->setMinimumWidth(70);
    ButtonBrowse = new QPushButton(central);
    ButtonBrowse->setMinimumWidth(120);
    ButtonBrowse->setIcon(themeIcon("folder"));
    outputRow->addWidget(Label1);
    outputRow->addWidget(Edit1, 1);
    outputRow->addWidget(ComboBox1);
    outputRow->addWidget(ButtonBrowse);
    column->addLayout(outputRow);

    auto* status = new QHBoxLayout;
    status->setContentsMargins(4, 2, 4, 2);
    // Pointers to the member pointers let the loop create and set up each of the three buttons in
    // place.
    for (QToolButton** b : {&Button1, &Button2, &Button3}) {
        *b = new QToolButton(central);
        (*b)->setEnabled(false);
        (*b)->setAutoRaise(true);
        (*b)->setIconSize(QSize(20, 20));
        status->addWidget(*b);
    }
    // All three start greyed until stateChanged reports the video, microphone and system-audio
    // streams as running.
    setStatusIcon(Button1, "camera-video", false);
    setStatusIcon(Button2, "audio-input-microphone-symbolic", false);
    setStatusIcon(Button3, "audio-volume-high", false);
    LabelStatus = new QLabel(central);
    status->addWidget(LabelStatus);
    // Beside the status, in a label of its own: the status line stays one translated word.
    LabelProgress = new QLabel(central);
    // Takes what room is left and never widens the fixed-size window.
    LabelProgress->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status->addWidget(LabelProgress, 1);
    // The recording saved last, in the place of its progress once it is done.
    LabelLastRecording = new LinkLabel(central);
    LabelLastRecording->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    LabelLastRecording->hide();
    status->addWidget(LabelLastRecording, 1);
    LabelOpenFolder = new LinkLabel(central);
    LabelOpenFolder->hide();
    status->addWidget(LabelOpenFolder);
    LabelHotkey = new QLabel(central);
    // Takes the room the status word leaves, which changes after the window has its size: two
    // lines of it keep the note whole in every language.
    LabelHotkey->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    LabelHotkey->setWordWrap(true);
    // Two lines' height, so a wrapped note fits without changing the window.
    LabelHotkey->setMinimumHeight(2 * LabelHotkey->fontMetrics().lineSpacing());
    LabelHotkey->hide();
    status->addWidget(LabelHotkey, 2);
    auto* link = new LinkLabel(central);
    link->setText(QString::fromUtf8(build::WebAddress).remove(QRegularExpression("^https?://")));
    // At 15 pixels, one pixel smaller than the 16-pixel fonts of the big captions.
    link->setLinkFont(sizedFont(font(), 15, false));
    Label3 = link;
    status->addWidget(Label3);
    column->addLayout(status);

    setCentralWidget(central);
}

void TAppForm::buildMenu() {
    // Every menu and item is created without a caption; setCaptions names them all.
    File1 = menuBar()->addMenu(QString());
    RefreshDevices1 = File1->addAction(QString());
    RefreshHardwareEncodings1 = File1->addAction(QString());
    File1->addSeparator();
    Exit1 = File1->addAction(themeIcon("application-exit"), QString());

    View1 = menuBar()->addMenu(QString());
    heme1 = View1->addMenu(themeIcon("display-brightness-symbolic"), QString());
    Automatic1 = heme1->addAction(QString());
    heme1->addSeparator();
    Dark1 = heme1->addAction(QString());
    Light1 = heme1->addAction(QString());

    Settings1 = menuBar()->addMenu(QString());
    ChangeHotkey1 = Settings1->addAction(QString());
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
    Hardwareencoding1 = Settings1->addMenu(QString());
    Hardwareencoding1->setToolTipsVisible(true); // a greyed item says why
    // Menu order differs from probe order: AMD, Intel, NVIDIA.
    for (EncoderChoice c :
         {EncoderChoice::AMDh264, EncoderChoice::AMDhevc, EncoderChoice::INTELh264,
          EncoderChoice::INTELhevc, EncoderChoice::NVIDIAh264, EncoderChoice::NVIDIAhevc}) {
        QAction* a = Hardwareencoding1->addAction(QString::fromStdString(EncoderCaption(c)));
        a->setCheckable(true);
        // Stored by CandidateIndex rather than by menu position, so HardwareItems follows the
        // candidates' order while the menu follows the order listed above.
        HardwareItems[static_cast<std::size_t>(CandidateIndex(c))] = a;
    }
    Settings1->addSeparator();
    ResettoDefaults1 = Settings1->addAction(QString());

    Help1 = menuBar()->addMenu(QString());
    Help2 = Help1->addAction(themeIcon("help-browser"), QString());
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    Help1->addSeparator();
    Language1 = Help1->addAction(themeIcon("preferences-desktop-locale"), QString());
    SendFeedback1 = Help1->addAction(themeIcon("mail-send"), QString());
    About1 = Help1->addAction(themeIcon("help-about"), QString());
    // Items the features add, and those filled as their menu opens, are keyed as they come.
    KeepAccessKeys(*menuBar());
}

void TAppForm::nameControls() {
    // The designers' names, kept as object names: tests and accessibility tools find each
    // control by them, whatever language its caption is in.
    const std::pair<QObject*, const char*> named[] = {
        {ButtonRecord, "ButtonRecord"},
        {ButtonStop, "ButtonStop"},
        {ButtonPause, "ButtonPause"},
        {GroupBox1, "GroupBox1"},
        {RadioButtonCurrent, "RadioButtonCurrent"},
        {RadioButtonAll, "RadioButtonAll"},
        {RadioButtonCustom, "RadioButtonCustom"},
        {LabelRegion, "LabelRegion"},
        {GroupBox2, "GroupBox2"},
        {CheckBoxSystemAudio, "CheckBoxSystemAudio"},
        {ComboBox2, "ComboBox2"},
        {Label1, "Label1"},
        {Edit1, "Edit1"},
        {OutputInUse, "OutputInUse"},
        {ComboBox1, "ComboBox1"},
        {ButtonBrowse, "ButtonBrowse"},
        {Button1, "Button1"},
        {Button2, "Button2"},
        {Button3, "Button3"},
        {LabelStatus, "LabelStatus"},
        {LabelProgress, "LabelProgress"},
        {LabelLastRecording, "LabelLastRecording"},
        {LabelOpenFolder, "LabelOpenFolder"},
        {MicrophoneLevel, "MicrophoneLevel"},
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
    // Each pair names one control, so a new control needs its pair added to the table.
    for (const auto& [control, name] : named)
        control->setObjectName(QLatin1String(name));
    // HardwareItems[i] belongs to HardwareCandidates[i], so each item is named "Hardwareencoding"
    // followed by that candidate's stored value.
    for (std::size_t i = 0; i < HardwareItems.size(); ++i)
        HardwareItems[i]->setObjectName(
            "Hardwareencoding" + QString::fromStdString(StoredEncoderValue(HardwareCandidates[i])));
}

void TAppForm::setCaptions(const QString& hotkeyLabel, platform::HotkeyStatus hotkeyStatus) {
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
    // The caption carries the hotkey, as "RECORD" followed by hotkeyLabel.
    ButtonRecord->setText(TranslateQ("RECORD") + " " + hotkeyLabel);
    ButtonStop->setText(TranslateQ("STOP"));
    // Room for both captions, so that the button keeps its width when it says Resume.
    int pauseWidth = 0;
    // Sets each caption in turn and keeps the widest hint: if Resume needs 130 pixels and Pause
    // 110, the minimum becomes 130. The loop leaves "Pause" on the button.
    for (const QString& caption : {TranslateQ("Resume"), TranslateQ("Pause")}) {
        ButtonPause->setText(caption);
        pauseWidth = std::max(pauseWidth, ButtonPause->sizeHint().width());
    }
    ButtonPause->setMinimumWidth(pauseWidth);
    // Only these two statuses show the note; otherwise LabelHotkey keeps its current visibility,
    // hidden from buildWindow.
    if (hotkeyStatus == platform::HotkeyStatus::InUse ||
        hotkeyStatus == platform::HotkeyStatus::WindowOnly) {
        // Said once, where the status is read: the captions name the combination, which
        // another program receives instead, or which a Wayland desktop gives to no program.
        LabelHotkey->setText(hotkeyStatus == platform::HotkeyStatus::InUse
                                 ? TranslateQ("Hotkey in use by another program")
                                 : TranslateQ("Hotkey works only while this window has focus"));
        LabelHotkey->setToolTip(LabelHotkey->text() + " " + hotkeyLabel);
        LabelHotkey->show();
        LabelProgress->hide(); // nothing to show before a recording; the note takes its room
    }
    Label1->setText(TranslateQ("Output:"));
    OutputInUse->setToolTip(TranslateQ("Recording..."));
    ComboBox1->setAccessibleName(TranslateQ("File format"));
    ComboBox2->setAccessibleName(TranslateQ("Microphone"));
    Button1->setAccessibleName(TranslateQ("Video"));
    Button2->setAccessibleName(TranslateQ("Microphone"));
    Button3->setAccessibleName(TranslateQ("System Audio"));
    RadioButtonCurrent->setText(TranslateQ("This Monitor"));
    RadioButtonAll->setText(TranslateQ("All Monitors"));
    RadioButtonCustom->setText(TranslateQ("Region"));
    GroupBox1->setTitle(TranslateQ("Video"));
    GroupBox2->setTitle(TranslateQ("Audio"));
    CheckBoxSystemAudio->setText(TranslateQ("System Audio"));
    // Resets the list to its single "No Microphone" entry.
    ComboBox2->clear();
    ComboBox2->addItem(TranslateQ("No Microphone"));
    MicrophoneLevel->setAccessibleName(TranslateQ("Microphone level"));
    // Read on from the status word, on its side in either direction, whatever the direction of
    // their own text (digits, a file's name): neither margins nor the labels' own alignment
    // follow the window's direction.
    const bool fromRight = layoutDirection() == Qt::RightToLeft;
    // AlignAbsolute makes Left and Right literal, so in a right-to-left window these labels line
    // up on the right, next to the status word.
    const Qt::Alignment onward =
        (fromRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    for (QLabel* label :
         std::initializer_list<QLabel*>{LabelProgress, LabelLastRecording, LabelHotkey}) {
        label->setAlignment(onward);
        label->setIndent(12);
    }
    // "Open Folder" ends the room the file's name leaves, apart from the web link after it.
    LabelOpenFolder->setAlignment((fromRight ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute |
                                  Qt::AlignVCenter);
    LabelOpenFolder->setIndent(12);
    LabelOpenFolder->setText(TranslateQ("Open Folder"));
    LabelOpenFolder->setAccessibleName(LabelOpenFolder->text());
}

MainWindowControls TAppForm::controls() const {
    // Positional aggregate initialisation, so this order must match the declaration order of
    // MainWindowControls' members.
    return {ButtonRecord,
            ButtonStop,
            ButtonPause,
            RadioButtonCustom,
            CheckBoxSystemAudio,
            ComboBox2,
            Edit1,
            ComboBox1,
            ButtonBrowse,
            Label3,
            RefreshDevices1,
            RefreshHardwareEncodings1,
            Exit1,
            Automatic1,
            Dark1,
            Light1,
            ChangeHotkey1,
            MinimizetoSystemTray1,
            Minimizewhenrecordingstarts1,
            Restorewhenrecordingiscomplete1,
            Nomousepointer1,
            Drawmousepointer1,
            Highlightmousepointer1,
            Softwareencoding1,
            HardwareItems,
            ResettoDefaults1,
            Help2,
            Language1,
            SendFeedback1,
            About1,
            File1,
            Settings1,
            LabelProgress,
            LabelLastRecording,
            LabelOpenFolder,
            MicrophoneLevel};
}

void TAppForm::fitToContents() {
    adjustSize();
    // The size the contents ask for, at least 548 pixels wide, and fixed so the user cannot resize
    // the window.
    setFixedSize(sizeHint().expandedTo(QSize(548, 0)));
    // Centres the window in its screen's available area; with no screen, it stays where it is.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TAppForm::showEncoderMenu(const EncoderMenuState& m) {
    Softwareencoding1->setChecked(m.ticked == EncoderChoice::Software);
    for (std::size_t i = 0; i < HardwareItems.size(); ++i) {
        // A greyed item gets a tooltip with the reason, and an enabled item gets none.
        HardwareItems[i]->setEnabled(m.enabled[i]);
        HardwareItems[i]->setToolTip(
            m.enabled[i] ? QString() : TranslateQ("This encoder does not work on this computer."));
        // At most one hardware item is ticked: the one whose index equals the chosen encoder's
        // candidate index.
        HardwareItems[i]->setChecked(CandidateIndex(m.ticked) == static_cast<int>(i));
    }
}

CaptureAreaChoice TAppForm::areaChoice() const {
    // When neither All nor Region is ticked, the choice counts as the current monitor.
    return RadioButtonAll->isChecked()      ? CaptureAreaChoice::AllMonitors
           : RadioButtonCustom->isChecked() ? CaptureAreaChoice::Region
                                            : CaptureAreaChoice::CurrentMonitor;
}

void TAppForm::setPauseHotkeyText(const QString& keys) {
    ButtonPause->setToolTip(keys);
}

void TAppForm::stateChanged(const ControlState& s) {
    // The first recording makes room for its progress; by then the note has been seen.
    if (s.stopEnabled && LabelHotkey->isVisibleTo(this)) {
        LabelHotkey->hide();
        LabelProgress->show();
    }
    // The keyboard goes on where the next action is: STOP once recording, RECORD once ready.
    QWidget* focused = focusWidget();
    // Focus moves to the next action only if nothing has focus, RECORD or STOP already has it, or
    // the settings are locked; otherwise the user's place, such as the folder box, is kept.
    // m_focusOnAction carries this across calls until a button takes the focus.
    m_focusOnAction = m_focusOnAction || !focused || focused == ButtonRecord ||
                      focused == ButtonStop || !s.settingsEnabled;
    // Pause and Resume keep the focus where they are, for the next press.
    if (focused == ButtonPause && s.pauseEnabled)
        m_focusOnAction = false;
    ButtonRecord->setEnabled(s.recordEnabled);
    ButtonStop->setEnabled(s.stopEnabled);
    ButtonPause->setEnabled(s.pauseEnabled);
    ButtonPause->setText(s.pauseCaption);
    ButtonPause->setIcon(themeIcon(s.paused ? "media-playback-start" : "media-playback-pause"));
    // When both are enabled, STOP wins over RECORD.
    if (QPushButton* next = s.stopEnabled     ? ButtonStop
                            : s.recordEnabled ? ButtonRecord
                                              : nullptr;
        next && m_focusOnAction) {
        next->setFocus(Qt::OtherFocusReason);
        m_focusOnAction = false;
    }
    ButtonRecord->setText(s.recordCaption);
    ButtonStop->setText(s.stopCaption);
    LabelStatus->setText(s.status);
    // Progress text is cleared when it is not to be shown, and showProgress sets it again.
    if (!s.progressShown)
        LabelProgress->clear();
    // The controls that shape a recording are locked and unlocked together.
    for (QWidget* w : std::initializer_list<QWidget*>{ComboBox1, ComboBox2, CheckBoxSystemAudio,
                                                      RadioButtonCurrent, RadioButtonAll,
                                                      RadioButtonCustom, Edit1, ButtonBrowse})
        w->setEnabled(s.settingsEnabled);
    // The folder being written carries a recording mark: red text would read as an error.
    OutputInUse->setVisible(s.outputFieldBusy);
    setStatusIcon(Button1, "camera-video", s.videoRunning);
    setStatusIcon(Button2, "audio-input-microphone-symbolic", s.micRunning);
    setStatusIcon(Button3, "audio-volume-high", s.systemAudioRunning);
    // Qt stacks override cursors, so checking first keeps at most one pushed, and a single restore
    // removes it.
    const bool overridden = QApplication::overrideCursor() != nullptr;
    if (s.busyCursor && !overridden)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else if (!s.busyCursor && overridden)
        QApplication::restoreOverrideCursor();
}

void TAppForm::showProgress(const QString& text) {
    LabelProgress->setText(text);
}

RecorderRoot& TAppForm::root() {
    // Valid from the end of the constructor until the destructor resets it.
    return *m_root;
}

void TAppForm::showRegion(const CaptureRegion& region) {
    LabelRegion->setText(RegionSummary(region));
    // Screen readers hear the region's size and place with the Region button.
    RadioButtonCustom->setAccessibleDescription(LabelRegion->text());
}

} // namespace brelo
