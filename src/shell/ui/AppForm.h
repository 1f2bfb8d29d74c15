#pragma once
#include "encoders/EncoderProbe.h"
#include "platform/GlobalHotkey.h"
#include "recording/RecordingEngine.h"
#include "shell/ui/MainWindowControls.h"

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace brelo {

class LinkLabel;
class MicrophoneMeter;
class RecorderRoot;

// The main window: it builds and lays out its controls and shows what it is given. Its
// composition root (RecorderRoot) wires the controls to the features and the engine.
class TAppForm : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        QString executableFolder;   // where ffmpeg and Languages are looked for
        QString configHome;         // per-user configuration base; empty: the platform's
        bool startProbe = true;     // run the encoder probe at the end of start-up
        int probeTestTimeoutMs = 0; // 0: the probe's default
        // Which graphics devices the probe finds; empty: the platform's own check.
        EncoderProbe::DevicePresence gpuDevicePresent;
        // How a restart starts the new instance and ends this one.
        std::function<void()> startNewInstance;
        std::function<void()> endThisInstance;
        // Where the feedback form posts; empty: the maker's web site.
        QString feedbackAddress;
        // Where recordings keep their pieces and interrupted ones are looked for; empty: the
        // user's cache folder.
        QString piecesRoot;
    };
    explicit TAppForm(Options options, QWidget* parent = nullptr);
    ~TAppForm() override;

    // The composition root that owns the engine and the features (tests reach them through it).
    RecorderRoot& root();

    // What the window shows.
    void setCaptions(const QString& hotkeyLabel, platform::HotkeyStatus hotkeyStatus);
    // The pause key's combination, named in the Pause button's tooltip.
    void setPauseHotkeyText(const QString& keys);
    void stateChanged(const ControlState& state);
    // Beside the status: a recording's elapsed time and size, or a short note (what a refresh
    // found) while no recording shows them.
    void showProgress(const QString& text);
    void showEncoderMenu(const EncoderMenuState& menu);
    // Shows the region beside the "Region" choice.
    void showRegion(const CaptureRegion& region);
    // Fixes the window's size to its captions and centres it on its screen.
    void fitToContents();
    // What the user has chosen on the window.
    CaptureAreaChoice areaChoice() const;

private:
    void buildWindow();
    void buildMenu();
    void nameControls();
    MainWindowControls controls() const;

    std::unique_ptr<RecorderRoot> m_root;
    // The focus goes to RECORD or STOP, whichever is next enabled.
    bool m_focusOnAction = true;

    // Controls, named as the window's designers know them. Each carries its name as its object
    // name, which is how tests and accessibility tools reach it.
    QPushButton* ButtonRecord = nullptr;
    QPushButton* ButtonStop = nullptr;
    QPushButton* ButtonPause = nullptr;
    QRadioButton* RadioButtonCurrent = nullptr;
    QRadioButton* RadioButtonAll = nullptr;
    QRadioButton* RadioButtonCustom = nullptr;
    QLabel* LabelRegion = nullptr;
    QCheckBox* CheckBoxSystemAudio = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QAction* OutputInUse = nullptr; // the mark in Edit1 while a recording writes there
    QComboBox* ComboBox1 = nullptr;
    QPushButton* ButtonBrowse = nullptr;
    QToolButton* Button1 = nullptr;
    QToolButton* Button2 = nullptr;
    QToolButton* Button3 = nullptr;
    QLabel* LabelStatus = nullptr;
    QLabel* LabelProgress = nullptr; // elapsed time and file size beside "Recording..."
    QLabel* LabelHotkey = nullptr;   // says when another program holds the hotkey
    LinkLabel* Label3 = nullptr;
    LinkLabel* LabelLastRecording = nullptr;
    LinkLabel* LabelOpenFolder = nullptr;
    MicrophoneMeter* MicrophoneLevel = nullptr;
    QAction* RefreshDevices1 = nullptr;
    QAction* RefreshHardwareEncodings1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* ChangeHotkey1 = nullptr;
    QAction* Minimizewhenrecordingstarts1 = nullptr;
    QAction* Restorewhenrecordingiscomplete1 = nullptr;
    QAction* MinimizetoSystemTray1 = nullptr;
    QAction* Nomousepointer1 = nullptr;
    QAction* Drawmousepointer1 = nullptr;
    QAction* Highlightmousepointer1 = nullptr;
    QAction* Softwareencoding1 = nullptr;
    std::array<QAction*, 6> HardwareItems{}; // in candidate order
    QAction* ResettoDefaults1 = nullptr;
    QAction* Help2 = nullptr;
    QAction* Automatic1 = nullptr;
    QAction* Dark1 = nullptr;
    QAction* Light1 = nullptr;
    QAction* Language1 = nullptr;
    QAction* SendFeedback1 = nullptr;

    QLabel* Label1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QMenu* File1 = nullptr;
    QMenu* View1 = nullptr;
    QMenu* Settings1 = nullptr;
    QMenu* Help1 = nullptr;
    QMenu* heme1 = nullptr;
    QMenu* Hardwareencoding1 = nullptr;
    QAction* About1 = nullptr;
};

} // namespace brelo
