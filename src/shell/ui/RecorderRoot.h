#pragma once
#include "desktop/ui/FormHighlightMouse.h"
#include "recording/RecordingEngine.h"
#include "shell/AppContext.h"
#include "shell/ui/AppForm.h"
#include "shell/ui/MainWindowControls.h"

#include <QObject>
#include <memory>

namespace brelo {

class AudioChoice;
class Countdown;
class LastRecording;
class VideoChoice;
class EncoderProbe;
class HotkeyBinding;
class LanguageSelection;
class OutputChoice;
class RecordingSavedNotice;
class RestartWhenIdle;
class ScreenCastTokenSetting;
class SystemAudioRecorder;
class ThemeSelection;
class TrayWindowState;
class WindowOptions;

// Where the program is put together: it opens the settings, creates the engine and each feature,
// hands each its controls of the main window, wires their signals, and hosts the engine. The
// window only shows what it is given; each feature reads and writes its own settings.
class RecorderRoot : public QObject, public RecorderHost {
    Q_OBJECT
public:
    RecorderRoot(TAppForm& window, const MainWindowControls& controls, TAppForm::Options options);
    ~RecorderRoot() override;

    // False when start-up decided the program must end (the encoder program is missing).
    bool startupSucceeded() const { return m_startupOk; }
    RecordingEngine& engine() { return *m_engine; }
    EncoderProbe& probe() { return *m_probe; }
    AppContext& context() { return *m_ctx; }
    HotkeyBinding& hotkey() { return *m_hotkey; }
    const HighlightOverlays& highlightOverlays() const { return m_highlights; }
    TrayWindowState& tray() { return *m_tray; }
    Countdown& countdown() { return *m_countdown; }
    // The region last confirmed in the region dialog (or the window picker); setting it shows
    // it beside the "Region" choice.
    const CaptureRegion& confirmedRegion() const { return m_confirmedRegion; }
    void setConfirmedRegion(const CaptureRegion& region);
    void AddMyFolder(const QString& foldername);
    // The global hotkey: RECORD when the engine offers it, otherwise STOP when it offers that.
    void WMHotkey();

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
    std::int64_t slowPixelRate() override;
    void keepSlowPixelRate(std::int64_t pixelsPerSecond) override;

signals:
    // The hotkey's message has come in, before it is acted on.
    void hotkeyReceived();

protected:
    // The window's closing, showing and minimising.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The start-up, one wiring step after the other (their order matters: each uses what the
    // steps before it made).
    void FormCreate();
    void openSettings();
    void createRestart();
    void createEngine(const EncoderProgram& encoder, const QString& captureDisplay);
    void createRecordingChoices(const EncoderProgram& encoder);
    void createTrayAndNotice();
    void createWindowChoices();
    void createProbe(const EncoderProgram& encoder, const QString& captureDisplay);
    void createHotkeyAndLanguage();
    void showCaptions();
    void beginWork();
    void connectControls();
    void restoreStoredChoices();
    // A short note beside the status, never over a recording's progress.
    void showNote(const QString& note);
    void recordOrStop();
    // RECORD begins the countdown when one is chosen; STOP during it cancels it.
    void recordClicked();
    void stopClicked();
    void showEncoderMenu();
    void updateRefreshItem();
    void RadioButtonCustomMouseDown();
    void RefreshDevices1Click();
    void ResettoDefaults1Click();
    void SendFeedback1Click();

    TAppForm& m_window;
    MainWindowControls m_c;
    TAppForm::Options m_options;
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<RecordingEngine> m_engine;
    std::unique_ptr<EncoderProbe> m_probe;
    std::unique_ptr<SystemAudioRecorder> m_systemAudio;
    std::unique_ptr<RecordingSavedNotice> m_savedNotice;
    std::unique_ptr<TrayWindowState> m_tray;
    std::unique_ptr<ThemeSelection> m_themes;
    std::unique_ptr<LanguageSelection> m_language;
    std::unique_ptr<ScreenCastTokenSetting> m_screenCastToken;
    HighlightOverlays m_highlights;
    CaptureRegion m_confirmedRegion;
    bool m_sharedWindow = false; // Region records a window a Wayland desktop's dialog picks
    bool m_startupOk = false;
    // The user asked for the probe pass under way: its result is said when it ends.
    bool m_announceProbe = false;
    // Features that own their controls' behaviour and settings; children of the window.
    HotkeyBinding* m_hotkey = nullptr;
    AudioChoice* m_audio = nullptr;
    OutputChoice* m_output = nullptr;
    WindowOptions* m_windowOptions = nullptr;
    RestartWhenIdle* m_restart = nullptr;
    VideoChoice* m_video = nullptr;
    LastRecording* m_last = nullptr;
    Countdown* m_countdown = nullptr;
};

} // namespace brelo
