#pragma once
#include "audio/SystemAudioRecorder.h"
#include "desktop/ui/FormHighlightMouse.h"
#include "desktop/ui/FormHotkey.h"
#include "encoders/EncoderProbe.h"
#include "platform/GlobalHotkey.h"
#include "recording/RecordingEngine.h"
#include "shell/AppContext.h"

#include <QMainWindow>
#include <QPointer>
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

class AudioChoice;
class OutputChoice;
class RecordingSavedNotice;
class RestartWhenIdle;
class ThemeSelection;
class TrayWindowState;
class WindowOptions;

// The main window: shows the recorder's state and turns the user's clicks into engine calls.
class TAppForm : public QMainWindow, public RecorderHost {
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

    // False when start-up decided the program must end (the encoder program is missing).
    bool startupSucceeded() const { return m_startupOk; }

    RecordingEngine& engine() { return *m_engine; }
    EncoderProbe& probe() { return *m_probe; }
    AppContext& context() { return *m_ctx; }
    // The region last confirmed in the region dialog (or the window picker).
    const CaptureRegion& confirmedRegion() const { return m_confirmedRegion; }
    void setConfirmedRegion(const CaptureRegion& region) { m_confirmedRegion = region; }

    // RecorderHost
    RecordingRequest currentRequest() override;
    void stateChanged(const ControlState& state) override;
    void showMessage(MessageIcon icon, const QString& caption, const QString& text) override;
    void minimiseApplication() override;
    void restoreApplication() override;
    void closeWindow() override;
    void openHighlightOverlay() override;
    void closeHighlightOverlays() override;
    QString storedEncodingName() override;
    QString screenCastToken() override;
    void keepScreenCastToken(const QString& token) override;

    // Handlers
    void ButtonRecordClick() { m_engine->ButtonRecordClick(); }
    void ButtonStopClick() { m_engine->ButtonStopClick(); }
    // The global hotkey: RECORD when it is enabled, otherwise STOP when that is enabled.
    void WMHotkey();
    // Reads the stored hotkey character.
    void KayitliHotKeyOku();
    void ChangeHotkey1Click();
    void AddMyFolder(const QString& foldername);
    void RadioButtonCustomMouseDown();
    void Help2Click();
    void Label3Click();
    void ResettoDefaults1Click();
    void Language1Click();
    void SendFeedback1Click();
    // Stores the language file the next start loads.
    void SetLanguageFile(const QString& Filename);
    void RefreshDevices1Click();

    // The desktop integration, for whoever needs to look at it.
    QChar hotkeyCharacter() const { return m_hotkeyCharacter; }
    platform::HotkeyStatus hotkeyStatus() const { return m_hotkeyStatus; }
    TFormHotkey* hotkeyForm() const { return m_hotkeyForm; }
    const HighlightOverlays& highlightOverlays() const { return m_highlights; }
    TrayWindowState& tray() { return *m_tray; }
signals:
    // The hotkey's message has come in, before it is acted on.
    void hotkeyReceived();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildWindow();
    void buildMenu();
    void nameControls();
    void FormCreate(const Options& options);
    void restoreStoredChoices();
    void setCaptions();
    void showEncoderMenu();
    void updateRefreshItem();
    void registerHotkey();
    void hotkeyChosen(QChar character);
    void showProgress(qint64 elapsedMs, qint64 bytes);

    Options m_options;
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<RecordingEngine> m_engine;
    std::unique_ptr<EncoderProbe> m_probe;
    std::unique_ptr<SystemAudioRecorder> m_systemAudio;
    std::unique_ptr<RecordingSavedNotice> m_savedNotice;
    std::unique_ptr<TrayWindowState> m_tray;
    std::unique_ptr<ThemeSelection> m_themes;
    std::unique_ptr<platform::GlobalHotkey> m_hotkey;
    platform::HotkeyStatus m_hotkeyStatus = platform::HotkeyStatus::Unavailable;
    QChar m_hotkeyCharacter = QLatin1Char('V');
    HighlightOverlays m_highlights;
    QPointer<TFormHotkey> m_hotkeyForm;
    QString m_hotkeyLabel;
    CaptureRegion m_confirmedRegion;
    bool m_startupOk = false;
    // Features that own their controls' behaviour and settings; children of the window.
    AudioChoice* m_audio = nullptr;
    OutputChoice* m_output = nullptr;
    WindowOptions* m_windowOptions = nullptr;
    RestartWhenIdle* m_restart = nullptr;

    // Controls, named as the window's designers know them. Each carries its name as its object
    // name, which is how tests and accessibility tools reach it.
    QPushButton* ButtonRecord = nullptr;
    QPushButton* ButtonStop = nullptr;
    QRadioButton* RadioButtonCurrent = nullptr;
    QRadioButton* RadioButtonAll = nullptr;
    QRadioButton* RadioButtonCustom = nullptr;
    QCheckBox* CheckBoxSystemAudio = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* ButtonBrowse = nullptr;
    QToolButton* Button1 = nullptr;
    QToolButton* Button2 = nullptr;
    QToolButton* Button3 = nullptr;
    QLabel* LabelStatus = nullptr;
    QLabel* LabelProgress = nullptr; // elapsed time and file size beside "Recording..."
    QLabel* LabelHotkey = nullptr;   // says when another program holds the hotkey
    QLabel* Label3 = nullptr;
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
